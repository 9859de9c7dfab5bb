#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "asset_file.h"
#include "picture_loader.h"
#include "problems.h"
#include "temp_folder.h"

namespace {

class OpenAssetFile : public testing::Test {
protected:
    std::string path(const char* name) const { return folder.file(name); }
    void write(const char* name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    static std::string readAll(PlatformFile& file)
    {
        std::vector<Uint8> bytes;
        EXPECT_EQ(readWhole(file, bytes, deadlineFromNow(100.0)), Problem{});
        return {bytes.begin(), bytes.end()};
    }

    TempFolder folder;
};

// Nothing in a file's place may block the opening or be read as a file.
TEST_F(OpenAssetFile, RefusesAtOnceWhatIsNoRegularFileOfBoundedSize)
{
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("/dev/zero", path("zero").c_str()), 0);
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path("socket").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    // Sparse: large, taking no room; 3 GiB needs 64-bit sizes.
    for (const auto& [name, size] :
         {std::pair{"big", Sint64{64 << 20} + 1}, std::pair{"limit", Sint64{64 << 20}},
          std::pair{"huge", Sint64{3} << 30}}) {
        std::ofstream(path(name)).put('x');
        std::filesystem::resize_file(path(name), static_cast<std::uintmax_t>(size));
    }
    write("empty", "");
    const struct {
        const char* name = nullptr;
        Problem problem;
    } cases[] = {
        {"pipe", {notAFile(), ""}},
        {"folder", {aFolderInItsPlace(), ""}},
        {"zero", {notAFile(), ""}},
        {"socket", {notAFile(), ""}},
        {"empty", {isEmpty(), ""}},
        {"missing", {notInFolder(std::filesystem::current_path()), "", true}},
        {"limit", {}},
        {"big", {largerThanTheLimit(67108865, Sint64{64} << 20), ""}},
        {"huge", {largerThanTheLimit(Sint64{3} << 30, Sint64{64} << 20), ""}},
    };
    for (const auto& c : cases) {
        PlatformFile file;
        EXPECT_EQ(openAssetFile(path(c.name).c_str(), Sint64{64} << 20, file), c.problem) << c.name;
        EXPECT_EQ(file.fd >= 0, !c.problem) << c.name;
    }
    close(listening);
}

TEST_F(OpenAssetFile, ALinkToARegularFileOpens)
{
    write("target", "content");
    ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
    PlatformFile file;
    ASSERT_EQ(openAssetFile(path("link").c_str(), 100, file), Problem{});
    EXPECT_EQ(readAll(file), "content");
}

// What was checked is what is read: a file that grows, or is replaced by
// name, after it was opened changes nothing.
TEST_F(OpenAssetFile, ReadsEndAtTheSizeTheFileHadWhenOpened)
{
    write("asset", "0123456789");
    PlatformFile file;
    ASSERT_EQ(openAssetFile(path("asset").c_str(), 100, file), Problem{});
    std::ofstream(path("asset"), std::ios::app) << std::string(1000, 'x');
    write("other", "something else");
    std::filesystem::rename(path("other"), path("asset"));
    EXPECT_EQ(file.size, 10);
    EXPECT_EQ(readAll(file), "0123456789");
}

// A file that shrinks after it was opened ends where it now ends: neither
// the whole read nor the picture's waits for the bytes that went.
TEST_F(OpenAssetFile, AFileThatShrinksEndsWhereItNowEnds)
{
    write("asset", "\xFF\xD8" + std::string(200000, 'x'));
    PlatformFile file;
    ASSERT_EQ(openAssetFile(path("asset").c_str(), 1 << 20, file), Problem{});
    std::filesystem::resize_file(path("asset"), 10);
    EXPECT_EXIT(
        {
            alarm(10);  // ends a read that would wait forever, and so the test
            std::vector<Uint8> bytes;
            const bool tenBytes =
                !readWhole(file, bytes, deadlineFromNow(100.0)) && bytes.size() == 10;
            const DecodedPicture picture = decodePicture(file);
            std::exit(tenBytes && picture.surface == nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The sound's reads count against the time start-up gives both files:
// once it is up, no read is begun, and the sound is refused for it.
TEST_F(OpenAssetFile, NoReadIsBegunOnceTheTimeIsUp)
{
    write("asset", std::string(1000, 'x'));
    for (const int upAt : {1, 0}) {
        PlatformFile file;
        ASSERT_EQ(openAssetFile(path("asset").c_str(), 1 << 20, file), Problem{});
        auto reads = std::make_shared<int>(0);
        const DecodeBudget budget{
            2.5, [=](DecodeStep step) { return step == DecodeStep::read && ++*reads == upAt; }};
        std::vector<Uint8> bytes;
        const Problem problem = readWhole(file, bytes, budget);
        if (upAt == 1) {
            EXPECT_EQ(problem, (Problem{tookTooLongToRead(2.5), ""}));
        } else {
            EXPECT_EQ(problem, Problem{});
            EXPECT_EQ(bytes.size(), 1000U);
        }
        closeFile(file);
    }
}

TEST_F(OpenAssetFile, AFileUnderAnotherProgramsLeaseFailsAtOnce)
{
    write("leased", "content");
    const int holder = open(path("leased").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // The lease holder is told of every breaker by SIGIO, which would end us.
    const auto previous = std::signal(SIGIO, SIG_IGN);
    ASSERT_EQ(fcntl(holder, F_SETLEASE, F_WRLCK), 0) << std::strerror(errno);
    PlatformFile file;
    const Problem problem = openAssetFile(path("leased").c_str(), 100, file);
    fcntl(holder, F_SETLEASE, F_UNLCK);
    close(holder);
    std::signal(SIGIO, previous);
    EXPECT_EQ(problem, (Problem{heldByAnotherProgram(), std::strerror(EWOULDBLOCK)}));
}

// A read that fails is named in the system's words, not taken for the end
// of the file (a folder opens, and its reads fail).
TEST_F(OpenAssetFile, AReadThatFailsSaysWhy)
{
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    PlatformFile file;
    ASSERT_EQ(openForReading(path("folder").c_str(), file), "");
    file.size = 4096;
    std::vector<Uint8> bytes;
    const Problem isAFolder{cannotBeRead(), std::strerror(EISDIR)};
    EXPECT_EQ(readWhole(file, bytes, deadlineFromNow(100.0)), isAFolder);
    EXPECT_EQ(decodePicture(file).problem, isAFolder);
}

}  // namespace
