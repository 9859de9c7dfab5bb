// Loading the picture and the sound safely: the file that was checked is the
// file that is loaded, whatever happens to its name meanwhile, and the
// heaviest picture shows soon, in full or as far as its decoding got.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include <pthread.h>
#include <sched.h>

#include <vector>
#include "jpeg_edits.h"
#include "jpeg_maker.h"
#include "named_cases.h"
#include "picture_loader.h"
#include "session.h"
#include "temp_folder.h"

namespace {

using namedCases::operator<<;

// A folder of our own with the test assets in it, for a program started there.
struct Folder : TempFolder {
    Folder() { writeAssets(path(), AssetFile::good, AssetFile::good); }
};

// Runs an action the moment a file of the folder is first opened
// (FAN_OPEN_PERM) or read (FAN_ACCESS_PERM), as another program could, and
// holds the opening or reading until it is done: a fanotify permission
// event, so that the race is decided the same way every time.
class AtTheMoment {
public:
    AtTheMoment(const std::string& folder, const std::string& name, std::uint64_t moment,
                std::function<void()> action)
        : path_(folder + "/" + name),
          action_(std::move(action)),
          fd_(fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY))
    {
        if (fd_ < 0 || fanotify_mark(fd_, FAN_MARK_ADD, moment | FAN_EVENT_ON_CHILD, AT_FDCWD,
                                     folder.c_str()) != 0) {
            throw std::runtime_error("cannot watch " + folder + " with fanotify" + ": " +
                                     std::strerror(errno));
        }
        thread_ = std::thread([this] { watch(); });
    }
    ~AtTheMoment()
    {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    AtTheMoment(const AtTheMoment&) = delete;
    AtTheMoment& operator=(const AtTheMoment&) = delete;

    bool acted() const { return acted_; }

private:
    void watch()
    {
        alignas(fanotify_event_metadata) char buffer[4096];
        while (!stop_) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0) {
                continue;
            }
            ssize_t length = read(fd_, buffer, sizeof buffer);
            for (auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
                 FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
                char opened[4096] = {};
                const std::string link = "/proc/self/fd/" + std::to_string(event->fd);
                if (readlink(link.c_str(), opened, sizeof opened - 1) > 0 && path_ == opened &&
                    !acted_) {
                    action_();
                    acted_ = true;
                }
                const fanotify_response allow{event->fd, FAN_ALLOW};
                if (write(fd_, &allow, sizeof allow) != sizeof allow) {
                    ADD_FAILURE() << "cannot answer fanotify";
                }
                close(event->fd);
            }
        }
    }

    std::string path_;
    std::function<void()> action_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> acted_{false};
};

// fanotify's permission events are root's alone.
bool canHoldFileAccesses()
{
    return geteuid() == 0;
}
constexpr const char* NEEDS_ROOT = "needs root: fanotify holds the program's file accesses";

Session startedIn(const Folder& folder)
{
    Options options;
    options.workingDirectory = folder.path();
    return Session(options);
}

// The end of every case: the close button ends it at once with status 0,
// and it never grew beyond 300 MB.
void expectCleanEnd(Session& session)
{
    EXPECT_LT(session.peakMemoryKb(), 300 * 1024);
    session.closeWindow();
    EXPECT_EQ(session.waitForExit(session.closingTime()), 0) << session.errors();
}

struct Swap {
    const char* name;
    std::uint64_t moment;  // when fenwix.jpg is first opened, or first read
    std::function<void(const Folder&)> action;
};

const Swap SWAPS[] = {
    {"a_named_pipe_renamed_over_it", FAN_OPEN_PERM,
     [](const Folder& folder) {
         mkfifo(folder.file("pipe").c_str(), 0644);
         std::rename(folder.file("pipe").c_str(), folder.file("fenwix.jpg").c_str());
     }},
    {"a_header_bomb_renamed_over_it", FAN_OPEN_PERM,
     [](const Folder& folder) {
         std::rename(folder.file("bomb").c_str(), folder.file("fenwix.jpg").c_str());
     }},
};

class Swapped : public testing::TestWithParam<Swap> {};

