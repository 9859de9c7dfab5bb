// Starting and ending the program: closing, signals, bad files, no display.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "messages.h"
#include "named_cases.h"
#include "picture_loader.h"
#include "sound_loader.h"
#include "started.h"

namespace {

using namedCases::operator<<;

class End : public OnEachDisplay {};

TEST_P(End, TheCloseButtonEndsTheProgramWithStatusZero)
{
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(milliseconds(5000)), 0) << session.errors();
    // SDL's disk audio driver announces itself; the program has nothing to say.
    EXPECT_EQ(occurrences(session.errors(), "event-loop:"), 0) << session.errors();
}

INSTANTIATE_TEST_SUITE_P(Displays, End, testing::Values(DisplayKind::x11), displayName);
INSTANTIATE_TEST_SUITE_P(Wayland, End, testing::Values(DisplayKind::wayland), displayName);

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

// A program with something to say (its picture is missing) whose stderr
// is closed, a pipe nobody reads any more, or a pipe already full, still
// shows its window, answers the close button and ends with status 0.
TEST(Stderr, ClosedFullOrWithItsReaderGoneItStillRuns)
{
    if (defaultLauncher() == "wine") {
        GTEST_SKIP() << "Wine's own loader, not the program, meets the closed stream";
    }
    const std::pair<Stderr, const char*> cases[] = {
        {Stderr::closed, "closed"},
        {Stderr::gonePipe, "a pipe whose reader is gone"},
        {Stderr::fullPipe, "a full pipe"}};
    for (const auto& [stderrTo, name] : cases) {
        SCOPED_TRACE(name);
        Options options;
        options.picture = AssetFile::missing;
        options.stderrTo = stderrTo;
        // SDL's disk audio driver announces itself on stderr, with a write
        // that waits on a full pipe as any library's would; ours never waits.
        options.environment = {"SDL_AUDIODRIVER=dummy"};
        Session session(options);
        ASSERT_EQ(session.waitForWindow(), "");
        ASSERT_EQ(session.waitForSprite(-1, 0), "");
        session.closeWindow();
        EXPECT_EQ(session.waitForExit(session.closingTime()), 0);
    }
}

// The start of a sentence, up to the words that follow `end` in it.
std::string upTo(const std::string& sentence, const char* end)
{
    return sentence.substr(0, sentence.find(end) + SDL_strlen(end));
}

// What follows the DISPLAY's name.
std::string afterTheDisplay(const std::string& words)
{
    return words.substr(words.find("\" ") + 2);
}

// What the program says for each kind of trouble: the environment it is
// started with, and words its stderr must hold (or must not).
struct Trouble {
    const char* name;
    DisplayKind display;
    AssetFile sound;
    std::vector<std::string> environment;
    int status;
    std::vector<std::string> said;
    std::string notSaid;
    bool authorization = false;  // an X server that asks for its cookie
};

const Trouble TROUBLES[] = {
    {"sound_missing",
     DisplayKind::x11,
     AssetFile::missing,
     {},
     0,
     {},  // and the line for a missing file, which names the folder
     "NULL"},
    {"no_audio_device",
     DisplayKind::x11,
     AssetFile::good,
     {"SDL_AUDIODRIVER=no-such-driver"},
     0,
     {noAudioLine("") + " ("},
     "high.wav"},
};

// Where the program reaches no display it may use, which Wine itself
// needs first.
const Trouble NO_REACHABLE_DISPLAY[] = {
    {"display_unreachable",
     DisplayKind::none,
     AssetFile::good,
     {"DISPLAY=:6543"},
     1,
     {noDisplayLine(describeMissingDisplay(":6543", nullptr))},
     "is DISPLAY set?"},
    // A server that answers, and turns the program away.
    {"x_server_refuses_without_its_cookie",
     DisplayKind::x11,
     AssetFile::good,
     {"XAUTHORITY=/nonexistent/xauthority"},
     1,
     {upTo(noDisplayLine(""), "("),
      afterTheDisplay(describeMissingDisplay(":0", nullptr, true, "/nonexistent/xauthority"))},
     "no X server answers",
     true},
    {"display_unset",
     DisplayKind::none,
     AssetFile::good,
     {},
     1,
     {noDisplayLine(describeMissingDisplay(nullptr, nullptr))},
     "answers"},
};

const Trouble WAYLAND_TROUBLES[] = {
    // SDL leaves no window surface and no reason here.
    {"wayland_without_framebuffer_acceleration",
     DisplayKind::wayland,
     AssetFile::good,
     {"SDL_FRAMEBUFFER_ACCELERATION=0"},
     1,
     {noSurfaceLine("") + "\n"},
     "window: \n"},
};

