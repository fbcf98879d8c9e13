#pragma once

#include <windows.h>

#include "ui/forms/form_description.h"

namespace kallowen::win32 {

// The forms are laid out in pixels at 96 DPI. The program is DPI aware (its
// manifest says so), so it scales every figure by the system DPI itself;
// otherwise Windows would stretch the window, blurred, at 125 % and above.
class DpiScale {
 public:
  explicit DpiScale(int dpi) : dpi_(dpi > 0 ? dpi : 96) {}
  static DpiScale OfSystem();

  int Dpi() const { return dpi_; }
  int operator()(int pixelsAt96) const { return MulDiv(pixelsAt96, dpi_, 96); }
  RECT Rect(const ui::Bounds& b) const {
    return RECT{(*this)(b.x), (*this)(b.y), (*this)(b.x + b.width), (*this)(b.y + b.height)};
  }

 private:
  int dpi_;
};

}  // namespace kallowen::win32
