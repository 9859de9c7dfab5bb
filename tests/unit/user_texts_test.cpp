// The texts a user reads (the README, the manual page, the Windows zip's
// README.txt, and the table of limits) state the limits the program keeps:
// each figure they give is made here from the constant it names, and a
// figure of the same unit that no constant has is a stale one.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "asset_file.h"
#include "bytes.h"
#include "named_cases.h"
#include "picture_loader.h"
#include "sound_loader.h"
#include "wav_maker.h"

namespace {

using namedCases::operator<<;

std::string textOf(const std::string& file)
{
    const Bytes bytes = readBytes(std::string(EVENT_LOOP_SOURCE_DIR) + "/" + file);
    return {bytes.begin(), bytes.end()};
}

// "8,388,608".
std::string withCommas(Sint64 value)
{
    std::string digits = std::to_string(value);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<size_t>(at), ",");
    }
    return digits;
}

// The longest a sound of 96 kHz stereo may be, as the program says it of
// one that is longer (45 s of 8-bit samples).
std::string longestAt96KhzStereo()
{
    Bytes wav = simpleWav({1, 2, 96000, 8, 0, {}}, 96000 * 2 * 45);
    const std::string sentence = checkSound(wav);
    const std::string before = "longer than the ";
    const size_t at = sentence.find(before);
    if (at == std::string::npos) {
        ADD_FAILURE() << "45 s of 96 kHz stereo: " << sentence;
        return "";
    }
    const size_t from = at + before.size();
    return sentence.substr(from, sentence.find(" s ", from) + 2 - from);
}

struct UserText {
    const char* name;
    std::string file;
    std::vector<std::string> says;  // each made from the constants
};

std::vector<UserText> userTexts()
{
    const std::string pictureBytes = describeBytes(MAX_PICTURE_FILE_BYTES);
    const std::string decodeBytes = describeBytes(MAX_PICTURE_DECODE_BYTES);
    const std::string scans = std::to_string(MAX_PICTURE_SCANS) + " scans";
    const std::string deadline = describeSeconds(LOADING_SECONDS);
    const std::string soundBytes = describeBytes(MAX_SOUND_FILE_BYTES);
    const std::string soundSeconds = describeSeconds(MAX_SOUND_SECONDS);
    const std::string samples = withCommas(MAX_SOUND_SAMPLES) + " samples in all its channels";
    const std::string stereo96 = "at 96 kHz in stereo, ";
    const std::string unreached = std::to_string(PICTURE_UNREACHED);
    const std::string grey = unreached + ", " + unreached + ", " + unreached;
    return {
        {"windows_readme",
         "packaging/windows/README.txt",
         {"at most " + pictureBytes + ";", "at most " + decodeBytes + " to decode",
          "at most " + scans, "decoded for at most " + deadline, "at most " + soundBytes + ";",
          "at most " + soundSeconds + " long", "at most " + samples,
          "(" + stereo96 + "at most " + longestAt96KhzStereo() + ")"}},
        {"manual_page",
         "packaging/event-loop.6",
         {"larger than " + pictureBytes, "more than " + decodeBytes, "more than " + scans,
          "decoded for at most " + deadline, "larger than " + soundBytes,
          "more than " + soundSeconds, "more than " + samples,
          "(" + stereo96 + "more than " + longestAt96KhzStereo() + ")"}},
        {"readme", "README.md", {"longer than " + deadline + "\n  to decode"}},
        {"limits",
         "docs/limits.md",
         {"refused when larger than " + pictureBytes, "more than " + decodeBytes,
          "refused at the start of its " + std::to_string(MAX_PICTURE_SCANS + 1),
          "decoded for at most " + deadline, "refused when larger than " + soundBytes,
          "more than " + soundSeconds, "longer than " + deadline + " to decode",
          std::to_string(PICTURE_READ_BYTES >> 10) + " KiB it reads", "grey (" + grey + ")",
          "2 × 8,388,608) = " + withCommas(MOST_CONVERTED_BYTES) + " (SDL"}},
    };
}

class UserTexts : public testing::TestWithParam<UserText> {};

TEST_P(UserTexts, StateTheLimitsThatTheProgramKeeps)
{
    const UserText& t = GetParam();
    const std::string text = textOf(t.file);
    ASSERT_FALSE(text.empty()) << t.file << " is not there";
    for (const std::string& says : t.says) {
        EXPECT_NE(text.find(says), std::string::npos) << t.file << " does not say: " << says;
    }
    // Every size in MiB and every time in seconds is one of the limits'.
    const std::set<std::string> sizes = {describeBytes(MAX_PICTURE_FILE_BYTES),
                                         describeBytes(MAX_PICTURE_DECODE_BYTES),
                                         describeBytes(MAX_SOUND_FILE_BYTES)};
    const std::set<std::string> times = {describeSeconds(LOADING_SECONDS),
                                         describeSeconds(MAX_SOUND_SECONDS),
                                         longestAt96KhzStereo()};
    const std::regex size(R"(\b\d+(\.\d+)? MiB\b)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), size);
         it != std::sregex_iterator(); ++it) {
        EXPECT_EQ(sizes.count(it->str()), 1U) << t.file << " gives " << it->str();
    }
    if (t.file != "docs/limits.md") {  // which gives measured times too, with their commands
        const std::regex time(R"(\b(\d+(\.\d+)?)\s+(s|seconds?)\b)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), time);
             it != std::sregex_iterator(); ++it) {
            EXPECT_EQ(times.count((*it)[1].str() + " s"), 1U) << t.file << " gives " << it->str();
        }
    }
    EXPECT_EQ(text.find("estimate"), std::string::npos)
        << t.file << " speaks of an estimate: the program keeps a deadline";
}

INSTANTIATE_TEST_SUITE_P(Files, UserTexts, testing::ValuesIn(userTexts()), CaseName());

}  // namespace