class Messages : public testing::TestWithParam<Trouble> {};

TEST_P(Messages, NameTheRealCauseOnOneLine)
{
    const Trouble& c = GetParam();
    Options options;
    options.display = c.display;
    options.sound = c.sound;
    options.environment = c.environment;
    options.authorization = c.authorization;
    Session session(options);
    if (c.status == 0) {
        ASSERT_EQ(session.waitForWindow(), "");
        ASSERT_EQ(session.waitForSprite(0, 0), "");
        session.closeWindow();
    }
    EXPECT_EQ(session.waitForExit(milliseconds(5000)), c.status);
    const std::string errors = session.errors();
    EXPECT_EQ(occurrences(errors, "event-loop:"), 1) << errors;
    std::vector<std::string> said = c.said;
    if (c.sound == AssetFile::missing) {
        said.push_back(session.lineAbout(Asset::sound, {"", "", true}));
    }
    for (const std::string& words : said) {
        EXPECT_NE(errors.find(words), std::string::npos) << words << " in: " << errors;
    }
    EXPECT_EQ(errors.find(c.notSaid), std::string::npos) << errors;
    // A library's reason that ends in a full stop is joined to our words
    // without it (Windows' "Element not found.").
    EXPECT_EQ(errors.find(".;"), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(Cases, Messages, testing::ValuesIn(TROUBLES), CaseName());
INSTANTIATE_TEST_SUITE_P(NoReachableDisplay, Messages, testing::ValuesIn(NO_REACHABLE_DISPLAY),
                         CaseName());
INSTANTIATE_TEST_SUITE_P(Wayland, Messages, testing::ValuesIn(WAYLAND_TROUBLES), CaseName());

// The program with its reads of the assets made by the read shim, and
// the shim's own settings.
Options withTheReadShim(const std::vector<std::string>& settings = {})
{
    Options options;
    // The sanitizers' runtime does not come first then, which they allow.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.environment = {
        "LD_PRELOAD=" EVENT_LOOP_EIO_SHIM,
        "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"};
    options.environment.insert(options.environment.end(), settings.begin(), settings.end());
    return options;
}

// A picture whose reads fail (a failing disk, a network folder gone) is
// named in the system's words, not taken for an empty or broken file.
TEST(ReadErrors, APictureThatCannotBeReadIsNamedInTheSystemsWords)
{
    if (defaultLauncher() == "wine") {
        GTEST_SKIP()
            << "the failing reads are made in the program's C library, which Wine's is not";
    }
    Session session(withTheReadShim());
    ASSERT_EQ(session.waitForWindow(), "");
    ASSERT_EQ(session.waitForSprite(-1, 0, milliseconds(1500)), "");
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(session.closingTime()), 0);
    const std::string errors = session.errors();
    EXPECT_EQ(occurrences(errors, "event-loop:"), 1) << errors;
    EXPECT_NE(errors.find(session.lineAbout(Asset::picture, {cannotBeRead(), std::strerror(EIO)})),
              std::string::npos)
        << errors;
}

// A read interrupted by a signal (EINTR) is made again: every other read
// of both files is, and both load as ever.
TEST(ReadErrors, InterruptedReadsAreMadeAgain)
{
    if (defaultLauncher() == "wine") {
        GTEST_SKIP()
            << "the interrupted reads are made in the program's C library, which Wine's is not";
    }
    Session session(withTheReadShim({"EVENT_LOOP_SHIM_EINTR=1"}));
    ASSERT_EQ(session.waitForWindow(), "");
    ASSERT_EQ(session.waitForSprite(0, 0, milliseconds(1500)), "");
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(session.closingTime()), 0);
    EXPECT_EQ(occurrences(session.errors(), "event-loop:"), 0) << session.errors();
}

