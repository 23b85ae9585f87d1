#pragma once
// The logging facade: one logger per target ("lib::ffmpeg", ...), every level down to debug
// accepted. The application registers no outputs, so records go nowhere; tests attach a
// CaptureSink to read them.
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace framework::log {

// The logger of a target, created on first use. Thread-safe.
std::shared_ptr<spdlog::logger> get(const std::string& target);

struct Record {
  spdlog::level::level_enum level;
  std::string target;
  std::string text;
};

// Receives the records of every target while attached.
class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<Record> records();
  void clear();

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  std::vector<Record> records_;
};

// Adds/removes an output for all targets, present and future.
void attach(std::shared_ptr<spdlog::sinks::sink> sink);
void detach(const std::shared_ptr<spdlog::sinks::sink>& sink);

}  // namespace framework::log
