// A test that begins with the program's window up, showing the sprite in
// the top-left corner.
#pragma once

#include <gtest/gtest.h>

#include "session.h"

class Started : public testing::Test {
protected:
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

    Session session;
};
