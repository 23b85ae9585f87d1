#pragma once
// Operating-system error texts, passed to the interface unchanged.
#include <string>
#include <system_error>

namespace framework {

inline constexpr const char* kUnknownPathError = "unknown path";
inline constexpr const char* kBackgroundTaskFailed = "background task failed";

// strerror text of an errno value ("No such file or directory").
std::string io_error_text(int errnum);
// The same text for an error code from <filesystem> (whose what() adds its own words).
std::string error_text(const std::error_code& ec);

}  // namespace framework
