// Kallowen on Windows: the start-up.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  MessageBoxW(nullptr, L"Kallowen", L"Kallowen", MB_OK);
  return 0;
}
