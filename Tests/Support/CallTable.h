// A table of calls, each with the answer that it must give, for tests that call every method of an object once.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "hws/Result.h"

// The row asks only for some answer, and for no touch of freed memory.
inline constexpr HRESULT kAnyCode = 1;

struct Call {
    const char* name;
    HRESULT expected;
    std::function<HRESULT()> call;
};

// Makes the call, and checks its answer unless any will do.
inline void ExpectAnswer(const Call& row) {
    SCOPED_TRACE(row.name);
    const HRESULT result = row.call();
    if (row.expected != kAnyCode) {
        EXPECT_EQ(result, row.expected);
    }
}
