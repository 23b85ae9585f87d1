#pragma once
// FFmpeg's description of an input begins with a line that names it:
//   Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '<path>':
// with the path as it was given, so any text a stream line holds ("Video: h264, 9999x9999,
// 99 fps", "Duration: ") can stand in a user's file name, and a line feed in the name starts a
// line of its own. What FFmpeg says about the input is what follows that line; what it prints
// before (demuxer warnings, an error that names the path) describes no stream.

#include <string>
#include <string_view>

#include "framework/core/pipe.h"

namespace lib::ffmpeg {

// The path as FFmpeg prints it: its log writer shows every control character other than
// backspace, tab, line feed, vertical tab, form feed and carriage return as "?".
std::string echoed_path(std::string_view path);

// A byte source over `raw` (FFmpeg's error output for an input given as `path`) that yields only
// what follows the line naming the input: that line and everything before it are dropped, and
// without it the source yields nothing. An end or read error of `raw` is passed on. It holds at
// most one read and the length of that line of `raw` at a time.
framework::LineReader::Source after_input_line(framework::LineReader::Source raw,
                                               std::string_view path);

}  // namespace lib::ffmpeg
