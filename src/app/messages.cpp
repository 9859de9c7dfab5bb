/*
 * Builds the wording of what the program tells its user and returns it as strings, printing
 * nothing itself. The small functions give reasons as fragments, without a capital or a full stop,
 * which can then be set into a longer sentence. The functions ending in Line put a reason or a
 * library's own words behind the program's prefix to make one whole line. boxText joins asset
 * troubles and such lines into paragraphs for a message box, taking the prefix off again.
 */
#include "messages.h"

#include <cstdio>

#include "app.h"

// Switches to GiB at exactly 1 << 30 bytes. Below that it rounds to whole MiB, so 224 << 20 gives
// "224 MiB" and a few hundred bytes give "0 MiB".
std::string describeBytes(Sint64 bytes)
{
    char text[32];
    if (bytes >= Sint64{1} << 30) {
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1 << 30));
    } else {
        std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(bytes) / (1 << 20));
    }
    return text;
}

std::string describeSeconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    std::string described = text;
    // A whole number loses its decimal: in "1.0 s" the match is at index 1, and erasing two
    // characters there leaves "1 s". "1.5 s" has no match and stays as it is.
    const size_t point = described.find(".0 s");
    return point == std::string::npos ? described : described.erase(point, 2);
}

const char* fileOf(Asset asset)
{
    return asset == Asset::picture ? PICTURE_FILE : SOUND_FILE;
}

const char* nameOf(Asset asset)
{
    return asset == Asset::picture ? "picture" : "sound";
}

const char* withoutIt(Asset asset)
{
    return asset == Asset::picture ? "the window stays blue" : "keys stay silent";
}

// An empty folder means its name is not known, and the sentence still has to read well.
std::string notInFolder(const std::string& folder)
{
    return "it is not in " + (folder.empty() ? "the folder it was started in" : folder);
}

std::string aFolderInItsPlace()
{
    return "it is a folder, not a file";
}

std::string notAFile()
{
    return "it is not a file but a named pipe, a device or a socket";
}

std::string heldByAnotherProgram()
{
    return "another program holds it";
}

std::string cannotBeRead()
{
    return "it cannot be read";
}

std::string isEmpty()
{
    return "it is empty";
}

std::string endsBeforeItsHeader()
{
    return "it ends before its header";
}

// The exact byte count stands beside the rounded limit, because a file one byte over 64 MiB would
// also round to "64 MiB".
std::string largerThanTheLimit(Sint64 bytes, Sint64 limit)
{
    return "it is larger than the limit of " + describeBytes(limit) + " (it has " +
           std::to_string(bytes) + " bytes)";
}

std::string notAJpeg()
{
    return "it is not a JPEG picture";
}

