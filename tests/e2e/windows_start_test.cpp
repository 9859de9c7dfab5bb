// The Windows program started as Windows users start it, under Wine: with a
// double-click (Wine's start, which opens it as Explorer does, with no
// console and stderr going nowhere), and from cmd with the command it
// prints for starting it in its own folder. Natively there is nothing of
// this to test.
#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>

#include "named_cases.h"
#include "session.h"
#include "temp_folder.h"

namespace {

bool underWine()
{
    return defaultLauncher() == "wine";
}

// A folder of the test's own, gone after it.
class Started : public testing::Test {
protected:
    void SetUp() override
    {
        if (!underWine()) {
            GTEST_SKIP() << "how Windows starts a program: for the Windows build under Wine";
        }
    }

    // A copy of the program in a new folder of that name, and its path.
    std::string unpack(const std::string& name)
    {
        const std::string folder = root + "/" + name;
        std::filesystem::create_directories(folder);
        std::string program = folder + "/event-loop.exe";
        std::filesystem::copy_file(defaultProgram(), program);
        return program;
    }

    const TempFolder rootFolder;
    const std::string root = rootFolder.path();
};

// Waits for the one other window the program shows, a message box.
Window waitForMessageBox(Session& session)
{
    for (int tries = 0; tries < 500; ++tries) {
        const std::vector<Window> others = session.otherWindows();
        if (others.size() == 1) {
            return others[0];
        }
        pause(milliseconds(20));
    }
    return 0;
}

// Dark pixels in a light box: its text.
int darkPixels(const Image& image)
{
    int dark = 0;
    for (const Rgb& pixel : image.pixels) {
        dark += pixel.r + pixel.g + pixel.b < 200 ? 1 : 0;
    }
    return dark;
}

TEST_F(Started, WithADoubleClickShowsWhatIsMissingInOneMessageBoxThenRuns)
{
    const AssetTrouble pictureMissing{Asset::picture, {"", "", true}};
    const AssetTrouble soundMissing{Asset::sound, {"", "", true}};
    struct Case {
        const char* name;
        bool withPicture;
        std::vector<AssetTrouble> troubles;  // what the box says is wrong
        std::string notSaid;
        bool startedElsewhere = false;  // its files beside it, its working folder another
    };
    const Case cases[] = {
        {"the program alone Zo\xC3\xAB", false, {pictureMissing, soundMissing}, "event-loop:"},
        {"without its sound", true, {soundMissing}, "fenwix.jpg"},
        {"started elsewhere", false, {pictureMissing, soundMissing}, "cd /d", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = unpack(c.name);
        const std::string folder = std::filesystem::path(program).parent_path();
        if (c.withPicture) {
            writeAssets(folder, AssetFile::good, AssetFile::missing);
        }
        std::string lookedIn = folder;
        if (c.startedElsewhere) {
            writeAssets(folder, AssetFile::good, AssetFile::good);
            lookedIn = root + "/elsewhere";
            std::filesystem::create_directories(lookedIn);
        }
        Options options;
        options.program = "start";
        // As a shortcut's "Start in" folder does.
        options.arguments = {"/wait", "/d", windowsPath(lookedIn), "/unix", program};
        options.workingDirectory = lookedIn;
        Session session(options);
        ASSERT_EQ(session.waitForWindow(), "");

        const Window box = waitForMessageBox(session);
        ASSERT_NE(box, 0U) << "no message box; stderr: " << session.errors();
        // Its text, once it is drawn.
        Image shown;
        for (int tries = 0; tries < 250 && darkPixels(shown) < 200; ++tries) {
            pause(milliseconds(20));
            shown = session.grab(box);
        }
        EXPECT_GE(darkPixels(shown), 200)
            << "a box without text, " << shown.width << " x " << shown.height;
        // Its words: what is missing, where it looked, what to do (where its
        // files are, when it knows); none of the C library's.
        const std::string text = session.messageBoxText();
        const std::string expected = boxText(c.troubles, windowsPath(lookedIn),
                                             c.startedElsewhere ? windowsPath(folder) : "", {});
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin the box:\n" << text;
        EXPECT_EQ(text.find(c.notSaid), std::string::npos) << text;
        EXPECT_EQ(text.find("No such file"), std::string::npos) << text;
        session.tapIn(box, "Return");

        // Then it runs as ever.
        if (c.withPicture) {
            ASSERT_EQ(session.waitForSprite(0, 0), "");
            session.tap("Right");
            EXPECT_EQ(session.waitForSprite(10, 0), "");
        } else {
            EXPECT_EQ(session.waitForSprite(-1, 0), "");
        }
        EXPECT_TRUE(session.otherWindows().empty()) << "the box is still there";
        session.closeWindow();
        EXPECT_EQ(session.waitForExit(session.closingTime()), 0);
    }
}

// The icon's pixels at one size, as RGBA bytes, from ImageMagick.
std::string iconPixels(int size)
{
    return outputOf("convert '" SOURCE_DIR "/packaging/icons/event-loop-" + std::to_string(size) +
                    ".png' -depth 8 rgba:-");
}

// The window's icon is the program's: Wine hands the window class's icon,
// which SDL takes from the program's first icon, to X as _NET_WM_ICON.
TEST_F(Started, TheWindowShowsTheProgramsIcon)
{
    Session session;
    ASSERT_EQ(session.waitForWindow(), "");
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(session.display(), session.window(),
                                 XInternAtom(session.display(), "_NET_WM_ICON", False), 0, LONG_MAX,
                                 False, XA_CARDINAL, &type, &format, &count, &after, &data),
              Success);
    // Format-32 items come as longs: width, height, then ARGB pixels, per icon.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    // Wine may scale some sizes itself: at least one is ours, pixel for pixel.
    std::vector<int> sizes;
    std::vector<int> ours;
    for (unsigned long at = 0; at + 2 <= count;) {
        const unsigned long width = items[at];
        const unsigned long height = items[at + 1];
        if (width == 0 || at + 2 + width * height > count) {
            break;
        }
        sizes.push_back(static_cast<int>(width));
        const std::string expected = iconPixels(static_cast<int>(width));
        int wrong = 0;
        for (unsigned long i = 0; i < width * height && expected.size() == 4 * width * height;
             ++i) {
            const unsigned long p = items[at + 2 + i];
            const int rgba[] = {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                                static_cast<int>(p & 0xFF), static_cast<int>(p >> 24 & 0xFF)};
            for (unsigned long c = 0; c < 4; ++c) {
                if (std::abs(rgba[c] - static_cast<unsigned char>(expected[4 * i + c])) > 8) {
                    ++wrong;
                    break;
                }
            }
        }
        if (width == height && expected.size() == 4 * width * height && wrong == 0) {
            ours.push_back(static_cast<int>(width));
        }
        at += 2 + width * height;
    }
    XFree(data);
    ASSERT_FALSE(sizes.empty()) << "the window has no icon";
    EXPECT_FALSE(ours.empty()) << "none of its icons (" << testing::PrintToString(sizes)
                               << ") is the program's";
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(session.closingTime()), 0);
}

