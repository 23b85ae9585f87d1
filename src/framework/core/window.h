#pragma once
// A window of the application, known by its label. The platform layer (GTK) and the headless
// test window implement it.
#include <string>

#include "framework/core/result.h"

namespace framework {

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // Sends an event to this window: its page and the back-end listeners on its label.
  virtual void emit(const std::string& name, const Json& payload) = 0;
  // Destroys the window; fires the window-destroyed event on its label.
  virtual void destroy() = 0;
};

}  // namespace framework
