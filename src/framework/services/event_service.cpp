/*
 * Serves the page side of the event bus. install registers a handler that reaches the service only
 * through a weak pointer, and handle routes each command to listen, unlisten or emit. pages_ maps
 * a window label to its sink and to the ids of the listeners that page created, all under mutex_.
 * A listener captures only a weak pointer to the sink, so once set_page_sink replaces a sink,
 * earlier listeners deliver nothing. forget_page moves a page's ids out under the lock and removes
 * them from the bus after releasing it.
 */
#include "framework/services/event_service.h"

namespace framework::services {
namespace {

// Events whose names start with this prefix can be listened to but not emitted by a page.
constexpr std::string_view kFrameworkPrefix = "vorthanex://";

// The argument error from inv.arg passes through unchanged; an empty text gets its own error
// naming "event".
Result<std::string> event_name(const Invocation& inv) {
  auto name = inv.arg<std::string>("event");
  if (!name) return name;
  if (name->empty()) return fail(argument_error(inv.command, "event", "the event name is empty"));
  return name;
}

// {kind: "Any"} or {kind: "Window", label}.
Result<EventTarget> read_target(const Invocation& inv, bool window_only) {
  // With window_only set, "Any" falls through to the error below, so emit_to accepts only a window
  // target; a non-object, a missing kind or a non-text label all give an argument error naming
  // "target".
  auto target = inv.arg<Json>("target");
  if (!target) return fail(target.error());
  const auto bad = [&](const std::string& why) {
    return fail(argument_error(inv.command, "target", why));
  };
  if (!target->is_object() || !target->contains("kind") || !(*target)["kind"].is_string()) {
    return bad("expected {\"kind\": \"Any\"} or {\"kind\": \"Window\", \"label\": …}");
  }
  const std::string kind = (*target)["kind"];
  if (kind == "Any" && !window_only) return EventTarget::any();
  if (kind == "Window") {
    if (!target->contains("label") || !(*target)["label"].is_string()) {
      return bad("a Window target needs a text label");
    }
    return EventTarget::window((*target)["label"].get<std::string>());
  }
  return bad(window_only ? "expected {\"kind\": \"Window\", \"label\": …}"
                         : "unknown target kind \"" + kind + "\"");
}

}  // namespace

// The dispatcher's handler holds only a weak pointer and so does not keep the service alive; once
// the last strong pointer is gone, each call is rejected with "has stopped".
std::shared_ptr<EventService> EventService::install(const AppHandle& app, Dispatcher& dispatcher) {
  auto service = std::make_shared<EventService>(app);
  app.manage(service);
  std::weak_ptr<EventService> weak = service;
  dispatcher.register_service("event", [weak](Invocation& inv, const std::string& command) {
    if (auto s = weak.lock()) {
      s->handle(inv, command);
    } else {
      inv.reply.reject("the event service has stopped");
    }
  });
  return service;
}

void EventService::set_page_sink(const std::string& label, PageSink sink) {
  std::lock_guard lock(mutex_);
  pages_[label].sink = std::make_shared<PageSink>(std::move(sink));
}

// Swapping leaves the page entry and its sink in place with an empty id set; the bus's unlisten
// calls run outside mutex_, so a listener callback that takes the lock cannot deadlock here.
void EventService::forget_page(const std::string& label) {
  std::set<EventId> ids;
  {
    std::lock_guard lock(mutex_);
    auto it = pages_.find(label);
    if (it == pages_.end()) return;
    ids.swap(it->second.listeners);
  }
  if (auto app = app_.upgrade()) {
    for (EventId id : ids) app->events().unlisten(id);
  }
}

std::set<EventId> EventService::page_listeners(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = pages_.find(label);
  return it == pages_.end() ? std::set<EventId>{} : it->second.listeners;
}

void EventService::handle(Invocation& inv, const std::string& command) {
  if (command == "listen") {
    inv.reply.send(listen(inv));
  } else if (command == "unlisten") {
    inv.reply.send(unlisten(inv));
  } else if (command == "emit") {
    emit(inv, false);
  } else if (command == "emit_to") {
    emit(inv, true);
  } else {
    inv.reply.reject("Command " + inv.command + " not found");
  }
}

// The arguments are checked in the order event, target, handler, so the first bad one decides the
// error returned.
Result<Json> EventService::listen(const Invocation& inv) {
  auto name = event_name(inv);
  if (!name) return fail(name.error());
  auto target = read_target(inv, false);
  if (!target) return fail(target.error());
  auto handler = inv.arg<std::uint64_t>("handler");
  if (!handler) return fail(handler.error());
  auto app = app_.upgrade();
  if (!app) return fail("the application has ended");

  const std::string label = inv.window_label;
  std::weak_ptr<PageSink> sink;
  {
    std::lock_guard lock(mutex_);
    // operator[] creates the entry when the label is new; if no sink has been set yet, the weak
    // pointer is empty and this listener never delivers, even after a later set_page_sink.
    sink = pages_[label].sink;
  }
  const std::uint64_t handler_id = *handler;
  const EventId id = app->events().listen(*target, *name, [sink, handler_id](const Event& event) {
    if (auto deliver = sink.lock()) {
      (*deliver)(handler_id,
                 Json{{"event", event.name}, {"id", event.id}, {"payload", event.payload}});
    }
  });
  // The id is stored after bus registration, under a second lock; an event fired in between still
  // reaches the sink, since delivery does not look at the id set.
  std::lock_guard lock(mutex_);
  pages_[label].listeners.insert(id);
  return Json(id);
}

Result<Json> EventService::unlisten(const Invocation& inv) {
  auto name = event_name(inv);
  if (!name) return fail(name.error());
  auto id = inv.arg<std::uint64_t>("eventId");
  if (!id) return fail(id.error());
  bool own = false;
  {
    std::lock_guard lock(mutex_);
    auto it = pages_.find(inv.window_label);
    own = it != pages_.end() && it->second.listeners.erase(*id) > 0;
  }
  // Ids that are not this page's (the back end's listeners among them) are left alone; as
  // with an id already removed, the call still succeeds.
  if (own) {
    if (auto app = app_.upgrade()) app->events().unlisten(*id);
  }
  return Json(nullptr);
}

void EventService::emit(Invocation& inv, bool to_window) {
  auto name = event_name(inv);
  if (!name) return inv.reply.reject(name.error());
  if (name->starts_with(kFrameworkPrefix)) {
    return inv.reply.reject("event " + *name + " is the framework's own and cannot be emitted");
  }
  std::optional<EventTarget> target;
  if (to_window) {
    auto t = read_target(inv, true);
    if (!t) return inv.reply.reject(t.error());
    target = *t;
  }
  auto payload = inv.arg<Json>("payload");
  Json value = payload ? *payload : Json(nullptr);  // a missing payload counts as null
  auto app = app_.upgrade();
  if (!app) return inv.reply.reject("the application has ended");
  // The task captures copies of the app handle, reply, name, target and payload, so it needs
  // nothing from inv after emit returns; the reply resolves to null only after the bus call has
  // returned.
  app->runtime().spawn(
      [app = *app, reply = inv.reply, name = *name, target, value = std::move(value)] {
        if (target) {
          app.events().emit_to(*target->window_label, name, value);
        } else {
          app.events().emit(name, value);
        }
        reply.resolve(nullptr);
      });
}

}  // namespace framework::services
