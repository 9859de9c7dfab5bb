// Starting and ending the program: closing, signals, bad files, no display.
#include <gtest/gtest.h>

#include <csignal>

#include "started.h"

namespace {

int occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class End : public Started {};

TEST_F(End, TheCloseButtonEndsTheProgramWithStatusZero)
{
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(milliseconds(5000)), 0);
    // SDL's disk audio driver announces itself; the program has nothing to say.
    EXPECT_EQ(occurrences(session.errors(), "event-loop:"), 0) << session.errors();
}

TEST(Signals, SigtermAndSigintEndItCleanly)
{
    for (const int number : {SIGTERM, SIGINT}) {
        Session session;
        ASSERT_EQ(session.waitForWindow(), "");
        ASSERT_EQ(session.waitForSprite(0, 0), "");
        session.signal(number);
        EXPECT_EQ(session.waitForExit(milliseconds(5000)), 0) << strsignal(number);
    }
}

TEST(NoDisplay, WithoutADisplayItSaysSoAndExitsWithStatusOne)
{
    Options options;
    options.display = false;
    Session session(options);
    EXPECT_EQ(session.waitForExit(milliseconds(5000)), 1);
    const std::string errors = session.errors();
    EXPECT_NE(errors.find("no display"), std::string::npos) << errors;
}

struct BadFiles {
    const char* name;
    AssetFile picture;
    AssetFile sound;
};

void PrintTo(const BadFiles& c, std::ostream* os)
{
    *os << c.name;
}

const BadFiles BAD_FILES[] = {
    {"both_missing", AssetFile::missing, AssetFile::missing},
    {"sound_missing", AssetFile::good, AssetFile::missing},
    {"picture_missing", AssetFile::missing, AssetFile::good},
    {"both_empty", AssetFile::empty, AssetFile::empty},
    {"both_truncated", AssetFile::truncated, AssetFile::truncated},
    {"picture_and_sound_swapped", AssetFile::swapped, AssetFile::swapped},
    {"folders_in_their_place", AssetFile::folder, AssetFile::folder},
};

class BadFile : public testing::TestWithParam<BadFiles> {};

TEST_P(BadFile, TheWindowStaysUpAnswersKeysAndWarnsOnce)
{
    const BadFiles& c = GetParam();
    const bool picture = c.picture == AssetFile::good;
    const bool sound = c.sound == AssetFile::good;
    Options options;
    options.picture = c.picture;
    options.sound = c.sound;
    Session session(options);
    ASSERT_EQ(session.waitForWindow(), "");
    ASSERT_EQ(session.waitForSprite(picture ? 0 : -1, 0), "");
    session.tap("Right");
    session.tap("Right");
    ASSERT_EQ(session.waitForSprite(picture ? 20 : -1, 0), "");
    pause(milliseconds(400));
    if (sound) {
        session.waitForSound(2);
    }
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(), 0);

    const std::string errors = session.errors();
    EXPECT_EQ(occurrences(errors, "\"fenwix.jpg\""), picture ? 0 : 1) << errors;
    EXPECT_EQ(occurrences(errors, "\"high.wav\""), sound ? 0 : 1) << errors;
    EXPECT_NEAR(session.heard().playings, sound ? 2 : 0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadFile, testing::ValuesIn(BAD_FILES),
                         [](const testing::TestParamInfo<BadFiles>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
