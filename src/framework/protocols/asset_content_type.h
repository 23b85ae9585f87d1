#pragma once
// The content type of a local file, told from its leading bytes (not its name): the picture and
// media formats the interface shows, "application/octet-stream" for anything else.
#include <span>
#include <string>

namespace framework::protocols {

// `head`: the file's first bytes (512 are enough for every signature known here).
std::string sniff_content_type(std::span<const unsigned char> head);

}  // namespace framework::protocols
