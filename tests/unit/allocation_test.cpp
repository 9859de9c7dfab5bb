// Counts the heap allocations a frame makes, through a replaced global
// operator new (this binary only). SDL allocates with malloc, so whatever
// passes through here during a frame is the program's own.
#include <atomic>
#include <cstdlib>
#include <new>

#include "drawing.h"
#include "dummy_display.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
std::atomic<int> otherSizes{0};
std::atomic<int> live{0};
std::atomic<int> peakLive{0};

void* allocate(std::size_t size)
{
    if (counting) {
        ++allocations;
        if (size != sizeof(SDL_Rect)) {
            ++otherSizes;
        }
        const int now = ++live;
        if (now > peakLive) {
            peakLive = now;
        }
    }
    if (void* p = std::malloc(size)) {  // NOLINT(cppcoreguidelines-no-malloc): this is new itself
        return p;
    }
    throw std::bad_alloc();
}

void release(void* p)
{
    if (counting && p != nullptr) {
        --live;
    }
    std::free(p);  // NOLINT(cppcoreguidelines-no-malloc): this is delete itself
}

}  // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t /*size*/) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t /*size*/) noexcept
{
    release(p);
}

namespace {

class FrameAllocations : public DummyDisplay {};

TEST_F(FrameAllocations, EighteenRectanglesPerFrameTwoAtATimeAllReleased)
{
    for (const auto& position : {std::pair{0.0, 0.0}, {600.0, 400.0}, {-10.0, 0.0}}) {
        spriteX = position.first;
        spriteY = position.second;
        allocations = 0;
        otherSizes = 0;
        live = 0;
        peakLive = 0;
        counting = true;
        drawFrame();
        counting = false;
        EXPECT_EQ(allocations, 18) << position.first << ", " << position.second;
        EXPECT_EQ(otherSizes, 0) << "only rectangles are allocated";
        EXPECT_EQ(live, 0) << "every rectangle is released within the frame";
        EXPECT_EQ(peakLive, 2) << "each copy's two rectangles go before the next copy's come";
    }
}

}  // namespace
