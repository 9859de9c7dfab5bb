// Prints the text of the program's message box as Windows holds it: the
// text of each control of the top-level window titled "Event Loop" that is
// not the program's own window, one a line, in UTF-8. Exits with 1 when
// there is no such box. With --window it prints where the program's own
// window is instead, in pixels: its rectangle with the frame ("window LEFT
// TOP RIGHT BOTTOM"), its content's size ("client WIDTH HEIGHT") and the
// work area of its monitor ("work LEFT TOP RIGHT BOTTOM"). The end-to-end
// tests run it under Wine beside the program, in the program's Wine prefix.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

HWND box = nullptr;
HWND programWindow = nullptr;

std::string utf8(const wchar_t* text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::vector<char> bytes(static_cast<size_t>(length > 0 ? length : 1));
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), length, nullptr, nullptr);
    return bytes.data();
}

BOOL CALLBACK printControl(HWND control, LPARAM /*unused*/)
{
    wchar_t text[8192];
    if (GetWindowTextW(control, text, 8192) > 0) {
        std::printf("%s\n", utf8(text).c_str());
    }
    return TRUE;
}

BOOL CALLBACK findBox(HWND window, LPARAM /*unused*/)
{
    wchar_t title[64];
    wchar_t windowClass[64];
    GetWindowTextW(window, title, 64);
    GetClassNameW(window, windowClass, 64);
    // SDL's own window is of its class "SDL_app".
    if (std::wcscmp(title, L"Event Loop") == 0 && IsWindowVisible(window) != 0) {
        (std::wcscmp(windowClass, L"SDL_app") == 0 ? programWindow : box) = window;
    }
    return TRUE;
}

int printPlacement()
{
    if (programWindow == nullptr) {
        return 1;
    }
    RECT outer{};
    RECT client{};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetWindowRect(programWindow, &outer);
    GetClientRect(programWindow, &client);
    GetMonitorInfoW(MonitorFromWindow(programWindow, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    std::printf("window %ld %ld %ld %ld\nclient %ld %ld\nwork %ld %ld %ld %ld\n", outer.left,
                outer.top, outer.right, outer.bottom, client.right, client.bottom, work.left,
                work.top, work.right, work.bottom);
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    // In pixels, as the program sees them, not as Windows scales them for
    // a program unaware of the desktop's scale.
    SetProcessDPIAware();
    EnumWindows(findBox, 0);
    if (argc > 1 && std::strcmp(argv[1], "--window") == 0) {
        return printPlacement();
    }
    if (box == nullptr) {
        return 1;
    }
    EnumChildWindows(box, printControl, 0);
    return 0;
}
