/*
 * Converts 128-bit fixed-point times between the native form, seconds counted from 1904, and other
 * units and epochs, and rounds such values to whole numbers. Problems go into a status that the
 * caller passes in and that MergeStatus combines with the new code, so it must hold a value
 * beforehand. The epoch offset is in seconds: on the way to native, ScaleToUnit has to run before
 * ShiftEpoch, and on the way back after it. toInteger is Round with the int64_t range as its
 * bounds.
 */
#include "zo/bsl/FixedPoint128.h"

#include <optional>

namespace nZOKT100 {
namespace {

constexpr int64_t kSecondsPerDay = 86'400;
// The third word is the upper half of the fraction, so its top bit weighs 1/2.
constexpr FixedPoint kOneHalf(0, 0, 0x80000000, 0);

struct Scale {
    int64_t factor;  // Units per second if `subSecond`, and else seconds per unit.
    bool subSecond;
};

std::optional<Scale> scaleOf(Unit unit) {
    constexpr struct {
        Unit unit;
        Scale scale;
    } kUnits[] = {
        {Unit::attosecond, {1'000'000'000'000'000'000, true}},
        {Unit::femtosecond, {1'000'000'000'000'000, true}},
        {Unit::picosecond, {1'000'000'000'000, true}},
        {Unit::nanosecond, {1'000'000'000, true}},
        {Unit::hundredNanoseconds, {10'000'000, true}},
        {Unit::microsecond, {1'000'000, true}},
        {Unit::millisecond, {1'000, true}},
        {Unit::second, {1, false}},
        {Unit::minute, {60, false}},
        {Unit::hour, {3'600, false}},
        {Unit::day, {kSecondsPerDay, false}},
    };
    for (const auto& entry : kUnits) {
        if (entry.unit == unit) return entry.scale;
    }
    return std::nullopt;
}

// By the Gregorian calendar, also before it was introduced.
std::optional<int64_t> daysUntil1904(Epoch epoch) {
    switch (epoch) {
        case Epoch::year1:
            return 695'055;
        case Epoch::year1601:
            return 110'667;
        case Epoch::year1970:
            return -24'107;
    }
    return std::nullopt;
}

// Whether a truncated value, which lost the magnitude `dropped`, must move one unit away from zero.
std::optional<bool> roundsAway(Rounding mode, bool negative, bool odd, const FixedPoint& dropped) {
    switch (mode) {
        case Rounding::nearestEven:
            return dropped > kOneHalf || (dropped == kOneHalf && odd);
        case Rounding::towardZero:
            return false;
        case Rounding::up:
            return !negative && !dropped.isZero();
        case Rounding::down:
            return negative && !dropped.isZero();
    }
    return std::nullopt;
}

void report(int32_t& status, int32_t code) {
    status = MergeStatus(status, code);
}

}  // namespace

void FixedPoint::ScaleToUnit(Direction direction, Unit unit, FixedPoint& value, int32_t& status) {
    const std::optional<Scale> scale = scaleOf(unit);
    if (!scale) return report(status, kStatusInvalidArgument);

    const FixedPoint factor = fromParts(scale->factor);
    // Sub-second units divide on the way to native and multiply on the way back; longer units do
    // the reverse. So 1500 ms become 1500 / 1000 = 1.5 s, and 2 hours become 2 * 3600 = 7200 s.
    if (scale->subSecond != (direction == Direction::fromNative)) {
        value = value.dividedBy(factor);
        return;
    }

    // The sign alone would not tell: a product may wrap all the way round. One with a whole factor is exact, so it
    // can be undone just when it fits.
    const FixedPoint before = value;
    value *= factor;
    if (value.dividedBy(factor) != before) report(status, kStatusOverflow);
}

void FixedPoint::ShiftEpoch(Direction direction, Epoch epoch, FixedPoint& value, int32_t& status) {
    const std::optional<int64_t> days = daysUntil1904(epoch);
    if (!days) return report(status, kStatusInvalidArgument);

    // For 1970, toNative adds 24107 * 86400 = 2082844800 s, because the count from 1904 started
    // that much earlier.
    const FixedPoint offset = fromParts((direction == Direction::toNative ? -*days : *days) * kSecondsPerDay);
    const bool signsAgreed = value.isNegative() == offset.isNegative();
    value += offset;
    // A sum can overflow only if both operands have the same sign, and then its sign flips.
    if (signsAgreed && value.isNegative() != offset.isNegative()) report(status, kStatusOverflow);
}

void FixedPoint::Round(Rounding mode, const FixedPoint& upperBound, const FixedPoint& lowerBound, FixedPoint& value,
                       int32_t& status) {
    const bool negative = value.isNegative();
    // Takes the fraction of the magnitude, so -1.25 drops 0.25 and becomes -1: both signs are
    // truncated toward zero.
    const FixedPoint dropped = fromParts(0, (negative ? -value : value).fractionPart());
    value += negative ? dropped : -dropped;

    // isOdd looks at the truncated value: under nearestEven, 2.5 stays 2 and 3.5 goes to 4.
    const std::optional<bool> away = roundsAway(mode, negative, value.isOdd(), dropped);
    if (!away) return report(status, kStatusInvalidArgument);
    if (*away) value += negative ? -1 : 1;

    // INT64_MAX + 0.5 rounded to even wraps to INT64_MIN, which lies within toInteger's bounds, so
    // just the sign shows it. Truncation takes no step away from zero and cannot wrap.
    const bool signChanged = mode != Rounding::towardZero && value.isNegative() != negative;
    if (signChanged || value > upperBound || value < lowerBound) report(status, kStatusOverflow);
}

int64_t FixedPoint::toInteger(Rounding mode, int32_t& status) const {
    FixedPoint rounded = *this;
    Round(mode, fromParts(INT64_MAX), fromParts(INT64_MIN), rounded, status);
    return rounded.integerPart();
}

}  // namespace nZOKT100
