// Prints the text of the program's message box as Windows holds it: the
// text of each control of the top-level window titled "Event Loop" that is
// not the program's own window, one a line, in UTF-8. Exits with 1 when
// there is no such box. The end-to-end tests run it under Wine beside the
// program, in the program's Wine prefix.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

HWND box = nullptr;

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
    if (std::wcscmp(title, L"Event Loop") == 0 && std::wcscmp(windowClass, L"SDL_app") != 0 &&
        IsWindowVisible(window) != 0) {
        box = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int main()
{
    EnumWindows(findBox, 0);
    if (box == nullptr) {
        return 1;
    }
    EnumChildWindows(box, printControl, 0);
    return 0;
}