// Without an audio device there is nothing a user can do: no box, and the
// program runs silent.
TEST_F(Started, WithADoubleClickAndNoAudioDeviceShowsNoBox)
{
    const std::string program = unpack("no audio");
    const std::string folder = std::filesystem::path(program).parent_path();
    writeAssets(folder, AssetFile::good, AssetFile::good);
    Options options;
    options.program = "start";
    options.arguments = {"/wait", "/unix", program};
    options.workingDirectory = folder;
    options.environment = {"SDL_AUDIODRIVER=no-such-driver"};
    Session session(options);
    ASSERT_EQ(session.waitForWindow(), "");
    // The box would come before the first frame.
    ASSERT_EQ(session.waitForSprite(0, 0), "");
    EXPECT_TRUE(session.otherWindows().empty()) << session.messageBoxText();
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(session.closingTime()), 0);
}

TEST_F(Started, WithStderrRedirectedShowsNoMessageBox)
{
    const std::string program = unpack("alone");
    Options options;
    options.program = program;
    options.workingDirectory = std::filesystem::path(program).parent_path();
    Session session(options);
    ASSERT_EQ(session.waitForWindow(), "");
    // The box would come before the first frame.
    ASSERT_EQ(session.waitForSprite(-1, 0), "");
    EXPECT_TRUE(session.otherWindows().empty());
    const std::string errors = session.errors();
    // A missing file's line says where it looked, and what to do, as the box does.
    EXPECT_EQ(occurrences(errors, session.lineAbout(Asset::picture, {"", "", true})), 1) << errors;
    EXPECT_EQ(occurrences(errors, session.lineAbout(Asset::sound, {"", "", true})), 1) << errors;
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(session.closingTime()), 0);
}

