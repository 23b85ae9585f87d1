/*
 * Every logger that get creates writes into one shared fan-out sink, so attach and detach change
 * the outputs of all targets at once, including loggers made later. Loggers are cached by target
 * name under the registry mutex. CaptureSink copies each record it receives into a list that can
 * be read back.
 */
#include "framework/core/log.h"

#include <spdlog/sinks/dist_sink.h>

#include <map>

namespace framework::log {

namespace {

struct Registry {
  std::mutex mutex;
  // All targets write into one fan-out sink that starts empty.
  std::shared_ptr<spdlog::sinks::dist_sink_mt> outputs =
      std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

Registry& registry() {
  static auto* r = new Registry();  // never destroyed: loggers may be used during exit
  return *r;
}

}  // namespace

std::shared_ptr<spdlog::logger> get(const std::string& target) {
  auto& r = registry();
  // The lock spans both the lookup and the insert, so two first callers for one target share a
  // single logger.
  std::lock_guard lock(r.mutex);
  auto it = r.loggers.find(target);
  if (it != r.loggers.end()) return it->second;
  auto logger = std::make_shared<spdlog::logger>(target, r.outputs);
  logger->set_level(spdlog::level::debug);
  r.loggers.emplace(target, logger);
  return logger;
}

void attach(std::shared_ptr<spdlog::sinks::sink> sink) {
  registry().outputs->add_sink(std::move(sink));
}
void detach(const std::shared_ptr<spdlog::sinks::sink>& sink) {
  registry().outputs->remove_sink(sink);
}

// base_sink calls this with mutex_ held, the same mutex that records() and clear() take. The name
// and payload are copied because the message only views them during the call.
void CaptureSink::sink_it_(const spdlog::details::log_msg& msg) {
  records_.push_back(Record{msg.level, std::string(msg.logger_name.data(), msg.logger_name.size()),
                            std::string(msg.payload.data(), msg.payload.size())});
}

std::vector<Record> CaptureSink::records() {
  std::lock_guard lock(mutex_);
  return records_;
}

void CaptureSink::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

}  // namespace framework::log
