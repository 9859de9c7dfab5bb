// What the program says is said in a user's words: the sentence first,
// what to do where there is something to do, and a library's or the
// system's words only after it, in brackets.
#include <gtest/gtest.h>

#include <string>

#include "messages.h"

namespace {

TEST(AssetLine, AMissingFileNamesTheFolderAndSaysWhatToDoOnEachSystem)
{
    // The true marks the file as missing. With it the line ends in advice after a semicolon; the
    // troubles in the next test leave it out and get none.
    const AssetTrouble missing{Asset::picture, {notInFolder("/home/ann"), "", true}};
    EXPECT_EQ(assetLine(missing, System::posix),
              "event-loop: cannot load \"fenwix.jpg\" (the window stays blue): it is not in "
              "/home/ann; start it in the folder that holds its picture and sound");
    // The system is an argument, so the wording for both can be checked on whichever one runs the
    // tests.
    const AssetTrouble onWindows{Asset::sound, {notInFolder("C:\\Users\\Ann"), "", true}};
    EXPECT_EQ(
        assetLine(onWindows, System::windows),
        "event-loop: cannot load \"high.wav\" (keys stay silent): it is not in C:\\Users\\Ann; "
        "unpack the whole zip and start event-loop.exe from the folder it makes");
}

// "Element not found." is Windows' own, and reads as such after ours.
TEST(AssetLine, ALibrarysWordsFollowTheSentenceInBracketsWithoutTheirFullStop)
{
    // The lines are built inside the table because assetLine and noAudioLine take different
    // arguments; the loop then only compares strings.
    const struct {
        std::string line;
        std::string expected;
    } cases[] = {
        {assetLine({Asset::sound, {heldByAnotherProgram(), "The file is in use."}},
                   System::windows),
         "event-loop: cannot load \"high.wav\" (keys stay silent): another program holds it (The "
         "file is in use)"},
        {assetLine({Asset::picture, {aFolderInItsPlace(), ""}}, System::posix),
         "event-loop: cannot load \"fenwix.jpg\" (the window stays blue): it is a folder, not a "
         "file"},
        {noAudioLine("WASAPI can't find requested audio endpoint: Element not found."),
         "event-loop: no audio device could be opened, so keys stay silent (WASAPI can't find "
         "requested audio endpoint: Element not found)"},
        {noAudioLine(""), "event-loop: no audio device could be opened, so keys stay silent"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.line, c.expected);
    }
}

TEST(BoxText, SaysWhatIsWrongWhereWhatFollowsAndWhatToDo)
{
    // With no troubles and no further lines the text is empty.
    EXPECT_EQ(boxText({}, "C:\\Games", "", {}), "");
    // The picture has a reason, so the box says it cannot be used and why; the sound has only the
    // missing mark, so the box says it cannot be found.
    const std::vector<AssetTrouble> troubles = {
        {Asset::picture, {notAJpeg(), ""}},
        {Asset::sound, {"", "", true}},
    };
    // Each trouble gets its own paragraph in the order given, but the advice and the consequences
    // are stated once for both, with "them". The extra line about the slow picture comes last.
    EXPECT_EQ(boxText(troubles, "C:\\Games", "", {pictureCutLine(1.0)}),
              "Event Loop cannot use its picture (fenwix.jpg) in C:\\Games: it is not a JPEG "
              "picture.\n\n"
              "Event Loop cannot find its sound (high.wav) in C:\\Games.\n\n"
              "Unpack the whole zip and start event-loop.exe from the folder it makes.\n\n"
              "Without them, the window stays blue, and keys stay silent. Press OK to start it "
              "anyway.\n\n"
              "\"fenwix.jpg\" took longer than 1 s to decode; it is shown as far as it got");
    // A third argument that is not empty names a folder that has the files, and pointing there
    // replaces the advice to unpack the zip. With a single trouble the consequence is worded with
    // "it" and mentions only the silent keys.
    EXPECT_EQ(boxText({troubles[1]}, "C:\\Games", "D:\\Event Loop", {}),
              "Event Loop cannot find its sound (high.wav) in C:\\Games.\n\n"
              "They are in D:\\Event Loop: start event-loop.exe there.\n\n"
              "Without it, keys stay silent. Press OK to start it anyway.");
}

}  // namespace
