// Every sentence the program says to its user, made here and nowhere else,
// from facts the rest of the program finds: the lines on stderr (which a
// web page shows under its picture) and the Windows message box that
// stands in for them when nobody reads stderr. In a user's words: what is
// wrong, what follows from it, what to do. The system's or a library's own
// words come only after the sentence, in brackets, as its reason. The
// tests make the sentences they expect from the same facts, here.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "platform.h"

// "64 MiB", "3.0 GiB".
std::string describeBytes(Sint64 bytes);
// "1 s", "0.5 s", "59.9 s".
std::string describeSeconds(double seconds);

// The two files, and what the program does without each.
enum class Asset { picture, sound };
const char* fileOf(Asset asset);     // "fenwix.jpg"
const char* nameOf(Asset asset);     // "picture"
const char* withoutIt(Asset asset);  // "the window stays blue"

// Why a file cannot be used: one of the sentences below, and the system's
// or a library's words for it, if any. No reason: it can be used.
struct Problem {
    std::string reason;
    std::string details;
    bool missing = false;  // nothing of that name is there

    explicit operator bool() const { return !reason.empty(); }
};
struct AssetTrouble {
    Asset asset = Asset::picture;
    Problem problem;
};

// Why a file cannot be used, each without its full stop.
// "it is not in /home/ann" (the folder may be unknown: "").
std::string notInFolder(const std::string& folder);
std::string aFolderInItsPlace();
std::string notAFile();  // a named pipe, a device or a socket
std::string heldByAnotherProgram();
std::string cannotBeRead();
std::string isEmpty();
std::string endsBeforeItsHeader();  // a picture cut short before its frame and scans
std::string largerThanTheLimit(Sint64 bytes, Sint64 limit);
// The picture's.
std::string notAJpeg();
std::string tooLargeToDecode(unsigned width, unsigned height, Sint64 bytes, Sint64 limit);
std::string tooManyScans(int limit);
std::string tookTooLongToStart(double seconds);
std::string tookTooLongToRead(double seconds);  // the sound's
std::string damagedPicture();                   // libjpeg's words follow
std::string noMemoryForPicture();
// The sound's.
std::string notAWav();
std::string invalidSoundHeader(int channels, Uint32 rate, int bits);
std::string playsTooLong(double length, double limit);
// Past the limit of samples: how long it plays, and how long a sound of
// its rate and channels may be.
std::string tooMuchToConvert(double length, Uint32 rate, int channels, double limit);
std::string undecodableSound();  // SDL's words follow

// The lines on stderr, each whole, without its newline. A missing file's
// says what to do, in the words of the system it runs on.
std::string assetLine(const AssetTrouble& trouble, System system);
std::string pictureCutLine(double seconds);
std::string installedAssetsLine(const std::string& folder, const std::string& programFolder,
                                System system);
std::string noAudioLine(const std::string& details);
// SDL could not start, or made no window, or one without a surface to
// draw into; `details`: SDL's words, where it gave any.
std::string cannotStartSdlLine(const std::string& details);
std::string cannotOpenWindowLine(const std::string& details);
std::string noSurfaceLine(const std::string& details);
// Where a display was looked for and not found, or turned the program away.
std::string noDisplayLine(const std::string& why);

// POSIX's words for a display that was not reached, from the DISPLAY and
// WAYLAND_DISPLAY the program was given (either may be null), and whether
// an X server answers at that DISPLAY all the same (then it refused the
// program; XAUTHORITY names the file of cookies the program offered it).
std::string describeMissingDisplay(const char* x11Display, const char* waylandDisplay,
                                   bool xServerAnswers = false, const char* xAuthority = nullptr);
// Windows' words for the same.
std::string noWindowsDesktop();

// How a user of that system starts the program in `folder`: the command
// for a terminal (or cmd), and the other way there is.
std::string howToStartIn(const std::string& folder, const std::string& programFolder,
                         System system);

// The Windows message box's text for what nobody read on stderr: which
// files are missing or unusable, in which folder it looked (`here`), what
// follows, and what to do; `filesFolder`, where the program's own files
// are, when it knows. Other lines follow as they are, without the
// program's name. Empty when there is nothing to say.
std::string boxText(const std::vector<AssetTrouble>& troubles, const std::string& here,
                    const std::string& filesFolder, const std::vector<std::string>& lines);
