#pragma once
// Routes every call of the interface. Service commands ("plugin:<service>|<command>") go to the
// registered service; any other name goes to the application's command handler, which returns
// false for a name it does not know: the call is then rejected with "Command <name> not found".
//
// An access check, when set, runs first for service commands and may refuse the call with its
// own text. dispatch() is called on the thread that delivered the call (the main thread in the
// real window) and never blocks on a command.
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "framework/core/invocation.h"

namespace framework {

class Dispatcher {
 public:
  using CommandHandler = std::function<bool(Invocation&)>;
  using ServiceHandler = std::function<void(Invocation&, const std::string& command)>;
  // Returns an error text to refuse the call, or nothing to let it through.
  using AccessCheck = std::function<std::optional<std::string>(const Invocation&)>;

  explicit Dispatcher(AppHandle app) : app_(std::move(app)) {}

  void set_command_handler(CommandHandler handler);
  // `service` is the name between "plugin:" and "|", such as "event" or "dialog".
  void register_service(const std::string& service, ServiceHandler handler);
  void set_access_check(AccessCheck check);

  void dispatch(Invocation invocation);
  // Convenience for callers that hold the pieces.
  void dispatch(std::string command, Json args, std::string window_label, Reply reply);

  const AppHandle& app() const { return app_; }

 private:
  AppHandle app_;
  mutable std::mutex mutex_;
  CommandHandler commands_;
  std::map<std::string, ServiceHandler> services_;
  AccessCheck access_;
};

}  // namespace framework
