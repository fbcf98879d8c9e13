#pragma once

#include <functional>

namespace kallowen::win32 {

// Takes and dispatches messages until `done` says so or WM_QUIT arrives; a
// WM_QUIT is posted again for the loop outside this one. Every form's
// keyboard handling (Enter, Tab) runs before dispatch. Returns false on WM_QUIT.
bool RunMessageLoop(const std::function<bool()>& done = {});

}  // namespace kallowen::win32
