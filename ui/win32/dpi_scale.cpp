/*
 * Reads the vertical DPI of the whole screen's device context, then releases it.
 */
#include "ui/win32/dpi_scale.h"

namespace kallowen::win32 {

DpiScale DpiScale::OfSystem() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return DpiScale(dpi);
}

}  // namespace kallowen::win32
