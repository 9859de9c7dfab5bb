// A test that begins with the program's window up, showing the sprite in
// the top-left corner.
#pragma once

#include <gtest/gtest.h>

#include "session.h"

class StartedOn : public testing::Test {
protected:
    explicit StartedOn(DisplayKind kind) : session(optionsFor(kind)) {}

    void SetUp() override
    {
        ASSERT_EQ(session.waitForWindow(), "");
        ASSERT_EQ(session.waitForSprite(0, 0), "");
    }

    void closeAndExpectStatusZero()
    {
        session.closeWindow();
        EXPECT_EQ(session.waitForExit(), 0) << session.errors();
    }

    static Options optionsFor(DisplayKind kind)
    {
        Options options;
        options.display = kind;
        return options;
    }

    Session session;
};

class Started : public StartedOn {
protected:
    Started() : StartedOn(DisplayKind::x11) {}
};

// The same test on each display a user may have, instantiated once for
// each: under "Displays/" on X11, and under "Wayland/" on a compositor
// (which the tests that need one are named by: their suite or their
// instantiation starts with "Wayland").
class OnEachDisplay : public StartedOn, public testing::WithParamInterface<DisplayKind> {
protected:
    OnEachDisplay() : StartedOn(GetParam()) {}
};

inline void PrintTo(DisplayKind kind, std::ostream* os)
{
    *os << nameOf(kind);
}

inline std::string displayName(const testing::TestParamInfo<DisplayKind>& param)
{
    return nameOf(param.param);
}
