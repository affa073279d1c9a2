// A point in time, as seconds since 1904-01-01 00:00. It is plain data, and nothing here fails.
#pragma once

#include <cstdint>

#include "zo/bsl/FixedPoint128.h"

namespace zo::bsl {

class AbsTime : public nZOKT100::FixedPoint {
public:
    static const AbsTime max;
    static const AbsTime min;

    constexpr AbsTime() = default;
    constexpr AbsTime(const nZOKT100::FixedPoint& seconds) : nZOKT100::FixedPoint(seconds) {}
    AbsTime(double seconds, double fraction) : nZOKT100::FixedPoint(seconds, fraction) {}

    // Reads the real-time clock.
    static AbsTime now();

    // From and to what the system's clocks and files count: time since 1970, and 100-ns ticks since 1601. The tick
    // count wraps around for times more than 29,000 years from then, such as max and min.
    static AbsTime fromUnixTime(int64_t seconds, uint32_t nanoseconds = 0);
    int64_t toFileTime() const;

    // Truncated toward zero.
    int64_t toSeconds() const;

    // The fraction as it is stored: 0.75 for -0.25 s. It may round to 1.
    double rawFraction() const;

    // The same pair, except that a fraction which a double can hardly tell from 1 counts as one more second and no
    // fraction. The two add up to the time only when it is not negative.
    int64_t wholeSeconds() const;
    double fractionalSeconds() const;

    // Tests on the closed intervals [a1, a2] and [b1, b2].
    static bool overlaps(const AbsTime& a1, const AbsTime& a2, const AbsTime& b1, const AbsTime& b2) {
        return a1 <= b2 && a2 >= b1;
    }
    static bool isWithin(const AbsTime& a1, const AbsTime& a2, const AbsTime& b1, const AbsTime& b2) {
        return a1 >= b1 && a2 <= b2;
    }
};

}  // namespace zo::bsl
