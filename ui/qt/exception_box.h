#pragma once

#include <utility>

namespace kallowen::ui {

// Shows the exception being handled in the application's error message box:
// the text of a std::exception, an empty message for anything else. Call it
// only from inside a catch block. Without an application object it writes the
// message to standard error instead.
void HandleException();

// Wraps a handler so that an exception escaping it ends up in the error
// message box and the program goes on. Qt's event loop cannot carry an
// exception through its own frames, so every handler is entered through this.
template <typename Handler>
auto Guarded(Handler handler) {
  return [handler = std::move(handler)]() mutable {
    try {
      handler();
    } catch (...) {
      HandleException();
    }
  };
}

}  // namespace kallowen::ui
