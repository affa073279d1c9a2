#include "zo/bsl/Guid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "Thrown.h"
#include "zo/bsl/Exception.h"

namespace {

using zo::bsl::Guid;
using zo::bsl::WString;

constexpr _GUID kSample = {0x0123ABCD, 0x00EF, 0xF001, {0x80, 0x09, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x06}};

uint64_t TimestampOf(const _GUID& id) {
    return uint64_t{id.Data3 & 0x0FFFu} << 48 | uint64_t{id.Data2} << 32 | id.Data1;
}

TEST(Guid, RecordsOrderByUnsignedFields) {
    const _GUID ascending[] = {{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0x01}},
                               {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0xFF}},
                               {0, 0, 0, {1}},
                               {0, 0, 0x0001, {}},
                               {0, 0, 0x8000, {}},
                               {0, 0x0001, 0, {}},
                               {0, 0x8000, 0, {}},
                               {0x00000001, 0, 0, {}},
                               {0x7F000000, 0, 0, {}},
                               {0x80000000, 0, 0, {}}};
    for (const _GUID& a : ascending) {
        for (const _GUID& b : ascending) {
            EXPECT_EQ(CompareGuids(a, b), (&a > &b) - (&a < &b));
            EXPECT_EQ(a < b, &a < &b);
        }
    }
}

TEST(Guid, WritesUpperCaseAndReadsEither) {
    WString text(u"old");
    Guid(kSample).toString(text);
    EXPECT_EQ(text.view(), u"{0123ABCD-00EF-F001-8009-A1B2C3D4E506}");
    EXPECT_EQ(Guid(text).value(), kSample);
    EXPECT_EQ(Guid(u"{0123abcd-00ef-f001-8009-a1b2c3d4e506}").value(), kSample);
    EXPECT_TRUE(Guid(u"{00000000-0000-0000-0000-000000000000}").isNull());
}

TEST(Guid, BadTextThrowsAndKeepsTheValue) {
    const struct {
        const char16_t* text;
        int32_t line;
    } cases[] = {
        {u"{00000000-0000-0000-0000-00000000000}", 250},      {u"{00000000-0000-0000-0000-000000000000} ", 250},
        {u"(00000000-0000-0000-0000-000000000000}", 82},      {u"{00000000-0000-0000-0000-000000000000)", 82},
        {u"{00000000-0000-0000-00000000000000000}", 82},      {u"{0000000g-0000-0000-0000-000000000000}", 58},
        {u"{00000000-0000-0000-0000-00000000000\u0130}", 58},
    };
    Guid id(kSample);
    for (const auto& c : cases) {
        EXPECT_EQ(LineThrown<zo::bsl::exception::BadGuidString>([&] { id.fromString(c.text); }), c.line);
        EXPECT_EQ(id.value(), kSample);
    }
}

TEST(Guid, NewOnesCarryARisingTimestampOfThePresent) {
    constexpr int64_t kSecondsFrom1582To1970 = 12'219'292'800;
    _GUID previous = Guid::create().value();
    const int64_t seconds = TimestampOf(previous) / 10'000'000 - kSecondsFrom1582To1970;
    EXPECT_NEAR(seconds, std::time(nullptr), 600);

    for (int i = 0; i < 1000; ++i) {
        const _GUID id = Guid::create().value();
        ASSERT_GT(TimestampOf(id), TimestampOf(previous));
        ASSERT_EQ(id.Data3 >> 12, 1);
        ASSERT_EQ(id.Data4[0] >> 6, 2);
        ASSERT_EQ(std::memcmp(id.Data4, previous.Data4, sizeof id.Data4), 0);
        previous = id;
    }
}

}  // namespace
