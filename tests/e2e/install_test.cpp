// Installing like a desktop program: the launcher, and the installed program
// started the way the launcher says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "session.h"

namespace {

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
    void SetUp() override
    {
        char folder[] = "/tmp/event-loop-install-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        destdir = folder;
    }
    void TearDown() override { std::filesystem::remove_all(destdir); }

    // Installs the build into DESTDIR with the prefix given only now, as
    // packaging does.
    void install(const std::string& prefix)
    {
        const std::string command = "DESTDIR='" + destdir + "' '" CMAKE_COMMAND "' --install '" +
                                    std::string(BUILD_DIR) + "' --prefix '" + prefix + "' > '" +
                                    destdir + "/install.log' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::string destdir;
};

TEST_F(Install, TheLauncherIsValidAndNamesTheInstalledProgramAndAssetsFolder)
{
    for (const std::string prefix : {"/usr", "/opt/event-loop-test"}) {
        install(prefix);
        const std::string launcher = destdir + prefix + "/share/applications/event-loop.desktop";
        ASSERT_TRUE(std::filesystem::exists(launcher)) << launcher;
        EXPECT_EQ(std::system(("desktop-file-validate '" + launcher + "'").c_str()), 0);
        auto keys = readDesktopEntry(launcher);
        EXPECT_EQ(keys["Name"], "Event Loop");
        EXPECT_FALSE(keys["Comment"].empty());
        EXPECT_EQ(keys["Exec"], prefix + "/bin/event-loop");
        EXPECT_EQ(keys["Path"], prefix + "/share/event-loop");
        EXPECT_EQ(keys["Terminal"], "false");
        EXPECT_EQ(keys["Icon"], "event-loop");
        EXPECT_TRUE(std::filesystem::exists(destdir + prefix +
                                            "/share/icons/hicolor/256x256/apps/event-loop.png"));
        EXPECT_TRUE(std::filesystem::exists(destdir + keys["Path"] + "/fenwix.jpg"));
        EXPECT_TRUE(std::filesystem::exists(destdir + keys["Path"] + "/high.wav"));
    }
}

TEST_F(Install, TheInstalledProgramStartedAsTheLauncherSaysShowsThePicture)
{
    install("/usr");
    auto keys = readDesktopEntry(destdir + "/usr/share/applications/event-loop.desktop");
    Options options;
    options.program = destdir + keys["Exec"];
    options.workingDirectory = destdir + keys["Path"];
    Session session(options);
    ASSERT_EQ(session.waitForWindow(), "");

    // Our picture's four quadrant colours in the top-left 150 x 100, blue
    // beyond, once the first frame is up.
    const auto showsOurPicture = [](const Image& image) -> std::string {
        const bool shown = image.width == 640 && near(image.at(10, 10), {0xe6, 0x39, 0x46}, 30) &&
                           near(image.at(140, 10), {0x2a, 0x9d, 0x8f}, 30) &&
                           near(image.at(10, 90), {0xf4, 0xa2, 0x61}, 30) &&
                           near(image.at(140, 90), {0x6a, 0x4c, 0x93}, 30) &&
                           near(image.at(155, 50), BACKGROUND, 30) &&
                           near(image.at(75, 105), BACKGROUND, 30);
        return shown ? "" : "not the installed picture in the top-left corner";
    };
    EXPECT_EQ(session.waitForImage(showsOurPicture), "");
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.errors().find("event-loop:"), std::string::npos) << session.errors();
}

std::string outputOf(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, n);
        }
        pclose(pipe);
    }
    return output;
}

TEST_F(Install, TheDebianPackageDependsOnTheSdlRuntimeAndCarriesTheLauncher)
{
    const std::string command = "'" CPACK_COMMAND "' -G DEB --config '" + std::string(BUILD_DIR) +
                                "/CPackConfig.cmake' -B '" + destdir + "' > '" + destdir +
                                "/cpack.log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::string package;
    for (const auto& entry : std::filesystem::directory_iterator(destdir)) {
        if (entry.path().extension() == ".deb") {
            package = entry.path();
        }
    }
    ASSERT_FALSE(package.empty()) << "no .deb made";

    const std::string depends = outputOf("dpkg-deb -f '" + package + "' Depends");
    for (const char* runtime : {"libsdl2-2.0-0", "libsdl2-image-2.0-0", "libsdl2-mixer-2.0-0"}) {
        EXPECT_NE(depends.find(runtime), std::string::npos) << depends;
    }
    EXPECT_EQ(outputOf("dpkg-deb -f '" + package + "' Version"), "1.0.0\n");
    EXPECT_NE(outputOf("dpkg-deb -f '" + package + "' Maintainer"), "");

    const std::string launcher =
        outputOf("dpkg-deb --fsys-tarfile '" + package +
                 "' | tar -xO ./usr/share/applications/event-loop.desktop");
    EXPECT_NE(launcher.find("\nExec=/usr/bin/event-loop\n"), std::string::npos) << launcher;
    EXPECT_NE(launcher.find("\nPath=/usr/share/event-loop\n"), std::string::npos) << launcher;
}

}  // namespace
