#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"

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

}  // namespace

std::string openForReading(const char* path, PlatformFile& file)
{
    // Nothing on Windows makes an open of a file wait.
    file.fd = _wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (file.fd < 0) {
        return std::strerror(errno);
    }
    struct _stat64 status {};
    if (_fstat64(file.fd, &status) != 0) {
        std::string problem = std::strerror(errno);
        closeFile(file);
        return problem;
    }
    file.size = status.st_size;
    file.regular = (status.st_mode & _S_IFMT) == _S_IFREG;
    return "";
}

Sint64 readAt(const PlatformFile& file, void* buffer, Sint64 length, Sint64 offset)
{
    // One thread reads each file, so a seek and a read make a read at.
    if (_lseeki64(file.fd, offset, SEEK_SET) != offset) {
        return 0;
    }
    const int n =
        _read(file.fd, buffer, static_cast<unsigned>(length > (1 << 30) ? 1 << 30 : length));
    return n > 0 ? n : 0;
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

std::string howToStartIn(const std::string& folder, const std::string& programFolder)
{
    return "\"cd /d \"" + folder + "\" && \"" + programFolder +
           "event-loop.exe\"\", or with a double-click on event-loop.exe there";
}

std::string whyNoDisplay()
{
    return "SDL found no Windows desktop to open it on";
}

void attachToConsole()
{
    // A program for the GUI subsystem starts without a console. Started
    // from one (cmd, PowerShell), write to it; a redirected stderr is kept.
    if (GetFileType(GetStdHandle(STD_ERROR_HANDLE)) != FILE_TYPE_UNKNOWN) {
        return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        FILE* ignored = nullptr;
        freopen_s(&ignored, "CONOUT$", "w", stderr);
    }
}

void showStartupFailure(const std::string& message)
{
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Event Loop", message.c_str(), nullptr);
}
