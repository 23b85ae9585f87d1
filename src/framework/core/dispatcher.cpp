/*
 * Routes calls to handlers that may be replaced at any time. Each dispatch copies the handlers it
 * needs under the mutex and calls them after releasing it, so a handler may register others or
 * dispatch again without deadlock.
 */
#include "framework/core/dispatcher.h"

namespace framework {

void Dispatcher::set_command_handler(CommandHandler handler) {
  std::lock_guard lock(mutex_);
  commands_ = std::move(handler);
}

void Dispatcher::register_service(const std::string& service, ServiceHandler handler) {
  std::lock_guard lock(mutex_);
  services_[service] = std::move(handler);
}

void Dispatcher::set_access_check(AccessCheck check) {
  std::lock_guard lock(mutex_);
  access_ = std::move(check);
}

void Dispatcher::dispatch(std::string command, Json args, std::string window_label, Reply reply) {
  dispatch(Invocation{std::move(command), std::move(args), std::move(window_label), app_,
                      std::move(reply)});
}

void Dispatcher::dispatch(Invocation inv) {
  // A call without arguments gets an empty object, so it passes the object check below.
  if (inv.args.is_null()) inv.args = Json::object();
  CommandHandler commands;
  AccessCheck access;
  ServiceHandler service;
  std::string service_command;
  constexpr std::string_view kPrefix = "plugin:";
  const bool is_service = inv.command.starts_with(kPrefix);
  {
    std::lock_guard lock(mutex_);
    commands = commands_;
    access = access_;
    if (is_service) {
      // "plugin:dialog|open" yields the service name "dialog" and the command "open". A name
      // without "|", or naming an unregistered service, leaves service empty.
      auto bar = inv.command.find('|');
      if (bar != std::string::npos) {
        auto name = inv.command.substr(kPrefix.size(), bar - kPrefix.size());
        if (auto it = services_.find(name); it != services_.end()) {
          service = it->second;
          service_command = inv.command.substr(bar + 1);
        }
      }
    }
  }
  if (is_service) {
    // The access check runs before the service lookup, so a call to an unregistered service may be
    // refused with the check's text rather than "not found".
    if (access) {
      if (auto refused = access(inv)) {
        inv.reply.reject(*refused);
        return;
      }
    }
    if (!service) {
      inv.reply.reject("Command " + inv.command + " not found");
      return;
    }
    if (!inv.args.is_object()) {
      inv.reply.reject("invalid args for command `" + inv.command +
                       "`: the arguments must be a JSON object");
      return;
    }
    service(inv, service_command);
    return;
  }
  // The handler takes the invocation by reference and may move from it, so the reply and the name
  // are copied before it runs.
  auto reply = inv.reply;
  std::string name = inv.command;
  if (!commands || !commands(inv)) reply.reject("Command " + name + " not found");
}

}  // namespace framework
