#pragma once

#include <span>
#include <string_view>

namespace kallowen::ui {

// A form's events by the handler names its description gives them: each
// controller lists its own, and a view calls them by name.
template <typename Controller>
struct HandlerEntry {
  std::string_view name;
  void (Controller::*handler)();
};

// Calls the handler named `name`; false when the table has none by that name.
template <typename Controller>
bool InvokeByName(Controller& controller, std::span<const HandlerEntry<Controller>> table, std::string_view name) {
  for (const HandlerEntry<Controller>& entry : table) {
    if (entry.name == name) {
      (controller.*entry.handler)();
      return true;
    }
  }
  return false;
}

}  // namespace kallowen::ui
