#pragma once
// The event service, "plugin:event|…": the pages' side of the event bus.
//
//   listen   {event, target: {kind: "Any"} | {kind: "Window", label}, handler} -> event id
//   unlisten {event, eventId}                                                  -> null
//   emit     {event, payload}                                                  -> null
//   emit_to  {target: {kind: "Window", label}, event, payload}                 -> null
//
// A page listener is an event-bus listener whose delivery calls the calling window's page sink
// with the handler id and {event, id, payload}; the sink (the GTK window) marshals it to the
// main thread. emit and emit_to run on the async pool, inside which the back end's listeners
// run; the call is answered once every listener has run. A page may only unlisten its own
// listeners, and may not emit the framework's own "vorthanex://" events.
//
// Threading: every member may be called from any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "framework/core/app.h"
#include "framework/core/dispatcher.h"
#include "framework/core/invocation.h"

namespace framework::services {

class EventService {
 public:
  using PageSink = std::function<void(std::uint64_t handler, const Json& event)>;

  explicit EventService(AppHandle app) : app_(app.downgrade()) {}

  // Registers this service with the dispatcher as "event".
  static std::shared_ptr<EventService> install(const AppHandle& app, Dispatcher& dispatcher);

  // Where events for the page of window `label` go. Replaces an earlier sink.
  void set_page_sink(const std::string& label, PageSink sink);
  // The window's page is gone (navigated, reloaded or destroyed): its listeners are removed.
  void forget_page(const std::string& label);

  void handle(Invocation& invocation, const std::string& command);

  // The ids of the page listeners of window `label`.
  std::set<EventId> page_listeners(const std::string& label) const;

 private:
  struct Page {
    std::shared_ptr<PageSink> sink;
    std::set<EventId> listeners;
  };
  Result<Json> listen(const Invocation& inv);
  Result<Json> unlisten(const Invocation& inv);
  void emit(Invocation& inv, bool to_window);

  WeakAppHandle app_;
  mutable std::mutex mutex_;
  std::map<std::string, Page> pages_;
};

}  // namespace framework::services
