#pragma once
// The Range header of a local-file request (one byte range, RFC 9110), applied to a file of a
// known size. Values; any thread.
#include <cstdint>
#include <string_view>

namespace framework::protocols {

struct RangePlan {
  enum class Kind {
    Whole,          // no usable Range header: 200 with the whole file
    Partial,        // 206 with bytes [first, first + length)
    Unsatisfiable,  // 416
  };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

// "bytes=a-b", "bytes=a-" and "bytes=-n". A header that is absent, malformed, of another unit
// or asks for several ranges is ignored (the whole file), as a server may. A range that starts
// at or beyond the end, or a suffix of zero bytes, is unsatisfiable; an end beyond the file is
// cut to its last byte.
RangePlan plan_range(std::string_view header, std::uint64_t size);

}  // namespace framework::protocols
