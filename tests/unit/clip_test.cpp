/*
 * Checks two pieces of the drawing code's arithmetic. clipAndScale must give the overlap of two
 * rectangles with its position and size scaled, and foldCoordinate must bring a coordinate back
 * into the window. Each clipping row runs as a test of its own, so one failure does not hide the
 * others, while the folding values share one loop.
 */
#include <gtest/gtest.h>

#include "drawing.h"
#include "named_cases.h"

namespace {

using namedCases::operator<<;

struct ClipCase {
    const char* name;
    int ax, ay, aw, ah, bx, by, bw, bh;
    // sx scales x and width, sy scales y and height.
    double sx, sy;
    // Position and size are truncated separately: in edge_left_piece_source, 40 x 6.14 = 245.6
    // gives 245 and 110 x 6.14 = 675.4 gives 675, so x + w is 920, one short of the picture's 921.
    SDL_Rect expected;
};

// The window-side and picture-side rectangles of the copies that show at the
// positions a user meets most: the start, a right edge, a corner, one Left.
// clang-format off
const ClipCase CLIP_CASES[] = {
    {"start_destination", 0, 0, 640, 480, 0, 0, 150, 100, 1.0, 1.0, {0, 0, 150, 100}},
    {"start_source", 0, 0, 150, 100, 0, 0, 640, 480, 6.14, 9.0, {0, 0, 921, 900}},
    {"edge_left_piece_destination", 0, 0, 640, 480, -40, 0, 150, 100, 1.0, 1.0, {0, 0, 110, 100}},
    {"edge_left_piece_source", 0, 0, 150, 100, 40, 0, 640, 480, 6.14, 9.0, {245, 0, 675, 900}},
    {"edge_right_piece_destination", 0, 0, 640, 480, 600, 0, 150, 100, 1.0, 1.0, {600, 0, 40, 100}},
    {"edge_right_piece_source", 0, 0, 150, 100, -600, 0, 640, 480, 6.14, 9.0, {0, 0, 245, 900}},
    {"corner_top_left_destination", 0, 0, 640, 480, -40, -80, 150, 100, 1.0, 1.0, {0, 0, 110, 20}},
    {"corner_top_left_source", 0, 0, 150, 100, 40, 80, 640, 480, 6.14, 9.0, {245, 720, 675, 180}},
    {"corner_bottom_left_destination", 0, 0, 640, 480, -40, 400, 150, 100, 1.0, 1.0, {0, 400, 110, 80}},
    {"corner_bottom_left_source", 0, 0, 150, 100, 40, -400, 640, 480, 6.14, 9.0, {245, 0, 675, 720}},
    {"corner_top_right_destination", 0, 0, 640, 480, 600, -80, 150, 100, 1.0, 1.0, {600, 0, 40, 20}},
    {"corner_top_right_source", 0, 0, 150, 100, -600, 80, 640, 480, 6.14, 9.0, {0, 720, 245, 180}},
    {"corner_bottom_right_destination", 0, 0, 640, 480, 600, 400, 150, 100, 1.0, 1.0, {600, 400, 40, 80}},
    {"corner_bottom_right_source", 0, 0, 150, 100, -600, -400, 640, 480, 6.14, 9.0, {0, 0, 245, 720}},
    {"strip_destination", 0, 0, 640, 480, 630, 0, 150, 100, 1.0, 1.0, {630, 0, 10, 100}},
    {"strip_source", 0, 0, 150, 100, -630, 0, 640, 480, 6.14, 9.0, {0, 0, 61, 900}},
    {"strip_rest_destination", 0, 0, 640, 480, -10, 0, 150, 100, 1.0, 1.0, {0, 0, 140, 100}},
    {"strip_rest_source", 0, 0, 150, 100, 10, 0, 640, 480, 6.14, 9.0, {61, 0, 859, 900}},
    // Rectangles that miss each other are not clamped.
    {"disjoint_keeps_negative_width", 0, 0, 640, 480, 700, 0, 150, 100, 1.0, 1.0, {700, 0, -60, 100}},
    {"disjoint_copy_below", 0, 0, 640, 480, 0, 480, 150, 100, 1.0, 1.0, {0, 480, 150, 0}},
    // Scaled values truncate toward zero, also below zero (-61.4 gives -61).
    {"truncates_toward_zero", -10, -3, 5, 5, -20, -20, 100, 100, 6.14, 0.5, {-61, -1, 30, 2}},
};

class ClipAndScale : public testing::TestWithParam<ClipCase> {};

// The overlap runs from the larger left edge to the smaller right edge. In
// disjoint_keeps_negative_width that is from 700 to 640, hence the width of -60.
TEST_P(ClipAndScale, GivesTheScaledIntersection)
{
    const ClipCase& c = GetParam();
    const auto rect = clipAndScale(c.ax, c.ay, c.aw, c.ah, c.bx, c.by, c.bw, c.bh, c.sx, c.sy);
    // Ends the test here on null, because the checks below dereference the pointer.
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->x, c.expected.x);
    EXPECT_EQ(rect->y, c.expected.y);
    EXPECT_EQ(rect->w, c.expected.w);
    EXPECT_EQ(rect->h, c.expected.h);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClipAndScale, testing::ValuesIn(CLIP_CASES),
                         CaseName());

TEST(ClipAndScale, EveryCallHandsOverItsOwnRectangle)
{
    const auto first = clipAndScale(0, 0, 640, 480, 0, 0, 150, 100, 1.0, 1.0);
    const auto second = clipAndScale(0, 0, 640, 480, 0, 0, 150, 100, 1.0, 1.0);
    // Both results are still held here, so equal addresses could only mean a shared rectangle, not
    // memory freed and used again.
    EXPECT_NE(first.get(), second.get());
}

struct FoldCase {
    double value;
    double size;
    double expected;
};

// The result lies from 0 up to but not including the size: -1290 + 3 x 640 is 630, 1925 - 3 x 640
// is 5, and 640 itself becomes 0.
TEST(FoldCoordinate, BringsAnyDistanceBackIntoTheWindow)
{
    const FoldCase cases[] = {
        {-10.0, 640.0, 630.0}, {640.0, 640.0, 0.0},   {480.0, 480.0, 0.0},
        {-1290.0, 640.0, 630.0}, {1925.0, 640.0, 5.0}, {639.5, 640.0, 639.5},
        {0.0, 640.0, 0.0},     {-480.0, 480.0, 0.0},
    };
    for (const FoldCase& c : cases) {
        // Exact comparison works because these values, halves included, have exact doubles; a
        // result of -0.0 would also equal 0.0.
        EXPECT_EQ(foldCoordinate(c.value, c.size), c.expected) << c.value << " in " << c.size;
    }
}

}  // namespace