// What was opened and checked is what is shown.
TEST_P(Swapped, ThePictureOpenedIsTheOneShown)
{
    if (!canHoldFileAccesses()) {
        GTEST_SKIP() << NEEDS_ROOT;
    }
    Folder folder;
    const Bytes picture = readBytes(folder.file("fenwix.jpg"));
    folder.write("bomb", withSize(picture, 65000, 65000));
    const AtTheMoment swap(folder.path(), "fenwix.jpg", GetParam().moment,
                           [&] { GetParam().action(folder); });
    Session session = startedIn(folder);
    ASSERT_EQ(session.waitForWindow(), "");
    EXPECT_EQ(session.waitForSprite(0, 0, milliseconds(1000)), "")
        << "within 1 s of the window being mapped";
    EXPECT_TRUE(swap.acted());
    expectCleanEnd(session);
    EXPECT_EQ(occurrences(session.errors(), "event-loop:"), 0) << session.errors();
}

// A file that grows at its first read, once the program has its size
// (Wine reads a file before it asks for its size, so there it is grown
// before it is checked).
const Swap AFTER_ITS_SIZE_IS_KNOWN[] = {
    {"it_grows_to_8_gib_once_its_size_is_known", FAN_ACCESS_PERM,
     [](const Folder& folder) {
         std::filesystem::resize_file(folder.file("fenwix.jpg"), std::uintmax_t{8} << 30);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, Swapped, testing::ValuesIn(SWAPS), CaseName());
INSTANTIATE_TEST_SUITE_P(AfterItsSizeIsKnown, Swapped, testing::ValuesIn(AFTER_ITS_SIZE_IS_KNOWN),
                         CaseName());

// Rewritten in place after it was opened (the same file, the same size),
// at the moment of its first read: the header the decoder reads is the
// header it judges and decodes, so a header bomb is refused in its words,
// not decoded into gigabytes of garbage.
TEST(RewrittenInPlace, AtItsFirstReadItIsJudgedAsItIsThen)
{
    if (!canHoldFileAccesses()) {
        GTEST_SKIP() << NEEDS_ROOT;
    }
    Folder folder;
    const Bytes picture = readBytes(folder.file("fenwix.jpg"));
    const Bytes bomb = withSize(picture, 20000, 20000);
    const AtTheMoment rewrite(folder.path(), "fenwix.jpg", FAN_ACCESS_PERM, [&] {
        std::fstream file(folder.file("fenwix.jpg"),
                          std::ios::in | std::ios::out | std::ios::binary);
        file.write(reinterpret_cast<const char*>(bomb.data()),
                   static_cast<std::streamsize>(bomb.size()));
    });
    Session session = startedIn(folder);
    ASSERT_EQ(session.waitForWindow(), "");
    EXPECT_EQ(session.waitForSprite(-1, 0, milliseconds(1500)), "")
        << "blue within 1.5 s of the window being mapped";
    EXPECT_TRUE(rewrite.acted());
    expectCleanEnd(session);
    const std::string errors = session.errors();
    EXPECT_EQ(occurrences(errors, "event-loop:"), 1) << errors;
    const std::string tooLarge = tooLargeToDecode(20000, 20000, 0, 0);
    const std::string line =
        session.lineAbout(Asset::picture, {tooLarge.substr(0, tooLarge.find(", which")), ""});
    EXPECT_NE(errors.find(line), std::string::npos) << errors;
}

TEST(Leased, APictureAnotherProgramHoldsALeaseOnIsSkippedAtOnce)
{
    Folder folder;
    const int holder = open(folder.file("fenwix.jpg").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // The holder is told of the program's open by SIGIO, which would end us.
    const auto previous = std::signal(SIGIO, SIG_IGN);
    ASSERT_EQ(fcntl(holder, F_SETLEASE, F_WRLCK), 0) << std::strerror(errno);
    Session session = startedIn(folder);
    ASSERT_EQ(session.waitForWindow(), "");
    EXPECT_EQ(session.waitForSprite(-1, 0, milliseconds(1000)), "")
        << "blue within 1 s of the window being mapped";
    fcntl(holder, F_SETLEASE, F_UNLCK);
    close(holder);
    std::signal(SIGIO, previous);
    expectCleanEnd(session);
    const std::string errors = session.errors();
    EXPECT_EQ(occurrences(errors, "event-loop:"), 1) << errors;
    EXPECT_NE(errors.find(session.lineAbout(Asset::picture,
                                            {heldByAnotherProgram(), std::strerror(EWOULDBLOCK)})),
              std::string::npos)
        << errors;
}

// The sprite shows a picture (not blue) and the rest of the window is blue.
std::string showsAPicture(const Image& image)
{
    if (image.width != WINDOW_WIDTH || image.height != WINDOW_HEIGHT) {
        return "could not read the window's pixels";
    }
    int blueOnSprite = 0;
    for (int y = 0; y < WINDOW_HEIGHT; ++y) {
        for (int x = 0; x < WINDOW_WIDTH; ++x) {
            const bool blue = near(image.at(x, y), BACKGROUND, 0);
            if (x < 150 && y < 100) {
                blueOnSprite += blue ? 1 : 0;
            } else if (!blue) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") should be blue";
            }
        }
    }
    return blueOnSprite < 150 * 100 / 10 ? "" : "the sprite is blue: no picture shown";
}

// Busy loops on one core, beside a program kept to that core: a machine
// that many times slower, as far as the program can tell.
class BusyCore {
public:
    BusyCore(int core, int loops)
    {
        for (int i = 0; i < loops; ++i) {
            threads_.emplace_back([this, core] {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(core, &set);
                pthread_setaffinity_np(pthread_self(), sizeof set, &set);
                while (!stop_) {
                }
            });
        }
    }
    ~BusyCore()
    {
        stop_ = true;
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

private:
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
};

// The last core this process may run on.
int aCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    int core = 0;
    for (int i = 0; i < CPU_SETSIZE; ++i) {
        core = CPU_ISSET(i, &set) ? i : core;
    }
    return core;
}

struct Heavy {
    const char* name;
    Bytes (*picture)();      // made when its test runs
    int slowdown;            // 1, or how many times slower the machine is made
    bool shortFile = false;  // its data ends early: the picture shows as soon, with no line
};

JpegRecipe photo(Coding coding, bool fullChroma, int quality, bool noise = false, int scans = 0)
{
    JpegRecipe r;
    r.width = 6000;
    r.height = 4000;
    r.coding = coding;
    r.fullChroma = fullChroma;
    r.quality = quality;
    r.noise = noise;
    r.scans = scans;
    return r;
}

Bytes heaviest()
{
    return makeJpeg(photo(Coding::progressive, true, 92, true, 32));
}

// Arithmetic-coded noise at full quality and full colour, 900 rows high,
// cut to its first `keep` bytes: its decoder, once the data ends, would go
// on decoding every block from zero bits. Only its first rows are made:
// the rest would be cut off anyway.
Bytes arithmeticNoise(int width, size_t keep)
{
    JpegRecipe r = photo(Coding::arithmeticSequential, true, 100, true);
    r.width = width;
    r.height = 32;
    Bytes jpeg = withSize(makeJpeg(r), width, 900);
    if (jpeg.size() <= keep) {
        throw std::logic_error("the noise is too short to be cut there");
    }
    jpeg.resize(keep);
    return jpeg;
}

Bytes arithmeticNoiseCutInItsFirstScan()
{
    JpegRecipe r = photo(Coding::arithmetic, true, 100, true);
    r.width = 28900;
    r.height = 32;
    const Bytes jpeg = withSize(makeJpeg(r), r.width, 900);
    return {jpeg.begin(),
            jpeg.begin() + static_cast<std::ptrdiff_t>(firstScans(jpeg, 1).size() / 2)};
}

const Heavy HEAVY[] = {
    // What photo editors export.
    {"editors_progressive_photo", [] { return makeJpeg(photo(Coding::progressive, true, 92)); }, 1},
    // What loads in full here, on a machine ten times slower.
    {"editors_progressive_photo_ten_times_slower",
     [] { return makeJpeg(photo(Coding::progressive, true, 92)); }, 10},
    {"arithmetic_photo", [] { return makeJpeg(photo(Coding::arithmetic, false, 90)); }, 1},
    // The most work a picture within the limits asks for: noise in 32 scans.
    {"noise_in_32_scans", heaviest, 1},
    {"noise_in_32_scans_ten_times_slower", heaviest, 10},
    // Arithmetic-coded noise, 28900 x 900, cut short: shown at once.
    {"arithmetic_noise_cut_to_16_kib", [] { return arithmeticNoise(28900, 16 << 10); }, 1, true},
    {"arithmetic_noise_cut_to_16_kib_ten_times_slower",
     [] { return arithmeticNoise(28900, 16 << 10); }, 10, true},
    {"arithmetic_noise_cut_to_1_mib", [] { return arithmeticNoise(28900, 1 << 20); }, 1, true},
    {"arithmetic_scans_cut_in_the_first", arithmeticNoiseCutInItsFirstScan, 1, true},
    // A 6000 x 4300 frame over 20 MB of arithmetic-coded filler: seconds
    // of decoding on any machine.
    {"twenty_mb_of_arithmetic_filler",
     [] {
         JpegRecipe recipe;
         recipe.coding = Coding::arithmetic;
         return withCodedFiller(withSize(makeJpeg(recipe), 6000, 4300), size_t{20} << 20);
     },
     1},
};

class HeavyPicture : public testing::TestWithParam<Heavy> {};

// However much work a picture asks for, the decoder stops at its deadline:
// the first frame comes within 2 s of the window mapping (2.5 s on a
// machine ten times slower), showing the picture in full or as far as it
// got, with a line that says so; never refused.
TEST_P(HeavyPicture, ShowsSoonInFullOrAsFarAsItGot)
{
    const Heavy& c = GetParam();
    if (c.slowdown > 1 && defaultLauncher() == "wine") {
        GTEST_SKIP() << "Wine's own processes would share the slowed core";
    }
    if (c.shortFile && defaultLauncher() == "wine") {
        GTEST_SKIP() << "where a short file's rows stop is the decoder's, the same under Wine";
    }
    Folder folder;
    folder.write("fenwix.jpg", c.picture());
    Options options;
    options.workingDirectory = folder.path();
    const int core = aCore();
    options.core = c.slowdown > 1 ? core : -1;
    const BusyCore busy(core, c.slowdown - 1);
    Session session(options);
    ASSERT_EQ(session.waitForWindow(), "");
    const milliseconds limit(c.slowdown > 1 ? 2500 : c.shortFile ? 1500 : 2000);
    const auto mapped = std::chrono::steady_clock::now();
    EXPECT_EQ(session.waitForImage(showsAPicture, limit), "")
        << "within " << limit.count() << " ms of the window being mapped";
    std::cout << "the picture showed "
              << std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - mapped)
                     .count()
              << " ms after the window mapped\n";
    const std::string errors = session.errors();
    std::cout << (errors.empty() ? "shown in full\n" : errors);
    const int lines = occurrences(errors, "event-loop:");
    EXPECT_LE(lines, c.shortFile ? 0 : 1) << errors;
    if (lines == 1) {
        EXPECT_NE(errors.find(pictureCutLine(LOADING_SECONDS)), std::string::npos) << errors;
    }
    expectCleanEnd(session);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HeavyPicture, testing::ValuesIn(HEAVY), CaseName());

// A photo whose file lacks only its end marker shows as the whole photo
// does, to the pixel: its last row of blocks too.
TEST(Pictures, APhotoWithoutItsEndMarkerShowsAsTheWholeOneDoes)
{
    // 890 rows: its last row of blocks (rows 880 to 889) is what the
    // sprite's row 98 shows.
    JpegRecipe recipe;
    recipe.width = 921;  // as wide as the part the sprite shows
    recipe.height = 890;
    recipe.noise = true;  // 4:2:0, the encoder's own
    const Bytes whole = makeJpeg(recipe);
    std::vector<Image> seen;
    for (const Bytes& picture : {whole, Bytes(whole.begin(), whole.end() - 2)}) {
        Folder folder;
        folder.write("fenwix.jpg", picture);
        Options options;
        options.workingDirectory = folder.path();
        Session session(options);
        ASSERT_EQ(session.waitForWindow(), "");
        ASSERT_EQ(session.waitForImage(showsAPicture, milliseconds(2000)), "") << session.errors();
        seen.push_back(session.grab());
        expectCleanEnd(session);
        EXPECT_EQ(occurrences(session.errors(), "\"fenwix.jpg\""), 0) << session.errors();
    }
    int differing = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 150; ++x) {
            differing += near(seen[0].at(x, y), seen[1].at(x, y), 0) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0) << "pixels of the sprite that differ";
}

}  // namespace
