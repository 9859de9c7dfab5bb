// What one frame costs, on SDL's dummy video driver with the committed
// picture, and where that cost goes. Every figure is given as a ratio to
// the floor measured in the same run: a frame of background fill and
// present alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app.h"
#include "drawing.h"

namespace {

struct Position {
    const char* name;
    double x, y;
};

const Position POSITIONS[] = {
    {"(0,0)", 0, 0},
    {"(600,0)", 600, 0},
    {"(600,400)", 600, 400},
    {"(-10,0)", -10, 0},
};

SDL_Surface* convertedPicture = nullptr;

void frameAsTheProgramDrawsIt(benchmark::State& state, Position p)
{
    for (auto _ : state) {
        spriteX = p.x;
        spriteY = p.y;
        drawFrame();
    }
}

void floorFrame(benchmark::State& state)
{
    for (auto _ : state) {
        fillBackground(screenSurface);
        SDL_UpdateWindowSurface(window);
    }
}

// The same frame from a picture converted once to the window's format, which
// the program deliberately does not do: this shows what that choice costs.
void frameFromConvertedPicture(benchmark::State& state, Position p)
{
    SDL_Surface* asLoaded = spriteSurface;
    spriteSurface = convertedPicture;
    for (auto _ : state) {
        spriteX = p.x;
        spriteY = p.y;
        drawFrame();
    }
    spriteSurface = asLoaded;
}

// Folding, placing and clipping the nine copies with their eighteen
// rectangle allocations, without any blit.
void programsOwnShare(benchmark::State& state, Position p)
{
    for (auto _ : state) {
        spriteX = p.x;
        spriteY = p.y;
        foldPosition();
        for (int i = -1; i <= 1; ++i) {
            for (int j = -1; j <= 1; ++j) {
                const CopyRects copy = placeCopy(i, j);
                benchmark::DoNotOptimize(copy.destination.get());
                benchmark::DoNotOptimize(copy.source.get());
            }
        }
    }
}

// Keeps each run's time per frame, in nanoseconds, for the table at the end.
class TableReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;
    std::vector<std::string> order;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                const std::string name = run.benchmark_name();
                if (nanoseconds.count(name) == 0) {
                    order.push_back(name);
                }
                nanoseconds[name] = run.GetAdjustedRealTime() * 1e9 /
                                    benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void printTable(const TableReporter& reporter)
{
    const auto floor = reporter.nanoseconds.find("floor: fill + present");
    if (floor == reporter.nanoseconds.end() || floor->second <= 0) {
        return;
    }
    std::printf("\n%-45s %12s %10s\n", "frame", "ns", "x floor");
    for (const std::string& name : reporter.order) {
        const double ns = reporter.nanoseconds.at(name);
        std::printf("%-45s %12.0f %10.2f\n", name.c_str(), ns, ns / floor->second);
    }
    std::printf("\n%-45s %22s\n", "program's own share", "% of drawFrame");
    for (const Position& p : POSITIONS) {
        const auto own = reporter.nanoseconds.find(std::string("own share ") + p.name);
        const auto frame = reporter.nanoseconds.find(std::string("drawFrame ") + p.name);
        if (own != reporter.nanoseconds.end() && frame != reporter.nanoseconds.end()) {
            std::printf("%-45s %21.3f%%\n", p.name, 100.0 * own->second / frame->second);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (chdir(EVENT_LOOP_ASSETS_DIR) != 0 || !startUp()) {
        std::fprintf(stderr, "cannot set up the dummy display\n");
        return 1;
    }
    loadAssets();
    if (spriteSurface == nullptr) {
        return 1;
    }
    convertedPicture = SDL_ConvertSurface(spriteSurface, screenSurface->format, 0);

    benchmark::RegisterBenchmark("floor: fill + present", floorFrame);
    for (const Position& p : POSITIONS) {
        benchmark::RegisterBenchmark((std::string("drawFrame ") + p.name).c_str(),
                                     frameAsTheProgramDrawsIt, p);
    }
    for (const Position& p : POSITIONS) {
        benchmark::RegisterBenchmark((std::string("converted picture ") + p.name).c_str(),
                                     frameFromConvertedPicture, p);
    }
    for (const Position& p : POSITIONS) {
        benchmark::RegisterBenchmark((std::string("own share ") + p.name).c_str(), programsOwnShare,
                                     p);
    }

    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTable(reporter);
    benchmark::Shutdown();

    SDL_FreeSurface(convertedPicture);
    shutDown();
    return 0;
}