// A 640 x 480 image of every factor-th pixel of a window enlarged by that
// factor, or the first pixel that differs from the rest of its block.
std::string shrink(const Image& window, int factor, Image& world)
{
    if (window.width != WINDOW_WIDTH * factor || window.height != WINDOW_HEIGHT * factor) {
        return "the window's pixels are " + std::to_string(window.width) + " x " +
               std::to_string(window.height);
    }
    world = Image{WINDOW_WIDTH, WINDOW_HEIGHT, {}};
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const Rgb& pixel = window.at(x, y);
            if (!near(pixel, window.at(x - x % factor, y - y % factor), 0)) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") is not the colour of its block";
            }
            if (x % factor == 0 && y % factor == 0) {
                world.pixels.push_back(pixel);
            }
        }
    }
    return "";
}

// On a 200 % desktop the window is twice as large each way and shows the
// frame of a 100 % desktop, each pixel a 2 x 2 block.
TEST_F(Started, OnA200PercentDesktopEachPixelIsASquareOfFour)
{
    Image at100;
    {
        Options options;
        options.screenWidth = 2048;
        options.screenHeight = 1536;
        Session session(options);
        ASSERT_EQ(session.waitForWindow(), "");
        session.tap("Left");  // the sprite at 630, cut across the edges
        ASSERT_EQ(session.waitForSprite(630, 0), "");
        at100 = session.grab();
        session.closeWindow();
        EXPECT_EQ(session.waitForExit(session.closingTime()), 0);
    }
    Options options;
    options.screenWidth = 2048;
    options.screenHeight = 1536;
    options.desktopDpi = 192;
    Session session(options);
    ASSERT_EQ(session.waitForWindow(), "");
    EXPECT_EQ(session.windowSize(), std::make_pair(2 * WINDOW_WIDTH, 2 * WINDOW_HEIGHT));
    session.tap("Left");
    EXPECT_EQ(session.waitForImage([&](const Image& window) {
        Image world;
        std::string difference = shrink(window, 2, world);
        for (size_t i = 0; difference.empty() && i < world.pixels.size(); ++i) {
            if (!near(world.pixels[i], at100.pixels.at(i), 0)) {
                difference = "world pixel (" + std::to_string(i % WINDOW_WIDTH) + ", " +
                             std::to_string(i / WINDOW_WIDTH) + ") is not the frame's at 100 %";
            }
        }
        return difference;
    }),
              "");
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(session.closingTime()), 0);
}

struct ScaledScreen {
    const char* name;
    int width, height;
    int dpi;     // 144 at 150 %
    int factor;  // the window's content is 640 x 480 times this
};

const ScaledScreen SCALED_SCREENS[] = {
    {"1280_by_1024_at_150_percent", 1280, 1024, 144, 1},
    {"1280_by_1024_at_200_percent", 1280, 1024, 192, 1},
    {"1920_by_1080_at_200_percent", 1920, 1080, 192, 2},
};

using namedCases::operator<<;

class OnAScaledScreen : public Started, public testing::WithParamInterface<ScaledScreen> {};

