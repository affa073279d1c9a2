#include "zo/bsl/FixedPoint128.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace nZOKT100 {
namespace {

constexpr int kWordBits = 32;
constexpr int kPartBits = 64;
constexpr int kValueBits = 128;
constexpr size_t kWordCount = kValueBits / kWordBits;
constexpr FixedPoint kStep = FixedPoint::fromParts(0, 1);

// A magnitude is read as unsigned, so that the smallest value has one too.
FixedPoint magnitude(const FixedPoint& value) {
    return value.isNegative() ? -value : value;
}

bool isSmallerMagnitude(const FixedPoint& a, const FixedPoint& b) {
    return a.isNegative() == b.isNegative() ? a < b : b.isNegative();
}

FixedPoint withSign(const FixedPoint& magnitude, bool negative) {
    return negative ? -magnitude : magnitude;
}

std::array<uint32_t, kWordCount> wordsFromLowest(const FixedPoint& value) {
    const FixedPoint::Words words = value.GetWords();
    return {words.fracLo, words.fracHi, words.lo, static_cast<uint32_t>(words.hi)};
}

}  // namespace

FixedPoint tFixedPoint128FloatingPointCtor(double value) {
    const bool negative = std::signbit(value);
    if (std::isnan(value) || std::fabs(value) >= 0x1p63) {
        return negative ? FixedPoint::smallest() : FixedPoint::largest();
    }

    // Splitting a double, and scaling it by a power of two, are exact.
    double whole = 0;
    const double fraction = std::modf(std::fabs(value), &whole);
    const auto steps = static_cast<uint64_t>(fraction * 0x1p64);
    return withSign(FixedPoint::fromParts(static_cast<int64_t>(whole), steps), negative);
}

FixedPoint::tFixedPoint128(double whole, double fraction)
    : tFixedPoint128(tFixedPoint128FloatingPointCtor(whole) + tFixedPoint128FloatingPointCtor(fraction)) {}

FixedPoint::Words FixedPoint::GetWords() const {
    return {static_cast<int32_t>(m_integer >> kWordBits), static_cast<uint32_t>(m_integer),
            static_cast<uint32_t>(m_fraction >> kWordBits), static_cast<uint32_t>(m_fraction)};
}

double FixedPoint::toDouble() const {
    double sum = 0;
    double scale = 0x1p-64;
    for (const uint32_t word : wordsFromLowest(magnitude(*this))) {
        sum += word * scale;
        scale *= 0x1p32;
    }
    return isNegative() ? -sum : sum;
}

FixedPoint& FixedPoint::operator+=(const FixedPoint& other) {
    const uint64_t fraction = m_fraction + other.m_fraction;
    m_integer += other.m_integer + (fraction < m_fraction ? 1 : 0);
    m_fraction = fraction;
    return *this;
}

FixedPoint FixedPoint::operator-() const {
    return fromParts(~integerPart(), ~m_fraction) + kStep;
}

FixedPoint& FixedPoint::operator*=(const FixedPoint& other) {
    const auto a = wordsFromLowest(magnitude(*this));
    const auto b = wordsFromLowest(magnitude(other));
    std::array<uint32_t, 2 * kWordCount> product{};
    for (size_t i = 0; i < kWordCount; ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < kWordCount; ++j) {
            carry += uint64_t{a[i]} * b[j] + product[i + j];
            product[i + j] = static_cast<uint32_t>(carry);
            carry >>= kWordBits;
        }
        product[i + kWordCount] = static_cast<uint32_t>(carry);
    }

    // The product has 128 fraction bits. The lower 64 are dropped, and the highest of them decides the rounding.
    FixedPoint result(product[5], product[4], product[3], product[2]);
    if (product[1] >> (kWordBits - 1)) result += kStep;
    return *this = withSign(result, isNegative() != other.isNegative());
}

// Long division of the dividend's bits followed by 64 zeros. What is left stays below the divisor, which is at most
// 2^127, so doubling it loses nothing.
FixedPoint FixedPoint::dividedBy(const FixedPoint& divisor, FixedPoint* remainder) const {
    const FixedPoint by = magnitude(divisor);
    FixedPoint pending = magnitude(*this);
    FixedPoint left;
    FixedPoint quotient;
    for (int bit = 0; bit < kValueBits + kPartBits; ++bit) {
        left += left;
        if (pending.isNegative()) left += kStep;
        pending += pending;
        quotient += quotient;
        if (isSmallerMagnitude(left, by)) continue;
        left -= by;
        quotient += kStep;
    }

    const FixedPoint result = withSign(quotient, isNegative() != divisor.isNegative());
    if (remainder) *remainder = *this - result * divisor;
    return result;
}

FixedPoint FixedPoint::shifted(int32_t count, bool arithmetic) const {
    const uint64_t fill = arithmetic && isNegative() ? UINT64_MAX : 0;
    if (count >= kValueBits) return fromParts(fill, fill);
    if (count <= -kValueBits) return {};

    // The result is a window on the value, with zeros below it and the fill above.
    const uint64_t parts[] = {0, 0, m_fraction, m_integer, fill, fill};
    const auto partAt = [&parts](int firstBit) {
        const uint64_t* const part = parts + firstBit / kPartBits;
        const int offset = firstBit % kPartBits;
        return offset == 0 ? part[0] : part[0] >> offset | part[1] << (kPartBits - offset);
    };
    return fromParts(partAt(kValueBits + count + kPartBits), partAt(kValueBits + count));
}

}  // namespace nZOKT100
