/*
 * Reads at most kSignatureLength leading bytes of a file, opened through open_for_reading so that
 * pipes, sockets and devices are refused, and hands those bytes to framework::mime::sniff.
 */
#include "lib/fs/mime_sniffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "framework/core/errors.h"
#include "framework/core/mime_signatures.h"
#include "framework/core/unique_fd.h"
#include "lib/fs/files.h"

namespace lib::mime {

namespace {

using Fd = framework::UniqueFd;

}  // namespace

framework::Result<std::string> sniff_file(const std::filesystem::path& path) {
  auto opened = fs::open_for_reading(path.string());
  if (!opened) return framework::fail(opened.error());
  const Fd fd = std::move(*opened);
  std::array<unsigned char, framework::mime::kSignatureLength> head{};
  std::size_t filled = 0;
  // A read may return fewer bytes than asked, so this loops until the buffer is full or the file
  // ends, retrying on EINTR; a 3-byte file is sniffed on a 3-byte span.
  while (filled < head.size()) {
    const ssize_t n = ::read(fd.get(), head.data() + filled, head.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return framework::fail(framework::io_error_text(errno));
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return std::string(framework::mime::sniff(std::span<const unsigned char>(head.data(), filled)));
}

}  // namespace lib::mime