// On a screen that enlarges what it shows, in a desktop where Windows (here
// Wine) draws the frame and the title bar at that scale and a taskbar takes
// its share, the whole window lies in the work area: enlarged only as far
// as that allows.
TEST_P(OnAScaledScreen, TheWholeWindowLiesInTheWorkArea)
{
    const ScaledScreen& screen = GetParam();
    Options options;
    options.screenWidth = screen.width + 64;  // the X server's screen holds Wine's desktop
    options.screenHeight = screen.height + 64;
    options.desktopDpi = screen.dpi;
    options.wineDesktop = {screen.width, screen.height};
    Session session(options);
    std::string placement;
    const auto deadline = Clock::now() + milliseconds(30000);
    while (placement.empty() && Clock::now() < deadline) {
        pause(milliseconds(200));
        placement = session.windowPlacement();
    }
    ASSERT_FALSE(placement.empty()) << "no window within 30 s: " << session.errors();
    long window[4] = {};
    long client[2] = {};
    long work[4] = {};
    ASSERT_EQ(
        std::sscanf(placement.c_str(), "window %ld %ld %ld %ld client %ld %ld work %ld %ld %ld %ld",
                    &window[0], &window[1], &window[2], &window[3], &client[0], &client[1],
                    &work[0], &work[1], &work[2], &work[3]),
        10)
        << placement;
    EXPECT_EQ(client[0], WINDOW_WIDTH * screen.factor) << placement;
    EXPECT_EQ(client[1], WINDOW_HEIGHT * screen.factor) << placement;
    EXPECT_LE(work[2] - work[0], screen.width) << placement;
    EXPECT_LE(work[3] - work[1], screen.height) << placement;
    EXPECT_GE(window[0], work[0]) << "the frame's left is off the work area: " << placement;
    EXPECT_GE(window[1], work[1]) << "the title bar is off the work area: " << placement;
    EXPECT_LE(window[2], work[2]) << "the frame's right is off the work area: " << placement;
    EXPECT_LE(window[3], work[3]) << "the frame's bottom is off the work area: " << placement;
}

INSTANTIATE_TEST_SUITE_P(Desktops, OnAScaledScreen, testing::ValuesIn(SCALED_SCREENS), CaseName());

// Started from another folder, it prints how to start it in its own; that
// command, as printed, starts it there with its picture.
TEST_F(Started, FromCmdElsewhereTheCommandItPrintsStartsItInItsFolder)
{
    const std::string program = unpack("My Zo\xC3\xAB Games/event-loop-1.0.0");
    writeAssets(std::filesystem::path(program).parent_path(), AssetFile::good, AssetFile::good);
    const std::string elsewhere = root + "/elsewhere";
    std::filesystem::create_directories(elsewhere);

    std::string command;
    {
        Options options;
        options.program = program;
        options.workingDirectory = elsewhere;
        Session session(options);
        ASSERT_EQ(session.waitForWindow(), "");
        ASSERT_EQ(session.waitForSprite(-1, 0), "");
        const std::string errors = session.errors();
        // The line names its folder as Windows does, and the program in it.
        const std::string folder = windowsPath(std::filesystem::path(program).parent_path());
        const std::string hint = installedAssetsLine(folder, folder + "\\", System::windows);
        ASSERT_NE(errors.find(hint), std::string::npos) << hint << "\nin: " << errors;
        // The command is what it says to paste into cmd, before the other way.
        const std::string how = howToStartIn(folder, folder + "\\", System::windows);
        command = how.substr(0, how.find(", or "));
        EXPECT_NE(command.find("My Zo\xC3\xAB Games"), std::string::npos) << command;
        session.closeWindow();
        EXPECT_EQ(session.waitForExit(session.closingTime()), 0);
    }

    // cmd reads a batch file in the OEM code page: 437 or 850, where ë is
    // 0x89 in both.
    const std::string umlaut = "\xC3\xAB";
    std::string oem = command;
    for (size_t at = 0; (at = oem.find(umlaut, at)) != std::string::npos;) {
        oem.replace(at, umlaut.size(), "\x89");
    }
    std::ofstream(elsewhere + "/hint.cmd", std::ios::binary) << oem << "\r\n";

    Options options;
    options.program = "cmd";
    options.arguments = {"/c", "hint.cmd"};
    options.workingDirectory = elsewhere;
    Session session(options);
    ASSERT_EQ(session.waitForWindow(), "") << command;
    EXPECT_EQ(session.waitForSprite(0, 0), "") << command;
    EXPECT_EQ(session.errors().find("cannot load"), std::string::npos) << session.errors();
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(session.closingTime()), 0);
}

}  // namespace
