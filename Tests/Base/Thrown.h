#pragma once

#include <gtest/gtest.h>

#include <cstdint>

// The line recorded in the exception of class E that the action throws, or kNothingThrown.
inline constexpr int32_t kNothingThrown = -1;

template <class E, class Action>
int32_t LineThrown(Action action) {
    try {
        action();
    } catch (const E& error) {
        return error.line;
    }
    return kNothingThrown;
}

#define EXPECT_THROWS_AT(statement, Error, line) EXPECT_EQ(LineThrown<Error>([&] { statement; }), line) << #statement
