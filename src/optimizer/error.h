#pragma once
// Failures of the image optimiser: a message and a numeric code, plus the two small result types
// the optimiser returns. These deliberately avoid <expected>: the fuzz targets include the decoder
// layer and are built with clang 14, which cannot compile libstdc++ 12's <expected>.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace optimizer {

// Codes the optimiser reports. The record-check and type codes are fixed by the callers' contract;
// the rest are ours.
enum ErrorCode : int {
  kUnknownFileType = 10000,         // "Unknown file type or file not found"
  kInvalidJpegQuality = 10001,      // "Invalid JPEG quality value"
  kInvalidPngQuality = 10002,       // "Invalid PNG quality value"
  kInvalidGifQuality = 10003,       // "Invalid GIF quality value"
  kInvalidWebpQuality = 10004,      // "Invalid WebP quality value"
  kInvalidPngOptimization = 10006,  // "Invalid PNG optimization level"
  kReadFailed = 10101,              // the input could not be read (OS text)
  kDecodeFailed = 10102,            // the input is truncated, corrupt or unsupported
  kEncodeFailed = 10201,            // the codec refused to encode the pixels
  kWriteFailed = 10301,             // the output could not be written (OS text)
  kSameFormat = 10406,              // "Cannot convert to the same format"
  kPixelLimit = 10413,              // see kMaxPixels in optimizer.h
};

struct Error {
  std::string message;
  int code = 0;

  // message + " [" + code + "]", the form callers show to users.
  std::string text() const { return message + " [" + std::to_string(code) + "]"; }
};

// Success, or an Error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}  // NOLINT: implicit on purpose, like expected
  bool ok() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return ok(); }
  // REQUIRES: !ok()
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

// A value, or an Error. REQUIRES for value()/operator*: has_value(); for error(): !has_value().
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT
  Result(Error error) : v_(std::move(error)) {}  // NOLINT
  bool has_value() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace optimizer
