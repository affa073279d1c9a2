#include "zo/bsl/AbsTime.h"

#include <cfloat>
#include <ctime>

namespace zo::bsl {
namespace {

using nZOKT100::Direction;
using nZOKT100::Epoch;
using nZOKT100::FixedPoint;
using nZOKT100::Rounding;
using nZOKT100::Unit;

bool isAlmostOne(double fraction) {
    return fraction >= 1 - DBL_EPSILON;
}

}  // namespace

const AbsTime AbsTime::max = largest();
const AbsTime AbsTime::min = smallest();

AbsTime AbsTime::now() {
    timespec reading{};
    clock_gettime(CLOCK_REALTIME, &reading);

    // Read as unsigned, a 32-bit count of seconds lasts beyond 2038.
    return fromUnixTime(static_cast<uint32_t>(reading.tv_sec), static_cast<uint32_t>(reading.tv_nsec));
}

AbsTime AbsTime::fromUnixTime(int64_t seconds, uint32_t nanoseconds) {
    int32_t ignored = nZOKT100::kStatusSuccess;
    FixedPoint time(nanoseconds);
    ScaleToUnit(Direction::toNative, Unit::nanosecond, time, ignored);
    time += fromParts(seconds);
    ShiftEpoch(Direction::toNative, Epoch::year1970, time, ignored);
    return time;
}

int64_t AbsTime::toFileTime() const {
    int32_t ignored = nZOKT100::kStatusSuccess;
    AbsTime time = *this;
    ShiftEpoch(Direction::fromNative, Epoch::year1601, time, ignored);
    ScaleToUnit(Direction::fromNative, Unit::hundredNanoseconds, time, ignored);
    return time.toInteger(Rounding::towardZero, ignored);
}

int64_t AbsTime::toSeconds() const {
    int32_t ignored = nZOKT100::kStatusSuccess;
    return toInteger(Rounding::towardZero, ignored);
}

double AbsTime::rawFraction() const {
    return fromParts(0, fractionPart()).toDouble();
}

int64_t AbsTime::wholeSeconds() const {
    const int64_t seconds = toSeconds();
    if (!isAlmostOne(rawFraction()) || seconds == INT64_MAX) return seconds;
    return seconds < 0 ? seconds - 1 : seconds + 1;
}

double AbsTime::fractionalSeconds() const {
    const double fraction = rawFraction();
    return isAlmostOne(fraction) ? 0 : fraction;
}

}  // namespace zo::bsl
