/*
 * Provides a plain child window that groups other controls. What its children report is passed up
 * to the top-level window, so that one procedure can handle controls at any depth. The class is
 * registered on first use, and a flag in the user data decides whether a raised edge is painted.
 */
#include "ui/win32/container_window.h"

namespace kallowen::win32 {
namespace {

constexpr wchar_t kClassName[] = L"KallowenContainer";
constexpr LONG_PTR kRaised = 1;  // kept in the window's user data

LRESULT CALLBACK ContainerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // The result must go back too: for the WM_CTLCOLOR messages it is the background brush.
      return SendMessageW(GetAncestor(hwnd, GA_ROOT), message, wParam, lParam);
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // Needed even with no edge to draw: until BeginPaint validates the region, WM_PAINT keeps
      // coming.
      HDC dc = BeginPaint(hwnd, &paint);
      if (GetWindowLongPtrW(hwnd, GWLP_USERDATA) == kRaised) {
        RECT client;
        GetClientRect(hwnd, &client);
        DrawEdge(dc, &client, BDR_RAISEDOUTER, BF_RECT);
      }
      EndPaint(hwnd, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

const wchar_t* ContainerClass() {
  static const ATOM atom = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ContainerProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kClassName;
    return RegisterClassExW(&windowClass);
  }();
  (void)atom;  // registered once; a second registration would fail harmlessly
  return kClassName;
}

HWND CreateContainer(HWND parent, const RECT& bounds, bool visible, bool raised) {
  const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0u);
  // WS_EX_CONTROLPARENT lets Tab navigation enter the container's children.
  HWND hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, ContainerClass(), L"", style, bounds.left, bounds.top,
                              bounds.right - bounds.left, bounds.bottom - bounds.top, parent, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (hwnd != nullptr && raised) SetWindowLongPtrW(hwnd, GWLP_USERDATA, kRaised);
  return hwnd;
}

}  // namespace kallowen::win32