// Reads that the system holds (a slow network folder) count against the
// time start-up gives both files, the sound's as the picture's: the first
// frame comes by that time and the one read under way then, here 1 s and
// 0.4 s, with room for a busy machine, however many reads were to come
// (the sound's alone, 4 KiB at a time, would take over 4 s). Each file not
// loaded in time says so.
TEST(ReadErrors, SlowReadsHoldTheFirstFrameNoLongerThanTheDeadline)
{
    if (defaultLauncher() == "wine") {
        GTEST_SKIP() << "the slow reads are made in the program's C library, which Wine's is not";
    }
    Session session(withTheReadShim({"EVENT_LOOP_SHIM_SLOW=0.4"}));
    ASSERT_EQ(session.waitForWindow(), "");
    ASSERT_EQ(session.waitForSprite(-1, 0, milliseconds(2400)), "")
        << "the window blue within 1 s and a read of 0.4 s of its mapping, and 1 s to spare";
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(session.closingTime()), 0);
    const std::string errors = session.errors();
    EXPECT_NE(
        errors.find(session.lineAbout(Asset::sound, {tookTooLongToRead(LOADING_SECONDS), ""})),
        std::string::npos)
        << errors;
    EXPECT_NE(
        errors.find(session.lineAbout(Asset::picture, {tookTooLongToStart(LOADING_SECONDS), ""})),
        std::string::npos)
        << errors;
}

struct BadFiles {
    const char* name;
    AssetFile picture;
    AssetFile sound;
    // Whether they still load: some files are odd but hold what they should.
    bool pictureShows = false;
    bool soundPlays = false;
    // How the reason in the line about each begins, when there is one (one
    // of the program's own sentences, or its start), or MISSING.
    std::string pictureSays = {};
    std::string soundSays = {};
};

// The file is not there: the line names the folder and says what to do.
const std::string MISSING = "{missing}";

const BadFiles BAD_FILES[] = {
    {"both_missing", AssetFile::missing, AssetFile::missing, false, false, MISSING, MISSING},
    {"sound_missing", AssetFile::good, AssetFile::missing, true, false, "", MISSING},
    {"picture_missing", AssetFile::missing, AssetFile::good, false, true, MISSING},
    {"both_empty", AssetFile::empty, AssetFile::empty, false, false, isEmpty(), isEmpty()},
    {"both_truncated", AssetFile::truncated, AssetFile::truncated, false, false,
     endsBeforeItsHeader(), undecodableSound()},
    {"picture_and_sound_swapped", AssetFile::swapped, AssetFile::swapped, false, false, notAJpeg(),
     notAWav()},
    {"folders_in_their_place", AssetFile::folder, AssetFile::folder, false, false,
     aFolderInItsPlace(), aFolderInItsPlace()},
    {"picture_claims_65000_squared", AssetFile::sizeBomb, AssetFile::good, false, true,
     upTo(tooLargeToDecode(65000, 65000, 0, 0), "which would take ")},
    {"png_claiming_65000_squared_as_the_picture", AssetFile::pngSizeBomb, AssetFile::good, false,
     true, notAJpeg()},
    {"named_pipes_in_their_place", AssetFile::fifo, AssetFile::fifo, false, false, notAFile(),
     notAFile()},
    {"links_to_dev_zero", AssetFile::devZero, AssetFile::devZero, false, false, notAFile(),
     notAFile()},
    {"a_video_after_the_pictures_end", AssetFile::trailingData, AssetFile::good, true, true},
    {"a_frame_behind_stray_bytes", AssetFile::hiddenFrame, AssetFile::good, false, true,
     upTo(tooLargeToDecode(26000, 26000, 0, 0), "pixels")},
    {"a_sparse_3_gib_picture", AssetFile::sparse3GiB, AssetFile::good, false, true,
     largerThanTheLimit(Sint64{3} << 30, MAX_PICTURE_FILE_BYTES)},
    // Beyond any 32-bit size, by just over 4 GiB.
    {"a_sparse_picture_of_4_gib_and_100_kib", AssetFile::sparse4GiB, AssetFile::good, false, true,
     largerThanTheLimit((Sint64{4} << 30) + (100 << 10), MAX_PICTURE_FILE_BYTES)},
    {"a_sound_claiming_4_gib", AssetFile::good, AssetFile::claimsTooMuch, true, true},
    {"a_sound_with_0_bits_per_sample", AssetFile::good, AssetFile::noBits, true, false, "",
     invalidSoundHeader(2, 44100, 0)},
    {"a_sound_with_two_formats", AssetFile::good, AssetFile::twoFormats, true, false, "",
     upTo(playsTooLong(1, MAX_SOUND_SECONDS), "it would play for ")},
    // A minute of IMA ADPCM in 2048-byte blocks.
    {"a_minute_of_adpcm_at_559240_hz", AssetFile::good, AssetFile::highRateAdpcm, true, false, "",
     tooMuchToConvert(59.9, 559240, 1, 15.0)},
    // Each block a frame (IMA) or two (MS) from its header alone.
    {"ima_adpcm_of_header_only_blocks", AssetFile::good, AssetFile::headerOnlyImaAdpcm, true, false,
     "", playsTooLong(6087.0, MAX_SOUND_SECONDS)},
    {"ms_adpcm_of_header_only_blocks", AssetFile::good, AssetFile::headerOnlyMsAdpcm, true, false,
     "", playsTooLong(12174.0, MAX_SOUND_SECONDS)},
    {"extensible_ima_adpcm_of_header_only_blocks", AssetFile::good,
     AssetFile::headerOnlyExtensibleImaAdpcm, true, false, "",
     playsTooLong(6087.0, MAX_SOUND_SECONDS)},
    {"24_bit_pcm_in_blocks_of_a_byte", AssetFile::good, AssetFile::wide24BitPcm, true, false, "",
     tooMuchToConvert(21.0, 100000, 8, 10.4)},
};

