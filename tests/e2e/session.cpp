// GoogleTest before X11: X11's macros would clash with its names.
#include <gtest/gtest.h>

#include "session.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "harness/compositor.h"
#include "harness/x_server.h"

// An empty EVENT_LOOP_E2E_PROGRAM counts as unset, so both cases fall back to the built-in
// EVENT_LOOP_PROGRAM.
std::string defaultProgram()
{
    const char* program = std::getenv("EVENT_LOOP_E2E_PROGRAM");
    return program != nullptr && program[0] != '\0' ? program : EVENT_LOOP_PROGRAM;
}

// Unset and empty both give "", which stands for no launcher. The value must be exactly "wine" for
// systemUnderTest to choose Windows.
std::string defaultLauncher()
{
    const char* launcher = std::getenv("EVENT_LOOP_E2E_LAUNCHER");
    return launcher != nullptr ? launcher : "";
}

System systemUnderTest()
{
    return defaultLauncher() == "wine" ? System::windows : System::posix;
}

std::string windowsPath(const std::string& folder)
{
    // The folder must be absolute, since Wine's Z: drive stands for the root: "/tmp/a" becomes
    // "Z:\tmp\a".
    std::string path = "Z:" + folder;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

const char* nameOf(DisplayKind kind)
{
    switch (kind) {
    case DisplayKind::x11:
        return "x11";
    case DisplayKind::wayland:
        return "wayland";
    case DisplayKind::none:
        return "none";
    }
    return "?";
}

namespace {

// The one place that knows the kinds of display.
std::unique_ptr<DisplayServer> startDisplay(const Options& options, const std::string& folder)
{
    switch (options.display) {
    case DisplayKind::x11:
        return std::make_unique<XServer>(folder, options.depth, options.authorization,
                                         options.screenWidth, options.screenHeight);
    case DisplayKind::wayland:
        return std::make_unique<Compositor>(folder, options.tiled);
    // Leaves the switch for the NoDisplay below, so the caller gets a display object for this kind
    // too and need not test for null.
    case DisplayKind::none:
        break;
    }
    return std::make_unique<NoDisplay>(folder);
}

}  // namespace

// In the temporary folder (TMPDIR, or /tmp), which a compositor run as
// another user must be able to reach.
Session::Session(const Options& options)
    : display_(startDisplay(options, folder_.path())),
      xServer_(dynamic_cast<XServer*>(display_.get())),
      launcher_(options.launcher, options.desktopDpi, options.wineDesktop),
      audio_(display_->writableFolder()),
      width_(display_->sizeAtStart().first),
      height_(display_->sizeAtStart().second)
{
    // A folder named by the test is used as it stands, and options.picture and options.sound then
    // have no effect. Only the session's own folder is filled here, before the program starts.
    std::string workingDirectory = options.workingDirectory;
    if (workingDirectory.empty()) {
        workingDirectory = folder_.path();
        writeAssets(folder_.path(), options.picture, options.sound);
    }
    Command command;
    // The order matters, as each part runs what follows it: the display's prefix, the launcher,
    // the program, then the program's arguments.
    command.words = display_->runAs();
    for (const std::string& word : launcher_.words()) {
        command.words.push_back(word);
    }
    command.words.push_back(display_->reachable(options.program));
    command.words.insert(command.words.end(), options.arguments.begin(), options.arguments.end());

    // The display's, then the sound's, then the test's own, then the launcher's.
    std::vector<std::string> changes = display_->environment();
    changes.emplace_back("SDL_VIDEODRIVER");
    for (const std::string& change : audio_.environment()) {
        changes.push_back(change);
    }
    changes.insert(changes.end(), options.environment.begin(), options.environment.end());
    for (const std::string& change : launcher_.environment()) {
        changes.push_back(change);
    }
    command.environment = environmentWith(changes);
    command.workingDirectory = workingDirectory;
    // Symbolic links are resolved here, so the lines that lineAbout expects name the real folder.
    // The command above keeps the path as it was given. A folder that does not exist throws.
    workingDirectory_ = std::filesystem::canonical(workingDirectory);
    command.core = options.core;
    // Started last, once the assets, the environment and the command are complete. The command is
    // moved from and must not be used afterwards.
    program_ =
        std::make_unique<Program>(std::move(command), options.stderrTo, folder_.file("stderr.txt"));
}

Session::~Session() = default;

std::string Session::workingFolder() const
{
    return systemUnderTest() == System::windows ? windowsPath(workingDirectory_)
                                                : workingDirectory_;
}

std::string Session::lineAbout(Asset asset, Problem problem) const
{
    // A missing asset's reason depends on the folder, so whatever reason the caller gave is
    // replaced. The problem is taken by value for this.
    if (problem.missing) {
        problem.reason = notInFolder(workingFolder());
    }
    return assetLine({asset, problem}, systemUnderTest());
}

XServer& Session::xServer() const
{
    // The pointer is null when the display is of another kind. The X11-only methods all come
    // through here, so they throw instead of dereferencing it.
    if (xServer_ == nullptr) {
        throw std::logic_error("only an X11 session has X11 windows");
    }
    return *xServer_;
}

Window Session::window() const
{
    return xServer().window();
}

Display* Session::display() const
{
    return xServer().display();
}

std::vector<Window> Session::otherWindows()
{
    return xServer().otherWindows();
}

Image Session::grab(Window other)
{
    return xServer().grab(other);
}

std::string Session::messageBoxText() const
{
    return askWindows("");
}

std::string Session::windowPlacement() const
{
    return askWindows("--window");
}

std::string Session::askWindows(const std::string& argument) const
{
    // The helper's path comes from the environment. With "--window" the finished command reads
    // like: env 'A=b' wine 'reader' --window 2>/dev/null.
    const char* reader = std::getenv("EVENT_LOOP_BOX_TEXT");
    if (reader == nullptr) {
        throw std::runtime_error("EVENT_LOOP_BOX_TEXT names no program that reads a message box");
    }
    // Beside the program: its display, its Wine prefix.
    std::string command = "env";
    std::vector<std::string> variables = display_->environment();
    for (const std::string& variable : launcher_.environment()) {
        variables.push_back(variable);
    }
    for (const std::string& variable : variables) {
        // A bare name without "=" must be left out, because env would take it for the command to
        // run.
        if (variable.find('=') != std::string::npos) {
            command += " '" + variable + "'";
        }
    }
    std::string text = outputOf(command + " " + launcher_.words().at(0) + " '" + reader + "' " +
                                argument + " 2>/dev/null");
    // Windows programs may end lines with a carriage return and a line feed. Dropping the former
    // lets callers compare with plain "\n".
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

void Session::tapIn(Window other, const char* key)
{
    xServer().tapIn(other, key);
}

void Session::movePointer(int motions)
{
    xServer().movePointer(motions);
}

std::string Session::waitForWindow()
{
    const auto deadline = Clock::now() + milliseconds(10000);
    while (Clock::now() < deadline) {
        // Looked at in each round, so a program that dies early is reported at once with its
        // status and errors, not after the full 10 s.
        if (program_->reapIfEnded()) {
            return "the program ended (status " + std::to_string(program_->status()) +
                   ") before its window was mapped: " + errors();
        }
        if (display_->findWindow()) {
            return "";
        }
        pause(milliseconds(20));
    }
    return "no mapped window titled \"Event Loop\" within 10 s";
}

void Session::resize(int width, int height)
{
    // Kept because waitForSprite computes the expected picture from this size, which starts as the
    // display's sizeAtStart.
    width_ = width;
    height_ = height;
    display_->resize(width, height);
}

std::string Session::waitForSprite(int x, int y, milliseconds deadline)
{
    return waitForImage(
        [x, y, this](const Image& image) {
            return compareWithSprite(image, x, y, width_, height_);
        },
        deadline);
}

std::string Session::waitForImage(const std::function<std::string(const Image&)>& compare,
                                  milliseconds deadline)
{
    // The deadline is a duration counted from this call. It is tested only between rounds, so a
    // comparison begun just in time still counts if it finishes late. With a zero deadline nothing
    // is grabbed and "nothing compared" comes back.
    const auto end = Clock::now() + deadline;
    std::string difference = "nothing compared";
    while (Clock::now() < end) {
        difference = compare(grab());
        if (difference.empty()) {
            return "";
        }
        // Asked only after a mismatch: an image that matches is accepted even if the program has
        // just ended.
        if (program_->reapIfEnded()) {
            return "the program ended (status " + std::to_string(program_->status()) +
                   "): " + errors();
        }
        pause(milliseconds(20));
    }
    // The last mismatch tells the test what was still wrong when time ran out.
    return difference;
}
