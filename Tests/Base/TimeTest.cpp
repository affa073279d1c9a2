/*
 * Checks AbsTime, which holds seconds since 1904 and a fraction, and the conversion of counter
 * readings to time units in CallQPC. The expected values are worked out by hand, apart from two
 * comparisons with running clocks.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "Kernel/Clock.h"
#include "zo/bsl/AbsTime.h"
#include "zo/bsl/osdep/CallQPC.h"

namespace {

using zo::bsl::AbsTime;
using zo::bsl::osdep::CallQPC;

TEST(AbsTime, CountsFrom1904) {
    EXPECT_EQ(AbsTime::fromUnixTime(1, 500'000'000), AbsTime(2082844801, 0.5));
    EXPECT_EQ(AbsTime::fromUnixTime(-1).toSeconds(), 2082844799);
    EXPECT_EQ(AbsTime::fromUnixTime(0, 500'000'000).toFileTime(), 116'444'736'005'000'000);
    EXPECT_NEAR(AbsTime::now().toSeconds() - 2082844800, std::time(nullptr), 600);
}

TEST(AbsTime, SplitsIntoSecondsAndAFractionBelowOne) {
    EXPECT_EQ(AbsTime(2, 0.75).wholeSeconds(), 2);
    EXPECT_EQ(AbsTime(2, 0.75).fractionalSeconds(), 0.75);
    // A quarter second before zero is kept as second -1 plus 0.75. toSeconds cuts towards zero,
    // while rawFraction shows the stored part.
    EXPECT_EQ(AbsTime(0, -0.25).toSeconds(), 0);
    EXPECT_EQ(AbsTime(0, -0.25).rawFraction(), 0.75);

    // 1 - 2^-64 has no double of its own and rounds to 1.0. So wholeSeconds moves up to 3 and the
    // fraction stays below one.
    const AbsTime almostThree(3, -0x1p-64);
    EXPECT_EQ(almostThree.toSeconds(), 2);
    EXPECT_EQ(almostThree.wholeSeconds(), 3);
    EXPECT_EQ(almostThree.fractionalSeconds(), 0);
    EXPECT_EQ(AbsTime::max.wholeSeconds(), INT64_MAX);
    EXPECT_EQ(AbsTime::min.wholeSeconds(), INT64_MIN);
}

TEST(AbsTime, IntervalsIncludeTheirEnds) {
    EXPECT_TRUE(AbsTime::overlaps({1, 0}, {2, 0}, {2, 0}, {3, 0}));
    EXPECT_FALSE(AbsTime::overlaps({1, 0}, {1, 0.5}, {2, 0}, {3, 0}));
    EXPECT_FALSE(AbsTime::overlaps({4, 0}, {5, 0}, {2, 0}, {3, 0}));
    EXPECT_TRUE(AbsTime::isWithin({1, 0}, {2, 0}, {1, 0}, {2, 0}));
    EXPECT_FALSE(AbsTime::isWithin({1, 0}, {2, 0}, {0, 0}, {1, 0.5}));
}

TEST(CallQPC, TruncatesToTicksWithoutLosingTheProduct) {
    EXPECT_EQ(CallQPC::toTicks(10, 3, CallQPC::k_MICRO), 3'333'333u);
    EXPECT_EQ(CallQPC::toTicks(10, 3, 1'000'000'000), 3u);
    EXPECT_EQ(CallQPC::toTicks(1, 1, 3), 333'333'333u);
    // The unit is 100 ns, so 4,000,000,000 counts make 10,000,000 ticks: a division by 400.
    // Multiplying first needs more than 64 bits.
    EXPECT_EQ(CallQPC::toTicks(UINT64_MAX, 4'000'000'000, CallQPC::k_FILETIME), UINT64_MAX / 400);
}

TEST(CallQPC, ReadsTheTimestampCounter) {
    const auto reference = [] { return CallQPC::toTicks(zoTimestamp64(), zoTimestampFreq(), CallQPC::k_MICRO); };
    const uint64_t before = reference();
    const uint64_t reading = CallQPC().now(CallQPC::k_MICRO);
    EXPECT_LE(before, reading);
    EXPECT_LE(reading, reference());
}

}  // namespace
