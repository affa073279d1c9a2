#include <gtest/gtest.h>

#include <bitset>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>

#include "zo/bsl/FixedPoint128.h"

namespace nZOKT100 {

static void PrintTo(const FixedPoint& value, std::ostream* out) {
    *out << value.integerPart() << " + 0x" << std::hex << value.fractionPart() << std::dec << " steps";
}

}  // namespace nZOKT100

namespace {

using namespace nZOKT100;

// The independent calculation: 256-bit two's complement made of logic operations alone, so that it runs on a 32-bit
// processor too.
using Bits = std::bitset<256>;

Bits Add(Bits a, Bits b) {
    while (b.any()) {
        const Bits carries = (a & b) << 1;
        a ^= b;
        b = carries;
    }
    return a;
}

Bits Negate(const Bits& a) {
    return Add(~a, 1);
}

Bits Multiply(const Bits& a, const Bits& b) {
    Bits product;
    for (size_t i = 0; i < b.size(); ++i) {
        if (b[i]) product = Add(product, a << i);
    }
    return product;
}

bool Less(const Bits& a, const Bits& b) {
    return Add(a, Negate(b))[255];
}

Bits Widen(const FixedPoint& value, bool keepSign = true) {
    const Bits sign = keepSign && value.integerPart() < 0 ? ~Bits() << 128 : Bits();
    return sign | Bits(value.integerPart()) << 64 | Bits(value.fractionPart());
}

Bits Magnitude(const FixedPoint& value) {
    return value.integerPart() < 0 ? Negate(Widen(value)) : Widen(value);
}

FixedPoint Narrow(const Bits& bits) {
    const Bits part(UINT64_MAX);
    return FixedPoint::fromParts((bits >> 64 & part).to_ullong(), (bits & part).to_ullong());
}

// Words at the extremes are frequent, because carries and signs go wrong there.
FixedPoint RandomValue(std::mt19937& random) {
    uint32_t words[4];
    for (uint32_t& word : words) {
        const uint32_t choices[] = {0, 0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
        word = random() % 2 ? choices[random() % std::size(choices)] : random();
    }
    return {words[0], words[1], words[2], words[3]};
}

FixedPoint Of(double value) {
    return tFixedPoint128FloatingPointCtor(value);
}

TEST(FixedPoint, ArithmeticAgreesWithAnIndependentCalculation) {
    std::mt19937 random(1);
    for (int round = 0; round < 1000; ++round) {
        const FixedPoint a = RandomValue(random);
        const FixedPoint b = RandomValue(random);
        ASSERT_EQ(a + b, Narrow(Add(Widen(a), Widen(b))));
        ASSERT_EQ(a - b, Narrow(Add(Widen(a), Negate(Widen(b)))));
        ASSERT_EQ(a & b, Narrow(Widen(a) & Widen(b)));
        ASSERT_EQ(a < b, Less(Widen(a), Widen(b)));

        const Bits product = Add(Multiply(Magnitude(a), Magnitude(b)), Bits(1) << 63) >> 64;
        ASSERT_EQ(a * b, Narrow(a.isNegative() != b.isNegative() ? Negate(product) : product));

        const int count = round % 129;
        ASSERT_EQ(a.shifted(-count), Narrow(Widen(a) << count));
        ASSERT_EQ(a.shifted(count, true), Narrow(Widen(a) >> count));
        ASSERT_EQ(a.shifted(count, false), Narrow(Widen(a, false) >> count));
    }
}

TEST(FixedPoint, AQuotientIsTheLargestThatDoesNotExceedTheDividend) {
    std::mt19937 random(2);
    for (int round = 0; round < 1000; ++round) {
        const FixedPoint a = RandomValue(random).shifted(random() % 128, true);
        const FixedPoint b = RandomValue(random).shifted(random() % 128, true);
        const Bits dividend = Magnitude(a) << 64;
        if (!Less(dividend >> 127, Magnitude(b))) continue;  // The quotient does not fit, or there is none.

        const FixedPoint quotient = a.dividedBy(b);
        const Bits left = Add(dividend, Negate(Multiply(Magnitude(quotient), Magnitude(b))));
        ASSERT_FALSE(Less(left, 0));
        ASSERT_TRUE(Less(left, Magnitude(b)));
        ASSERT_TRUE(quotient.isZero() || quotient.isNegative() == (a.isNegative() != b.isNegative()));
    }
}

TEST(FixedPoint, TheRemainderHasTheSignOfTheDividend) {
    FixedPoint remainder;
    EXPECT_EQ(FixedPoint(-1).dividedBy(3, &remainder), -FixedPoint(0, 0, 0x55555555, 0x55555555));
    EXPECT_EQ(remainder, -FixedPoint(0, 0, 0, 1));
    EXPECT_EQ(FixedPoint::smallest().dividedBy(FixedPoint::smallest(), &remainder), 1);
    EXPECT_EQ(remainder, 0);
}

TEST(FixedPoint, ConvertsFromAndToDouble) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Of(-0.25), FixedPoint(0xFFFFFFFF, 0xFFFFFFFF, 0xC0000000, 0));
    EXPECT_EQ(Of(-0x1.Fp-64), -FixedPoint(0, 0, 0, 1));
    EXPECT_EQ(Of(0x1p-65), 0);
    for (const double beyond : {0x1p63, 1e300, kInfinity, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(Of(beyond), FixedPoint::largest());
        EXPECT_EQ(Of(-beyond), FixedPoint::smallest());
    }
    EXPECT_EQ(FixedPoint::smallest().toDouble(), -0x1p63);
    EXPECT_EQ(FixedPoint::largest().toDouble(), 0x1p63);

    std::mt19937_64 random(3);
    for (int exponent = -64; exponent <= 10; ++exponent) {
        const double value = std::ldexp(static_cast<double>(random() >> 11), exponent);
        EXPECT_EQ(Of(value).toDouble(), value);
        EXPECT_EQ(Of(-value).toDouble(), -value);
    }
}

TEST(FixedPoint, TheFirstErrorWinsAndBeatsAWarning) {
    EXPECT_EQ(MergeStatus(0, 5), 5);
    EXPECT_EQ(MergeStatus(5, 6), 5);
    EXPECT_EQ(MergeStatus(5, -50175), -50175);
    EXPECT_EQ(MergeStatus(-50003, -50175), -50003);
}

TEST(FixedPoint, RoundsByModeWithinBounds) {
    const struct {
        int mode;
        double value;
        int32_t rounded;
        int32_t status;
    } cases[] = {
        {1, 0.5, 0, 0},       {1, 1.5, 2, 0},        {1, 2.5, 2, 0},        {1, 2.51, 3, 0}, {1, -1.5, -2, 0},
        {1, -2.5, -2, 0},     {1, -0.5, 0, -50175},  {2, -0.25, 0, 0},      {2, 2.75, 2, 0}, {3, 0.25, 1, 0},
        {3, 2, 2, 0},         {3, -0.25, 0, -50175}, {4, -0.25, -1, 0},     {4, -2, -2, 0},  {4, 1.75, 1, 0},
        {5, 1.75, 1, -50003}, {3, 9.5, 10, -50175},  {2, -10, -10, -50175},
    };
    for (const auto& c : cases) {
        FixedPoint value = Of(c.value);
        int32_t status = 0;
        FixedPoint::Round(static_cast<Rounding>(c.mode), 9, -9, value, status);
        EXPECT_EQ(value, c.rounded) << c.value << " in mode " << c.mode;
        EXPECT_EQ(status, c.status) << c.value << " in mode " << c.mode;
    }
}

TEST(FixedPoint, ScalesBetweenSecondsAndEveryUnit) {
    constexpr uint32_t kSecondCode = 0x36CAD7C9;
    const struct {
        int offset;
        double seconds;
        double units;
    } cases[] = {{-18, 1.5, 1.5e18}, {-15, 1.5, 1.5e15}, {-12, 1.5, 1.5e12}, {-9, -1.5, -1.5e9},
                 {-7, 1.5, 1.5e7},   {-6, 1.5, 1.5e6},   {-3, 1.5, 1500},    {0, 0x1p34, 0x1p34},
                 {2, 90, 1.5},       {4, -5400, -1.5},   {6, 129600, 1.5}};
    for (const auto& c : cases) {
        const auto unit = static_cast<Unit>(kSecondCode + c.offset);
        FixedPoint value = Of(c.seconds);
        int32_t status = 0;
        FixedPoint::ScaleToUnit(Direction::fromNative, unit, value, status);
        EXPECT_EQ(value, Of(c.units));
        FixedPoint::ScaleToUnit(Direction::toNative, unit, value, status);
        EXPECT_EQ(value, Of(c.seconds));
        EXPECT_EQ(status, 0);
    }
}

TEST(FixedPoint, ScalingReportsAnOverflowEvenWhenTheSignSurvives) {
    for (const double seconds : {0x1p34, 2e10, -2e10}) {
        FixedPoint value = Of(seconds);
        int32_t status = 0;
        FixedPoint::ScaleToUnit(Direction::fromNative, Unit::nanosecond, value, status);
        EXPECT_EQ(status, -50175) << seconds;
    }
}

TEST(FixedPoint, ShiftsBetweenEpochs) {
    for (const auto& [year, offset] : {std::pair{1, 60052752000.0}, {1601, 9561628800.0}, {1970, -2082844800.0}}) {
        FixedPoint value;
        int32_t status = 0;
        FixedPoint::ShiftEpoch(Direction::fromNative, static_cast<Epoch>(year), value, status);
        EXPECT_EQ(value, Of(offset));
        FixedPoint::ShiftEpoch(Direction::toNative, static_cast<Epoch>(year), value, status);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(status, 0);

        value = offset > 0 ? FixedPoint::largest() : FixedPoint::smallest();
        FixedPoint::ShiftEpoch(Direction::fromNative, static_cast<Epoch>(year), value, status);
        EXPECT_EQ(status, -50175);
    }
}

TEST(FixedPoint, AnUnknownUnitOrEpochLeavesTheValue) {
    FixedPoint value = 7;
    int32_t unitStatus = 0;
    int32_t epochStatus = 0;
    FixedPoint::ScaleToUnit(Direction::fromNative, static_cast<Unit>(0x36CAD7CA), value, unitStatus);
    FixedPoint::ShiftEpoch(Direction::fromNative, static_cast<Epoch>(2000), value, epochStatus);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(unitStatus, -50003);
    EXPECT_EQ(epochStatus, -50003);
}

}  // namespace