std::string tooLargeToDecode(unsigned width, unsigned height, Sint64 bytes, Sint64 limit)
{
    return "it claims " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, which would take " + describeBytes(bytes) + " to decode (the limit is " +
           describeBytes(limit) + ")";
}

std::string tooManyScans(int limit)
{
    return "it has more than " + std::to_string(limit) + " scans, the limit";
}

std::string tookTooLongToStart(double seconds)
{
    return "it took longer than " + describeSeconds(seconds) + " to get to its pixels";
}

std::string tookTooLongToRead(double seconds)
{
    return "it took longer than " + describeSeconds(seconds) + " to read";
}

std::string damagedPicture()
{
    return "it is damaged, or a kind of JPEG that this program cannot read";
}

std::string noMemoryForPicture()
{
    return "there is not enough memory to hold it";
}

std::string notAWav()
{
    return "it is not a WAV sound";
}

std::string invalidSoundHeader(int channels, Uint32 rate, int bits)
{
    return "its header is invalid (" + std::to_string(channels) + " channels, " +
           std::to_string(rate) + " Hz, " + std::to_string(bits) + " bits per sample)";
}

std::string playsTooLong(double length, double limit)
{
    return "it would play for " + describeSeconds(length) + ", longer than the limit of " +
           describeSeconds(limit);
}

std::string tooMuchToConvert(double length, Uint32 rate, int channels, double limit)
{
    return "at " + std::to_string(rate) + " Hz in " + std::to_string(channels) +
           (channels == 1 ? " channel" : " channels") + " it would play for " +
           describeSeconds(length) + ", longer than the " + describeSeconds(limit) +
           " that a sound of so many samples a second may play";
}

std::string undecodableSound()
{
    return "it is damaged, or a kind of WAV that this program cannot play";
}

namespace {

// boxText looks for this exact text at the start of a line, so lines must be built with it. It is
// a plain pointer, which is why the functions below wrap the literal after it in std::string: two
// pointers cannot be added.
constexpr const char* PREFIX = "event-loop: ";

// A library's words, to follow ours in brackets: without their full stop.
std::string inBrackets(std::string words)
{
    // Takes off full stops and spaces in any mix, so "No such file. " becomes " (No such file)".
    // Words that are empty, or nothing but these, give no brackets at all.
    while (!words.empty() && (words.back() == '.' || words.back() == ' ')) {
        words.pop_back();
    }
    return words.empty() ? "" : " (" + words + ")";
}

std::string whatToDo(System system)
{
    return system == System::windows
               ? "unpack the whole zip and start event-loop.exe from the folder it makes"
               : "start it in the folder that holds its picture and sound";
}

// The path as the shell reads it.
std::string shellQuoted(const std::string& path)
{
    // A path made only of these characters means the same to the shell without quotes. An empty
    // path also passes, and stays empty, so it adds nothing in front of a program name.
    if (path.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
        std::string::npos) {
        return path;
    }
    std::string quoted = "'";
    for (const char c : path) {
        // Nothing can be escaped inside single quotes, so a quote in the path closes them, adds an
        // escaped quote and opens them again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string describeVariable(const char* name, const char* value, const char* server)
{
    // A variable set to an empty value is reported as not set.
    if (value == nullptr || value[0] == '\0') {
        return std::string(name) + " is not set";
    }
    return std::string(name) + " is \"" + value + "\" but no " + server + " answers there";
}

}  // namespace

// The advice comes only with a missing file, and the library's words come last. An empty picture
// file gives: event-loop: cannot load "fenwix.jpg" (the window stays blue): it is empty.
std::string assetLine(const AssetTrouble& trouble, System system)
{
    return PREFIX + std::string("cannot load \"") + fileOf(trouble.asset) + "\" (" +
           withoutIt(trouble.asset) + "): " + trouble.problem.reason +
           (trouble.problem.missing ? "; " + whatToDo(system) : "") +
           inBrackets(trouble.problem.details);
}

std::string pictureCutLine(double seconds)
{
    return PREFIX + std::string("\"") + fileOf(Asset::picture) + "\" took longer than " +
           describeSeconds(seconds) + " to decode; it is shown as far as it got";
}

std::string installedAssetsLine(const std::string& folder, const std::string& programFolder,
                                System system)
{
    return PREFIX + std::string("the installed picture and sound are in ") + folder +
           "; start it there with " + howToStartIn(folder, programFolder, system);
}

std::string noAudioLine(const std::string& details)
{
    return PREFIX + std::string("no audio device could be opened, so keys stay silent") +
           inBrackets(details);
}

std::string cannotStartSdlLine(const std::string& details)
{
    return PREFIX + std::string("cannot start SDL: ") +
           (details.empty() ? "SDL gave no reason" : details);
}

std::string cannotOpenWindowLine(const std::string& details)
{
    return PREFIX + std::string("cannot open a window: ") +
           (details.empty() ? "SDL gave no reason" : details);
}

std::string noSurfaceLine(const std::string& details)
{
    return PREFIX + std::string("cannot open a window: ") +
           (details.empty() ? "the window has no drawing surface" : details);
}

std::string noDisplayLine(const std::string& why)
{
    return PREFIX + std::string("cannot open a window: no display is reachable (") + why + ")";
}

std::string describeMissingDisplay(const char* x11Display, const char* waylandDisplay,
                                   bool xServerAnswers, const char* xAuthority)
{
    std::string x11 = describeVariable("DISPLAY", x11Display, "X server");
    // When a server answers, saying that none does would be wrong, so the X11 half is replaced by
    // one that points to XAUTHORITY. The Wayland half is added in either case.
    if (xServerAnswers && x11Display != nullptr && x11Display[0] != '\0') {
        x11 =
            "DISPLAY is \"" + std::string(x11Display) +
            "\" and an X server answers there but refuses the program: XAUTHORITY is " +
            (xAuthority != nullptr && xAuthority[0] != '\0' ? "\"" + std::string(xAuthority) + "\""
                                                            : std::string("not set"));
    }
    return x11 + "; " + describeVariable("WAYLAND_DISPLAY", waylandDisplay, "Wayland compositor");
}

std::string noWindowsDesktop()
{
    return "SDL found no Windows desktop to open it on";
}

// programFolder is joined directly to the program's name, so it must end in a separator or be
// empty. The cd matters because the assets are looked up in the working directory, and && starts
// the program only if the cd worked.
std::string howToStartIn(const std::string& folder, const std::string& programFolder, System system)
{
    if (system == System::windows) {
        // As it is to be pasted into cmd.
        return "cd /d \"" + folder + "\" && \"" + programFolder +
               "event-loop.exe\", or with a double-click on event-loop.exe there";
    }
    // Only the folder is quoted; the shell joins '/my apps/' and the event-loop after it into one
    // word.
    return "\"cd " + shellQuoted(folder) + " && " + shellQuoted(programFolder) +
           "event-loop\", or from the desktop's menu";
}

// Unusable files get a paragraph each, since their reasons differ, while missing ones share one
// sentence. The consequences of both kinds are gathered in the order of the troubles, and the
// extra lines follow. With no troubles, only the lines are left.
std::string boxText(const std::vector<AssetTrouble>& troubles, const std::string& here,
                    const std::string& filesFolder, const std::vector<std::string>& lines)
{
    std::string text;
    std::string missing;
    std::string consequences;
    for (const AssetTrouble& trouble : troubles) {
        const std::string named =
            "its " + std::string(nameOf(trouble.asset)) + " (" + fileOf(trouble.asset) + ")";
        if (trouble.problem.missing) {
            // With both files missing this grows to: its picture (fenwix.jpg) or its sound
            // (high.wav).
            missing += (missing.empty() ? "" : " or ") + named;
        } else {
            text.append("Event Loop cannot use ")
                .append(named)
                .append(" in ")
                .append(here)
                .append(": ")
                .append(trouble.problem.reason)
                .append(inBrackets(trouble.problem.details))
                .append(".\n\n");
        }
        consequences +=
            (consequences.empty() ? "" : ", and ") + std::string(withoutIt(trouble.asset));
    }
    if (!missing.empty()) {
        text += "Event Loop cannot find " + missing + " in " + here + ".\n\n";
        // An empty filesFolder means there is no other folder to point to, so the advice is to
        // unpack the zip again.
        text += filesFolder.empty()
                    ? "Unpack the whole zip and start event-loop.exe from the folder it makes."
                    : "They are in " + filesFolder + ": start event-loop.exe there.";
        text += "\n\n";
    }
    if (!consequences.empty()) {
        text += (troubles.size() == 1 ? "Without it, " : "Without them, ") + consequences +
                ". Press OK to start it anyway.\n\n";
    }
    for (const std::string& line : lines) {
        // Searching backwards from position 0 can match only at the very start, so the prefix is
        // cut there and never from the middle of a line.
        text += (line.rfind(PREFIX, 0) == 0 ? line.substr(SDL_strlen(PREFIX)) : line) + "\n\n";
    }
    // Each paragraph ends in a blank line, which the last one must not leave at the bottom of the
    // box.
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}
