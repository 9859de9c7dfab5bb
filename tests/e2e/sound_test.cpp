// What a user hears: one blip per key-down, overlapping when keys come fast.
#include <gtest/gtest.h>

#include "started.h"

namespace {

// Long enough for a playing to end and reach the audio device.
constexpr milliseconds LET_IT_PLAY{400};

class Sound : public Started {};
class EveryKey : public OnEachDisplay {};

TEST_P(EveryKey, PlaysTheSoundOnceArrowOrNot)
{
    // The pause after each key lets its blip end before the next begins, which is what makes the
    // counts of 4 separate and 1 at once below hold.
    for (const char* key : {"Right", "a", "space", "Shift_L"}) {
        session.tap(key);
        pause(LET_IT_PLAY);
    }
    // Of the four keys only Right moves the sprite, by 10 pixels; the other three must leave it
    // there.
    EXPECT_EQ(session.waitForSprite(10, 0), "");
    session.waitForSound(4);
    session.closeWindow();
    // Fatal on failure, because what was captured is read next and is complete only once the
    // program has ended.
    ASSERT_EQ(session.waitForExit(), 0) << session.errors();
    const Heard heard = session.heard();
    // Playings are measured as a fraction, so 0.05 allows a twentieth of one blip to be missing or
    // extra over all four.
    EXPECT_NEAR(heard.playings, 4, 0.05);
    EXPECT_EQ(heard.separate, 4);
    EXPECT_EQ(heard.peak, 1);
}

INSTANTIATE_TEST_SUITE_P(Displays, EveryKey, testing::Values(DisplayKind::x11), displayName);
INSTANTIATE_TEST_SUITE_P(Wayland, EveryKey, testing::Values(DisplayKind::wayland), displayName);

TEST_F(Sound, KeyDownsMillisecondsApartOverlapInsteadOfRestarting)
{
    session.tap("a");
    // Far shorter than a blip, so the second begins while the first still sounds. If it restarted
    // the sound instead, the total would fall short of 2.
    pause(milliseconds(5));
    session.tap("b");
    pause(LET_IT_PLAY);
    session.waitForSound(2);
    session.closeWindow();
    ASSERT_EQ(session.waitForExit(), 0) << session.errors();
    const Heard heard = session.heard();
    EXPECT_NEAR(heard.playings, 2, 0.05) << "each playing should be heard to its end";
    EXPECT_EQ(heard.peak, 2) << "both playings should be heard at once";
    // Two blips that overlap form one unbroken stretch of sound.
    EXPECT_EQ(heard.separate, 1);
}

TEST(OurSound, AHeldKeyNeverClips)
{
    Options options;
    options.workingDirectory = EVENT_LOOP_ASSETS_DIR;
    Session session(options);
    ASSERT_EQ(session.waitForWindow(), "");
    session.hold("Right", milliseconds(2000));
    pause(LET_IT_PLAY);
    session.closeWindow();
    ASSERT_EQ(session.waitForExit(), 0) << session.errors();
    const Heard heard = session.heard();
    // Keeps a silent run from passing, since silence has no clipped samples either.
    EXPECT_GT(heard.separate, 0) << "the blip should be heard";
    EXPECT_EQ(heard.clipped, 0);
}

}  // namespace
