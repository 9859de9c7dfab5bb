// Installing like a desktop program: the launcher, and the installed program
// started the way the launcher says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "session.h"
#include "temp_folder.h"

namespace {

// Splits each line at its first equals sign, so a value may hold more of them:
// "Exec=/usr/bin/event-loop" gives key Exec. Group headings and empty lines have none and are
// skipped. Groups are not told apart, so a key that comes twice keeps its last value, and a file
// that cannot be opened gives an empty map.
std::map<std::string, std::string> readDesktopEntry(const std::string& path)
{
    std::map<std::string, std::string> keys;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos && line[0] != '#') {
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

class Install : public testing::Test {
protected:
    // Installs a build into DESTDIR with the prefix given only now, as
    // packaging does.
    void install(const std::string& prefix, const std::string& build = BUILD_DIR)
    {
        // CMake puts DESTDIR in front of the absolute prefix: with /usr the program lands in
        // destdir + "/usr/bin", while the launcher's own text names /usr/bin. The single quotes
        // keep paths with spaces whole for the shell.
        run("DESTDIR='" + destdir + "' '" CMAKE_COMMAND "' --install '" + build + "' --prefix '" +
            prefix + "'");
    }

    void run(const std::string& command)
    {
        // Appends, so that the log keeps the output of every command a test runs. A failed ASSERT
        // below returns from this helper only; the calling test carries on, marked as failed.
        const std::string logged = command + " >> '" + destdir + "/log.txt' 2>&1";
        ASSERT_EQ(std::system(logged.c_str()), 0) << command;
    }

    // Checks what an install put where desktops, software centres and man
    // look, and returns the launcher's keys.
    std::map<std::string, std::string> expectDesktopFiles(const std::string& dataRoot)
    {
        const std::string launcher =
            destdir + dataRoot + "/applications/org.example.eventloop.desktop";
        EXPECT_TRUE(std::filesystem::exists(launcher)) << launcher;
        // Needs desktop-file-validate on PATH: without it the shell's status is not 0 and the
        // check fails.
        EXPECT_EQ(std::system(("desktop-file-validate '" + launcher + "'").c_str()), 0);
        const std::string root = destdir + dataRoot;
        for (const char* file : {"/icons/hicolor/256x256/apps/event-loop.png",
                                 "/icons/hicolor/16x16/apps/event-loop.png",
                                 "/metainfo/org.example.eventloop.metainfo.xml",
                                 "/man/man6/event-loop.6", "/doc/event-loop/LICENSE.txt"}) {
            EXPECT_TRUE(std::filesystem::exists(root + file)) << root << file;
        }
        return readDesktopEntry(launcher);
    }

    // Declared before destdir, which is initialized from it; members are made in order of
    // declaration.
    const TempFolder folder;
    const std::string destdir = folder.path();
};

TEST_F(Install, TheLauncherIsValidAndNamesTheInstalledProgramAndAssetsFolder)
{
    for (const std::string prefix : {"/usr", "/opt/event-loop-test"}) {
        install(prefix);
        // Not const, because operator[] inserts an absent key with an empty value. A key the
        // launcher lacks thus fails its comparison below instead of throwing.
        auto keys = expectDesktopFiles(prefix + "/share");
        EXPECT_EQ(keys["Name"], "Event Loop");
        EXPECT_FALSE(keys["Comment"].empty());
        EXPECT_EQ(keys["Exec"], prefix + "/bin/event-loop");
        EXPECT_EQ(keys["Path"], prefix + "/share/event-loop");
        EXPECT_EQ(keys["Terminal"], "false");
        EXPECT_EQ(keys["Icon"], "event-loop");
        // The launcher holds paths as they are on the installed system, so destdir goes in front
        // to find the staged files.
        EXPECT_TRUE(std::filesystem::exists(destdir + keys["Exec"]));
        EXPECT_TRUE(std::filesystem::exists(destdir + keys["Path"] + "/fenwix.jpg"));
        EXPECT_TRUE(std::filesystem::exists(destdir + keys["Path"] + "/high.wav"));
    }
}

// Debian's layout for games, given as absolute dirs: the program and its
// data move, the files desktops look for stay under /usr/share.
TEST_F(Install, AbsoluteDirsAndAMovedDataDirKeepTheDesktopFilesInPlace)
{
    // A build of its own, since these directories are chosen when CMake configures, not at install
    // time as the prefix is. It lies in the test's folder, beside the staged files.
    const std::string build = destdir + "/build";
    run("'" CMAKE_COMMAND "' -S '" SOURCE_DIR "' -B '" + build +
        "' -G Ninja -DEVENT_LOOP_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr"
        " -DCMAKE_INSTALL_BINDIR=/usr/games -DCMAKE_INSTALL_DATADIR=/usr/share/games");
    run("'" CMAKE_COMMAND "' --build '" + build + "'");
    install("/usr", build);
    auto keys = expectDesktopFiles("/usr/share");
    EXPECT_EQ(keys["Exec"], "/usr/games/event-loop");
    EXPECT_EQ(keys["Path"], "/usr/share/games/event-loop");
    EXPECT_TRUE(std::filesystem::exists(destdir + "/usr/games/event-loop"));
    EXPECT_TRUE(std::filesystem::exists(destdir + "/usr/share/games/event-loop/fenwix.jpg"));
}

// Our picture's four quadrant colours in the top-left 150 x 100, blue
// beyond, once the first frame is up.
std::string showsOurPicture(const Image& image)
{
    // The width comes first: an image from a failed grab has no pixels, and && stops before at()
    // is reached. The points lie just inside and outside the 150 x 100 picture: x = 140 is in it
    // and 155 beyond, y = 90 in it and 105 below. Colours are compared by nearness because JPEG is
    // lossy.
    const bool shown = image.width == 640 && near(image.at(10, 10), {0xe6, 0x39, 0x46}, 30) &&
                       near(image.at(140, 10), {0x2a, 0x9d, 0x8f}, 30) &&
                       near(image.at(10, 90), {0xf4, 0xa2, 0x61}, 30) &&
                       near(image.at(140, 90), {0x6a, 0x4c, 0x93}, 30) &&
                       near(image.at(155, 50), BACKGROUND, 30) &&
                       near(image.at(75, 105), BACKGROUND, 30);
    return shown ? "" : "not the installed picture in the top-left corner";
}

TEST_F(Install, TheInstalledProgramStartedAsTheLauncherSaysShowsThePicture)
{
    install("/usr");
    auto keys = readDesktopEntry(destdir + "/usr/share/applications/org.example.eventloop.desktop");
    Options options;
    // Both paths come from the launcher itself, so a wrong Exec or Path in it shows up here as a
    // program that does not start or a picture that is missing.
    options.program = destdir + keys["Exec"];
    options.workingDirectory = destdir + keys["Path"];
    Session session(options);
    ASSERT_EQ(session.waitForWindow(), "");
    EXPECT_EQ(session.waitForImage(showsOurPicture), "");
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.errors().find("event-loop:"), std::string::npos) << session.errors();
}

TEST_F(Install, StartedFromATerminalElsewhereItSaysWhereItsFilesAre)
{
    install("/usr");
    Options options;
    options.program = destdir + "/usr/bin/event-loop";
    options.workingDirectory = destdir;  // holds no picture or sound
    Session session(options);
    ASSERT_EQ(session.waitForWindow(), "");
    // Position -1 stands for no picture on show, as none can be loaded from this folder.
    ASSERT_EQ(session.waitForSprite(-1, 0), "");
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(), 0);
    const std::string assets = destdir + "/usr/share/event-loop";
    const std::string hint =
        installedAssetsLine(assets, destdir + "/usr/bin/", System::posix) + "\n";
    const std::string errors = session.errors();
    EXPECT_NE(errors.find(hint), std::string::npos) << errors;
    // The first and last occurrence are the same only if there is one. Both would also be npos if
    // there were none, which the check above rules out.
    EXPECT_EQ(errors.find(hint), errors.rfind(hint)) << "said once: " << errors;
}

}  // namespace
