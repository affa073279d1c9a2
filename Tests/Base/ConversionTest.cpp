#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "zo/bsl/Exception.h"
#include "zo/bsl/StringBase.h"
#include "zo/bsl/Utf8.h"
#include "zo/bsl/osdep/CodePage.h"

namespace {

using namespace std::literals;
using namespace zo::bsl;

TEST(CodePage, MapsUnitForUnitAndReplacesWhatDoesNotFit) {
    EXPECT_EQ(WString("A\xE9").view(), u"A\u00E9");
    EXPECT_EQ(String(u"\u00FF\u0100\u20AC").view(), "\xFF??");
    EXPECT_EQ(AsciiString(u"\u00E9\u20AC").view(), "\xE9?");

    String text("old");
    text = u"new";
    EXPECT_EQ(text.view(), "new");
}

TEST(CodePage, OnlyTerminatedTextEndsAtAZero) {
    const WString wide(u"a\0b"sv);
    EXPECT_EQ(String(wide).view(), "a\0b"sv);
    EXPECT_EQ(String(wide.begin(), wide.end()).view(), "a\0b"sv);
    EXPECT_EQ(WString("a\0b", 3).view(), wide.view());
    EXPECT_EQ(String(wide.c_str()).view(), "a");
    EXPECT_EQ(osdep::AnsiToWide("abc", 2, "").get(), u"ab"sv);
    EXPECT_EQ(osdep::AnsiToWide("abc", 9, "").get(), u"abc"sv);
    EXPECT_EQ(osdep::AnsiToWide("abc", -1, "").get(), u""sv);
}

TEST(CodePage, ANullTextGivesJustATerminator) {
    std::unique_ptr<char[]> first;
    char* last = nullptr;
    osdep::WideToAnsi(nullptr, u"anything", "", first, last);
    EXPECT_EQ(last, first.get());
    EXPECT_STREQ(last, "");
}

TEST(CodePage, RefusesAnUnknownLocale) {
    EXPECT_STREQ(osdep::WideToAnsi(u"a", "US-ASCII").get(), "a");
    EXPECT_THROW(osdep::WideToAnsi(u"a", "us-ascii"), exception::InvalidLocale);
    EXPECT_THROW(osdep::AnsiToWide("a", 1, "UTF-8"), exception::InvalidLocale);
}

TEST(Utf8, EncodesEachUnitOnItsOwn) {
    EXPECT_STREQ(WideToUtf8(u"a\u00E9\u20AC").get(), "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_STREQ(WideToUtf8(u"\U0001F600").get(), "\xED\xA0\xBD\xED\xB8\x80");
    EXPECT_STREQ(WideToUtf8(nullptr).get(), "");
    EXPECT_EQ(WideToUtf8Length(u"a\u00E9"), 3u);
    EXPECT_EQ(Utf8ToWide(nullptr, 5).get(), u""sv);
}

TEST(Utf8, EveryUnitSurvivesTheRoundTrip) {
    std::u16string units(0x10000, 0);
    std::iota(units.begin(), units.end(), 0);
    const char16_t* const end = units.data() + units.size();
    const size_t length = WideToUtf8Length(units.data(), end);
    const auto bytes = WideToUtf8(units.data(), end);

    ASSERT_EQ(length, 0x80u + 2 * 0x780 + 3 * 0xF800);
    ASSERT_EQ(Utf8ToWideLength(bytes.get(), length), units.size());
    EXPECT_TRUE(std::equal(units.begin(), units.end(), Utf8ToWide(bytes.get(), length).get()));
}

TEST(Utf8, EncodesLargeValuesInUpToSixBytes) {
    for (const auto& [value, expected] : {std::pair{0x10000u, "\xF0\x90\x80\x80"sv},
                                          {0x200000u, "\xF8\x88\x80\x80\x80"sv},
                                          {0x4000000u, "\xFC\x84\x80\x80\x80\x80"sv}}) {
        char bytes[6];
        EXPECT_EQ(std::string_view(bytes, encodeUtf8(bytes, value, false)), expected);
    }
}

TEST(Utf8, RefusesMalformedInputWithoutReadingPastIt) {
    for (const std::string_view bad : {"\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\x80", "\xBF\x80",
                                       "\xF0\x9F\x98\x80", "\xFF", "a\xC3", "\xE2\x82", "\xC3\x28", "\xE2\x82\xC0"}) {
        const std::vector<char> exact(bad.begin(), bad.end());
        EXPECT_THROW(Utf8ToWide(exact.data(), exact.size()), exception::InvalidSequence) << testing::PrintToString(bad);
    }
}

}  // namespace