class BadFile : public testing::TestWithParam<BadFiles> {};

// No file, whatever it holds, may hold up the first frame, make the
// program grow or take the close button from the user; each that does not
// load, or loads only in part, gets one line that says why.
TEST_P(BadFile, TheWindowStaysUpAnswersKeysAndWarnsOnce)
{
    const BadFiles& c = GetParam();
    const bool picture = c.pictureShows;
    const bool sound = c.soundPlays;
    Options options;
    options.picture = c.picture;
    options.sound = c.sound;
    Session session(options);
    ASSERT_EQ(session.waitForWindow(), "");
    ASSERT_EQ(session.waitForSprite(picture ? 0 : -1, 0, milliseconds(1500)), "")
        << "within 1.5 s of the window being mapped";
    session.tap("Right");
    session.tap("Right");
    ASSERT_EQ(session.waitForSprite(picture ? 20 : -1, 0), "");
    pause(milliseconds(400));
    if (sound) {
        session.waitForSound(2);
    }
    EXPECT_LT(session.peakMemoryKb(), 300 * 1024);
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(session.closingTime()), 0);

    const std::string errors = session.errors();
    EXPECT_EQ(occurrences(errors, "\"fenwix.jpg\""), c.pictureSays.empty() ? 0 : 1) << errors;
    EXPECT_EQ(occurrences(errors, "\"high.wav\""), c.soundSays.empty() ? 0 : 1) << errors;
    for (const auto& [asset, says] :
         {std::pair{Asset::picture, c.pictureSays}, std::pair{Asset::sound, c.soundSays}}) {
        if (says.empty()) {
            continue;
        }
        // The line as far as its reason goes, or a missing file's whole.
        const std::string line = says == MISSING ? session.lineAbout(asset, {"", "", true})
                                                 : session.lineAbout(asset, {says, ""});
        EXPECT_NE(errors.find(line), std::string::npos) << "not said: " << line << "\n" << errors;
    }
    EXPECT_NEAR(session.heard().playings, sound ? 2 : 0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadFile, testing::ValuesIn(BAD_FILES), CaseName());

// SDL's WAV loader reads settings from the environment that would widen
// what it decodes beyond what the check counted: here, two minutes of
// samples past a RIFF chunk of 4 bytes, which SDL reads only when told to
// ignore the RIFF length. The program keeps SDL to its defaults.
TEST(SdlSettings, TheEnvironmentCannotWidenWhatTheSoundCheckCounted)
{
    Options options;
    options.sound = AssetFile::beyondItsRiffLength;
    options.environment = {"SDL_WAVE_RIFF_CHUNK_SIZE=ignore", "SDL_WAVE_TRUNCATION=dropframe",
                           "SDL_WAVE_FACT_CHUNK=truncate", "SDL_WAVE_CHUNK_LIMIT=100000"};
    Session session(options);
    ASSERT_EQ(session.waitForWindow(), "");
    ASSERT_EQ(session.waitForSprite(0, 0, milliseconds(1500)), "")
        << "within 1.5 s of the window being mapped";
    session.tap("Right");
    ASSERT_EQ(session.waitForSprite(10, 0), "");
    pause(milliseconds(400));
    EXPECT_LT(session.peakMemoryKb(), 300 * 1024);
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(session.closingTime()), 0);
    const std::string errors = session.errors();
    EXPECT_EQ(occurrences(errors, "\"high.wav\""), 1) << errors;
    const std::string line = session.lineAbout(Asset::sound, {undecodableSound(), ""});
    EXPECT_NE(errors.find(line), std::string::npos) << "not said: " << line << "\n" << errors;
    EXPECT_EQ(session.heard().playings, 0);
}

}  // namespace
