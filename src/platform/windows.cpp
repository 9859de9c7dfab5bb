#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform.h"

namespace {

std::wstring wide(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> text(static_cast<size_t>(length > 0 ? length : 1));
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.data(), length);
    return text.data();
}

std::string utf8(const wchar_t* text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::vector<char> bytes(static_cast<size_t>(length > 0 ? length : 1));
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), length, nullptr, nullptr);
    return bytes.data();
}

// Where our lines go, as setUpStandardStreams finds it.
enum class Errors {
    redirected,  // to a file or a pipe: written there as UTF-8
    console,     // the console the program was started from
    unseen,      // nowhere anybody looks (a double-click): kept for a message box
};
Errors errorsGo = Errors::redirected;
HANDLE console = INVALID_HANDLE_VALUE;
// Windows' own words for one of its error codes, without the full stop.
std::string windowsWords(unsigned long error)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words = length > 0 ? utf8(text) : "";
    LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                              words.back() == '.')) {
        words.pop_back();
    }
    return words;
}

}  // namespace

System thisSystem()
{
    return System::windows;
}

PlatformFile::~PlatformFile()
{
    closeFile(*this);
}

std::string openForReading(const char* path, PlatformFile& file)
{
    // Nothing on Windows makes an open of a file wait.
    file.fd = _wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (file.fd < 0) {
        // A folder cannot be opened as a file: Windows says "Permission denied".
        const int error = errno;
        const unsigned long dosError = _doserrno;
        const DWORD attributes = GetFileAttributesW(wide(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            file.notOpened = NotOpened::folder;
            return "";
        }
        file.notOpened = error == ENOENT ? NotOpened::missing
                         : dosError == ERROR_SHARING_VIOLATION || dosError == ERROR_LOCK_VIOLATION
                             ? NotOpened::leased
                             : NotOpened::refused;
        // Locked by another program, say: in Windows' words.
        const std::string words =
            file.notOpened != NotOpened::missing && dosError != 0 ? windowsWords(dosError) : "";
        return words.empty() ? std::strerror(error) : words;
    }
    struct _stat64 status {};
    if (_fstat64(file.fd, &status) != 0) {
        std::string problem = std::strerror(errno);
        closeFile(file);
        return problem;
    }
    file.size = status.st_size;
    file.regular = (status.st_mode & _S_IFMT) == _S_IFREG;
    file.folder = (status.st_mode & _S_IFMT) == _S_IFDIR;
    return "";
}

Sint64 readAt(const PlatformFile& file, void* buffer, Sint64 length, Sint64 offset,
              std::string& problem)
{
    // One thread reads each file, so a seek and a read make a read at.
    if (_lseeki64(file.fd, offset, SEEK_SET) != offset) {
        problem = std::strerror(errno);
        return -1;
    }
    const int n =
        _read(file.fd, buffer, static_cast<unsigned>(length > (1 << 30) ? 1 << 30 : length));
    if (n < 0) {
        problem = std::strerror(errno);
        return -1;
    }
    return n;
}

void closeFile(PlatformFile& file)
{
    if (file.fd >= 0) {
        _close(file.fd);
    }
    file.fd = -1;
}

std::string existingFolder(const std::string& path)
{
    wchar_t full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameW(wide(path).c_str(), MAX_PATH * 4, full, nullptr);
    if (length == 0 || length >= MAX_PATH * 4) {
        return "";
    }
    const DWORD attributes = GetFileAttributesW(full);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return "";
    }
    return utf8(full);
}

DisplayFacts displayFacts()
{
    return {};  // SDL's desktop is Windows' own: nothing to set
}

double desktopScale()
{
    // The desktop's DPI against Windows' 96 at 100 %. The manifest declares
    // the program aware of the scale, so Windows does not enlarge it.
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

WindowFrame windowFrame(double scale)
{
    // The styles SDL gives a window of fixed size, at the desktop's scale
    // (Windows 10 draws frames per scale; before it, at the system's).
    constexpr DWORD STYLE = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
                            WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    const auto adjustForDpi = reinterpret_cast<AdjustForDpi>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    const auto dpi = static_cast<UINT>(std::lround(scale * 96));
    RECT frame{0, 0, 0, 0};
    if (adjustForDpi == nullptr || adjustForDpi(&frame, STYLE, FALSE, 0, dpi) == 0) {
        AdjustWindowRectEx(&frame, STYLE, FALSE, 0);
    }
    return {static_cast<int>(-frame.left), static_cast<int>(-frame.top),
            static_cast<int>(frame.right), static_cast<int>(frame.bottom)};
}

void setUpStandardStreams()
{
    // A program for the GUI subsystem starts without a console. A
    // redirected stderr (a file, a pipe) is kept as it is; started from a
    // console (cmd, PowerShell), write to that.
    const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    if (errors != nullptr && errors != INVALID_HANDLE_VALUE &&
        GetFileType(errors) != FILE_TYPE_UNKNOWN) {
        DWORD mode = 0;
        if (GetConsoleMode(errors, &mode) != 0) {
            console = errors;
            errorsGo = Errors::console;
        }
        return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
        console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            errorsGo = Errors::console;
            FILE* ignored = nullptr;
            freopen_s(&ignored, "CONOUT$", "w", stderr);
            return;
        }
    }
    errorsGo = Errors::unseen;
}

bool linesAreSeen()
{
    return errorsGo != Errors::unseen;
}

void reportLine(const std::string& line)
{
    switch (errorsGo) {
    case Errors::console: {
        // In the console's own characters, whatever its code page: a
        // folder named in any script reads right.
        const std::wstring text = wide(line + "\n");
        DWORD written = 0;
        WriteConsoleW(console, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr);
        break;
    }
    case Errors::redirected:
        std::fprintf(stderr, "%s\n", line.c_str());
        break;
    case Errors::unseen:
        break;  // the application shows it in a box
    }
}

void showWarning(SDL_Window* window, const std::string& text)
{
    if (errorsGo == Errors::unseen && !text.empty()) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, "Event Loop", text.c_str(), window);
    }
}

void showStartupFailure(const std::string& message)
{
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Event Loop", message.c_str(), nullptr);
}
