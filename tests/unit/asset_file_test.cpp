#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/asset_file.h"

namespace {

class OpenAssetFile : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/event-loop-open-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string path(const char* name) const { return folder + "/" + name; }
    void write(const char* name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    static std::string readAll(SDL_RWops* file)
    {
        std::string bytes(static_cast<size_t>(SDL_RWsize(file)) + 16, '\0');
        bytes.resize(SDL_RWread(file, bytes.data(), 1, bytes.size()));
        return bytes;
    }

    std::string folder;
};

// Nothing in a file's place may block the opening or be read as a file.
TEST_F(OpenAssetFile, RefusesAtOnceWhatIsNoRegularFileOfBoundedSize)
{
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("/dev/zero", path("zero").c_str()), 0);
    // Sparse: large, taking no room; 3 GiB needs 64-bit sizes.
    for (const auto& [name, size] :
         {std::pair{"big", Sint64{64 << 20} + 1}, std::pair{"huge", Sint64{3} << 30}}) {
        std::ofstream(path(name)).put('x');
        std::filesystem::resize_file(path(name), static_cast<std::uintmax_t>(size));
    }
    const struct {
        const char* name;
        std::string problem;
    } cases[] = {
        {"pipe", "not a regular file"},
        {"folder", "not a regular file"},
        {"zero", "not a regular file"},
        {"missing", "No such file or directory"},
        {"big", "it is larger than the limit of 64 MiB (it has 67108865 bytes)"},
        {"huge", "it is larger than the limit of 64 MiB (it has 3221225472 bytes)"},
    };
    for (const auto& c : cases) {
        const OpenedFile opened = openAssetFile(path(c.name).c_str(), Sint64{64} << 20);
        EXPECT_EQ(opened.file, nullptr) << c.name;
        EXPECT_EQ(opened.problem, c.problem) << c.name;
    }
}

TEST_F(OpenAssetFile, ALinkToARegularFileOpens)
{
    write("target", "content");
    ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
    const OpenedFile opened = openAssetFile(path("link").c_str(), 100);
    ASSERT_NE(opened.file, nullptr) << opened.problem;
    EXPECT_EQ(readAll(opened.file.get()), "content");
}

// What was checked is what is read: a file that grows, or is replaced by
// name, after it was opened changes nothing.
TEST_F(OpenAssetFile, ReadsEndAtTheSizeTheFileHadWhenOpened)
{
    write("asset", "0123456789");
    const OpenedFile opened = openAssetFile(path("asset").c_str(), 100);
    ASSERT_NE(opened.file, nullptr) << opened.problem;
    std::ofstream(path("asset"), std::ios::app) << std::string(1000, 'x');
    write("other", "something else");
    std::filesystem::rename(path("other"), path("asset"));

    SDL_RWops* file = opened.file.get();
    EXPECT_EQ(SDL_RWsize(file), 10);
    EXPECT_EQ(readAll(file), "0123456789");
    EXPECT_EQ(SDL_RWseek(file, 8, RW_SEEK_SET), 8);
    char two[4] = {};
    EXPECT_EQ(SDL_RWread(file, two, 1, 4), 2u);
    EXPECT_EQ(std::string(two, 2), "89");
    EXPECT_EQ(SDL_RWread(file, two, 1, 4), 0u);
}

TEST_F(OpenAssetFile, AFileUnderAnotherProgramsLeaseFailsAtOnce)
{
    write("leased", "content");
    const int holder = open(path("leased").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // The lease holder is told of every breaker by SIGIO, which would end us.
    const auto previous = std::signal(SIGIO, SIG_IGN);
    ASSERT_EQ(fcntl(holder, F_SETLEASE, F_WRLCK), 0) << std::strerror(errno);
    const OpenedFile opened = openAssetFile(path("leased").c_str(), 100);
    fcntl(holder, F_SETLEASE, F_UNLCK);
    close(holder);
    std::signal(SIGIO, previous);
    EXPECT_EQ(opened.file, nullptr);
    EXPECT_EQ(opened.problem,
              "another program holds a lease on it (Resource temporarily unavailable)");
}

TEST_F(OpenAssetFile, AReplacedWordIsWhatReadsSee)
{
    write("asset", "ab\x01\x02\x03\x04yz");
    const OpenedFile opened = openAssetFile(path("asset").c_str(), 100);
    ASSERT_NE(opened.file, nullptr) << opened.problem;
    replaceLe32(opened.file.get(), 2, 0x44434241);
    EXPECT_EQ(readAll(opened.file.get()), "abABCDyz");
    SDL_RWseek(opened.file.get(), 4, RW_SEEK_SET);  // a read that starts inside it
    char rest[4] = {};
    ASSERT_EQ(SDL_RWread(opened.file.get(), rest, 1, 4), 4u);
    EXPECT_EQ(std::string(rest, 4), "CDyz");
    std::ifstream unchanged(path("asset"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(unchanged), {}), "ab\x01\x02\x03\x04yz");
}

}  // namespace
