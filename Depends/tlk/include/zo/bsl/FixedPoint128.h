// The 128-bit fixed-point number in which times are kept. It is plain data: nothing here throws or allocates.
#pragma once

#include <cstdint>

namespace nZOKT100 {

// In a status word, 0 is success, a negative value an error and a positive one a warning.
inline constexpr int32_t kStatusSuccess = 0;
inline constexpr int32_t kStatusInvalidArgument = -50003;
inline constexpr int32_t kStatusOverflow = -50175;

// The status to keep: the first error wins, and an error beats a warning.
constexpr int32_t MergeStatus(int32_t current, int32_t next) {
    return current == kStatusSuccess || (current > 0 && next < 0) ? next : current;
}

// The native form of a time is seconds, counted from 1904.
enum class Direction : int32_t { toNative = 1, fromNative = 2 };

enum class Unit : uint32_t {
    attosecond = 0x36CAD7B7,
    femtosecond = 0x36CAD7BA,
    picosecond = 0x36CAD7BD,
    nanosecond = 0x36CAD7C0,
    hundredNanoseconds = 0x36CAD7C2,
    microsecond = 0x36CAD7C3,
    millisecond = 0x36CAD7C6,
    second = 0x36CAD7C9,
    minute = 0x36CAD7CB,
    hour = 0x36CAD7CD,
    day = 0x36CAD7CF,
};

enum class Rounding : int32_t { nearestEven = 1, towardZero = 2, up = 3, down = 4 };

// 1 January of the year, at 00:00.
enum class Epoch : int32_t { year1 = 1, year1601 = 1601, year1970 = 1970 };

template <int IntegerBits, bool IsSigned>
class tFixedPoint128;

// A two's-complement integer divided by 2^64. The integer part is therefore rounded down, and the fraction is never
// negative: -0.25 is -1 and 0.75.
template <>
class tFixedPoint128<64, true> {
public:
    struct Words {
        int32_t hi;
        uint32_t lo;
        uint32_t fracHi;
        uint32_t fracLo;
    };

    constexpr tFixedPoint128() = default;
    constexpr tFixedPoint128(int32_t value) : m_integer(static_cast<uint64_t>(int64_t{value})) {}
    constexpr tFixedPoint128(uint32_t value) : m_integer(value) {}
    constexpr tFixedPoint128(uint32_t hi, uint32_t lo, uint32_t fracHi, uint32_t fracLo)
        : m_integer(uint64_t{hi} << 32 | lo), m_fraction(uint64_t{fracHi} << 32 | fracLo) {}

    // The sum of the two, each converted by tFixedPoint128FloatingPointCtor.
    tFixedPoint128(double whole, double fraction);

    // The fraction counts steps of 2^-64.
    static constexpr tFixedPoint128 fromParts(int64_t integer, uint64_t fraction = 0) {
        tFixedPoint128 value;
        value.m_integer = static_cast<uint64_t>(integer);
        value.m_fraction = fraction;
        return value;
    }
    static constexpr tFixedPoint128 largest() { return fromParts(INT64_MAX, UINT64_MAX); }
    static constexpr tFixedPoint128 smallest() { return fromParts(INT64_MIN); }

    Words GetWords() const;
    int64_t integerPart() const { return static_cast<int64_t>(m_integer); }
    uint64_t fractionPart() const { return m_fraction; }
    bool isNegative() const { return integerPart() < 0; }
    bool isZero() const { return m_integer == 0 && m_fraction == 0; }
    bool isOdd() const { return (m_integer & 1) != 0; }

    // Both have the precision of a double.
    double toDouble() const;
    explicit operator long double() const { return toDouble(); }

    // Arithmetic wraps around silently. A product is rounded to nearest, with ties away from zero.
    tFixedPoint128& operator+=(const tFixedPoint128& other);
    tFixedPoint128& operator-=(const tFixedPoint128& other) { return *this += -other; }
    tFixedPoint128& operator*=(const tFixedPoint128& other);
    tFixedPoint128 operator-() const;
    friend tFixedPoint128 operator+(tFixedPoint128 a, const tFixedPoint128& b) { return a += b; }
    friend tFixedPoint128 operator-(tFixedPoint128 a, const tFixedPoint128& b) { return a -= b; }
    friend tFixedPoint128 operator*(tFixedPoint128 a, const tFixedPoint128& b) { return a *= b; }
    friend tFixedPoint128 operator&(const tFixedPoint128& a, const tFixedPoint128& b) {
        return fromParts(a.integerPart() & b.integerPart(), a.m_fraction & b.m_fraction);
    }

    // The quotient is truncated toward zero. It means nothing when the divisor is zero.
    tFixedPoint128 dividedBy(const tFixedPoint128& divisor, tFixedPoint128* remainder = nullptr) const;

    // A positive count shifts right, bringing in copies of the sign if `arithmetic`; a negative one shifts left.
    tFixedPoint128 shifted(int32_t count, bool arithmetic = false) const;

    friend bool operator==(const tFixedPoint128& a, const tFixedPoint128& b) {
        return a.m_integer == b.m_integer && a.m_fraction == b.m_fraction;
    }
    friend bool operator<(const tFixedPoint128& a, const tFixedPoint128& b) {
        return a.m_integer != b.m_integer ? a.integerPart() < b.integerPart() : a.m_fraction < b.m_fraction;
    }
    friend bool operator!=(const tFixedPoint128& a, const tFixedPoint128& b) { return !(a == b); }
    friend bool operator>(const tFixedPoint128& a, const tFixedPoint128& b) { return b < a; }
    friend bool operator<=(const tFixedPoint128& a, const tFixedPoint128& b) { return !(b < a); }
    friend bool operator>=(const tFixedPoint128& a, const tFixedPoint128& b) { return !(a < b); }

    // The time operations change `value` and merge their failures into `status`: kStatusInvalidArgument for an unknown
    // unit, mode or epoch, and kStatusOverflow for a result that wrapped around.
    static void ScaleToUnit(Direction direction, Unit unit, tFixedPoint128& value, int32_t& status);
    static void ShiftEpoch(Direction direction, Epoch epoch, tFixedPoint128& value, int32_t& status);

    // A result outside the bounds is an overflow, and is not clamped. So is a negative value that rounds to 0, unless
    // the mode is towardZero.
    static void Round(Rounding mode, const tFixedPoint128& upperBound, const tFixedPoint128& lowerBound,
                      tFixedPoint128& value, int32_t& status);

    // Rounds within the bounds of the result type.
    int64_t toInteger(Rounding mode, int32_t& status) const;

private:
    uint64_t m_integer = 0;
    uint64_t m_fraction = 0;
};

using FixedPoint = tFixedPoint128<64, true>;

// Truncates toward zero. NaN and magnitudes from 2^63 on give the largest or the smallest value, by their sign.
FixedPoint tFixedPoint128FloatingPointCtor(double value);

}  // namespace nZOKT100
