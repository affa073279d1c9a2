/*
 * Checks String and WString against the standard strings and pins down where they differ: how
 * capacity grows and shrinks, how case is folded, and which exception a bad position or length
 * raises. Most cases are single worked examples; one test runs random edits on a WString and a
 * std::u16string side by side. Several expectations concern the buffer rather than the text,
 * because callers may hold pointers into it or pass them back as the source of an edit.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Thrown.h"
#include "zo/bsl/Exception.h"
#include "zo/bsl/StringBase.h"

namespace {

using namespace std::literals;
using zo::bsl::String;
using zo::bsl::WString;
using zo::bsl::exception::OutOfRange2;

constexpr auto npos = String::npos;

TEST(String, ANullPointerIsTheEmptyText) {
    const char* const null = nullptr;
    EXPECT_STREQ(String(null).c_str(), "");
    EXPECT_EQ(String(null, 0u).capacity(), 0u);
    EXPECT_TRUE(WString(null).empty());
    String text("ab");
    // A null pointer counts as empty even with a length of 3, so nothing is read through it.
    EXPECT_EQ(text.append(null).append(null, 3).view(), "ab");
    EXPECT_STREQ((text = null).c_str(), "");
}

TEST(String, ConvertsToAndFromTheStandardStrings) {
    const WString text = u"a\0b"s;
    EXPECT_TRUE(text.containsNul());
    EXPECT_EQ(std::u16string(text), u"a\0b"s);
    EXPECT_EQ((u"<" + text + u">"sv).view(), u"<a\0b>"sv);
    // The view points into the string's own buffer; nothing is copied.
    EXPECT_EQ(std::u16string_view(text).data(), text.c_str());
}

TEST(String, AppendingDoublesTheNewLength) {
    WString text(4, u'a');
    EXPECT_EQ(text.capacity(), 4u);
    // Five units do not fit in 4, so the new buffer holds 2 * 5 = 10. The next five fill it
    // exactly, and the eleventh leads to 22.
    EXPECT_EQ((text += u'b').capacity(), 10u);
    EXPECT_EQ((text += u"cdefg").capacity(), 10u);
    EXPECT_EQ((text += u'h').capacity(), 22u);
    // The count is an upper limit: 3 are asked for, but the source ends after two.
    EXPECT_EQ(text.append(u"ij", 3).view(), u"aaaabcdefghij");
}

TEST(String, AssignmentKeepsABufferOfUpToTwiceTheNeed) {
    const String ten(10, 'x');
    // Ten units are needed. A buffer of 21 exceeds twice that and is replaced by one of exactly
    // 10, 20 is just kept, and 5 is too small.
    for (const auto& [before, after] : {std::pair{21u, 10u}, {20u, 20u}, {10u, 10u}, {5u, 10u}}) {
        String text(before, 'y');
        text = ten;
        EXPECT_EQ(text.capacity(), after);
        EXPECT_STREQ(text.c_str(), ten.c_str());
    }
}

TEST(String, MayBeItsOwnSource) {
    String text("abc");
    EXPECT_EQ((text += text).view(), "abcabc");
    // The inserted text is the whole old value, "abcabc", between "a" and "cabc". It must be read
    // before the edit overwrites it.
    EXPECT_EQ(text.replace(1, 1, text).view(), "aabcabccabc");
    EXPECT_EQ((text = text.c_str()).view(), "aabcabccabc");
    // The source is the tail of the buffer being assigned to, from index 8 on.
    EXPECT_EQ((text = text.c_str() + 8).view(), "abc");
}

TEST(String, RandomEditsAgreeWithTheStandardString) {
    // The fixed seed makes each run repeat the same edits.
    std::mt19937 random(1);
    WString text;
    std::u16string model;
    for (int step = 0; step < 5000; ++step) {
        // pos may equal the length but not exceed it, as both strings would throw there.
        const uint32_t pos = random() % (model.size() + 1);
        // About one count in 16 is npos, which means up to the end.
        const uint32_t count = random() % 16 == 0 ? npos : random() % 8;
        std::u16string other(random() % 12, 0);
        // Units from 0 to 4 put zeros inside the text, where code that stops at a terminator would
        // go wrong.
        for (char16_t& unit : other) unit = random() % 5;
        const uint32_t otherPos = random() % (other.size() + 1);

        switch (random() % 5) {
            case 0:
                text.append(other, otherPos, count);
                model.append(other, otherPos, count);
                break;
            case 1:
                text.erase(pos, count);
                model.erase(pos, count);
                // Erasing gives memory back: at most twice the remaining length is kept, and
                // nothing for an empty text.
                ASSERT_LE(text.capacity(), 2 * text.length());
                break;
            case 2:
                text.replace(pos, count, other, otherPos, 6);
                model.replace(pos, count, other, otherPos, 6);
                break;
            case 3:
                text.resize(pos + otherPos, u'x');
                model.resize(pos + otherPos, u'x');
                break;
            default:
                ASSERT_EQ(text.substr(pos, count).view(), model.substr(pos, count));
        }
        ASSERT_EQ(text.view(), model);
        // Holds for an empty text as well, so end() must always point at a readable zero.
        ASSERT_EQ(*text.end(), 0);
        ASSERT_GE(text.capacity(), text.length());
    }
}

TEST(String, CopyWritesNoTerminatorAndEraseAnswersThePositionInTheNewBuffer) {
    String text("abcdef");
    char buffer[] = "....";
    // From position 4 only two characters are left, whatever the count. Position 6, the length
    // itself, is still valid and copies none.
    EXPECT_EQ(text.copy(buffer, 10, 4), 2u);
    EXPECT_EQ(text.copy(buffer, 10, 6), 0u);
    EXPECT_STREQ(buffer, "ef..");
    // Two characters remain of six, so the buffer shrinks and the answer must point into the new
    // one.
    EXPECT_EQ(*text.erase(text.begin() + 1, text.end() - 1), 'f');
    EXPECT_EQ(text.view(), "af");
}

TEST(String, APositionBeyondTheEndThrowsAndChangesNothing) {
    String text("abc");
    char buffer[4];
    // Position 3 would still be valid in a text of three; 4 is the first that is not. Equal
    // expected numbers mean that the calls report from the same check.
    EXPECT_EQ(LineThrown<OutOfRange2>([&] { String(text, 4, 1); }), 539);
    EXPECT_EQ(LineThrown<OutOfRange2>([&] { text.substr(4); }), 539);
    EXPECT_EQ(LineThrown<OutOfRange2>([&] { text.append(text, 4, 1); }), 539);
    EXPECT_EQ(LineThrown<OutOfRange2>([&] { text.compareNoCase(4, 1, "a"); }), 539);
    EXPECT_EQ(LineThrown<OutOfRange2>([&] { text.copy(buffer, 1, 4); }), 895);
    EXPECT_EQ(LineThrown<OutOfRange2>([&] { text.erase(4); }), 1055);
    EXPECT_EQ(LineThrown<OutOfRange2>([&] { text.replace(4, 1, "x"); }), 1089);
    // Here the position in the text is fine and the one in the source is not.
    EXPECT_EQ(LineThrown<OutOfRange2>([&] { text.replace(0, 1, "x", 2); }), 1089);
    EXPECT_EQ(text.view(), "abc");
}

TEST(String, RefusesALengthThatWouldWrap) {
    WString text(u"abc");
    EXPECT_THROW(WString(npos, u'x'), std::bad_alloc);
    // 3 + (npos - 1) would wrap round to a tiny length, and the fill would run far past the
    // buffer.
    EXPECT_THROW(text.append(npos - 1, u'x'), std::bad_alloc);
    const std::u16string_view huge(u"", npos - 3);  // It is never read.
    EXPECT_EQ(LineThrown<zo::bsl::exception::BoundExceeded2>([&] { text.replace(0, 0, huge); }), 1095);
    EXPECT_EQ(text.view(), u"abc");
}

TEST(StringOrder, TheOperatorsFoldCaseAndCompareDoesNot) {
    const WString lower(u"abc");
    EXPECT_TRUE(lower == WString(u"ABC"));
    EXPECT_FALSE(lower != u"ABC" || lower < u"ABC" || lower > u"ABC");
    EXPECT_TRUE(lower < u"B");
    // The result shows that letters fold to upper case: 'A' is 0x41 and '_' 0x5F, while 'a' is
    // 0x61.
    EXPECT_TRUE(lower < u"_");  // The underscore lies between the two cases.
    EXPECT_EQ(lower.compare(u"ABC"), 0x20);
    EXPECT_EQ(lower.compareNoCase(1, npos, u"BCD", 2), 0);
    // Only ASCII letters fold, though these two also differ by just 0x20.
    EXPECT_TRUE(WString(u"\u00E9") != u"\u00C9");
    // The low bytes are 0x61 and 0x41, so folding by the low byte alone would make them equal.
    EXPECT_TRUE(WString(u"\u0161") != u"\u0141");
}

TEST(StringOrder, UnitsAreUnsignedAndAPrefixComesFirst) {
    EXPECT_GT(WString(u"\xFFFF").compare(u"A"), 0);
    EXPECT_GT(String("\xE9").compare("E"), 0);
    EXPECT_GT(String("\xE9").compareNoCase("E"), 0);
    EXPECT_EQ(String("ab").compare("abc"), -1);
    // The difference is taken against the terminator, 0. The wide form reports 'b' as 0x62, the
    // narrow one below as 'B', 0x42.
    EXPECT_EQ(zo::bsl::compareNoCase(u"ab", u"A"), 0x62);
    EXPECT_EQ(zo::bsl::compareNoCase("A", "ab"), -0x42);
}

TEST(StringOrder, OnlyTheTerminatedFormsStopAtAnInnerZero) {
    const WString a(u"x\0a"sv);
    const WString b(u"x\0b"sv);
    // The members compare by length and reach the units after the zero; the free functions see
    // just "x".
    EXPECT_LT(a.compare(b), 0);
    EXPECT_LT(a.compareNoCase(b), 0);
    EXPECT_EQ(zo::bsl::compare(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(zo::bsl::compareNoCase(a.c_str(), b.c_str()), 0);
}

TEST(StringSearch, AnswersAPositionOrNpos) {
    const String text("abcbc");
    EXPECT_EQ(text.find('b', 2), 3u);
    EXPECT_EQ(text.find('b', 6), npos);
    EXPECT_EQ(text.find("bc", 2), 3u);
    EXPECT_EQ(text.find("cd"), npos);
    EXPECT_EQ(text.rfind('c', 3), 2u);
    EXPECT_EQ(text.rfind("bc"), 3u);
    // The position limits where a match may start: "bc" is at 1 and 3, and only 1 is not above 2.
    EXPECT_EQ(text.rfind("bc", 2), 1u);
    EXPECT_EQ(text.rfind("abcbcb"), npos);
    EXPECT_EQ(text.find_first_of("xc"), 2u);
    EXPECT_EQ(text.find_first_not_of("ab"), 2u);
    EXPECT_EQ(text.find_last_of("ab"), 3u);
    EXPECT_EQ(text.find_last_of('b', 2), 1u);
    EXPECT_EQ(text.find_last_not_of('c'), 3u);
    EXPECT_EQ(String("a\0b"sv).find('b'), 2u);
}

TEST(StringSearch, CopesWithEmptyOperands) {
    const String text("abc");
    EXPECT_EQ(text.find("", 2), 2u);
    // Unlike std::string, an empty text is not found at the very end, though rfind does answer the
    // length.
    EXPECT_EQ(text.find("", 3), npos);
    EXPECT_EQ(text.rfind(""), 3u);
    EXPECT_EQ(text.find_first_of(""), npos);
    EXPECT_EQ(String().find(""), npos);
    // A backward search starts at the last unit, and an empty text has none.
    EXPECT_EQ(String().find_last_of('/', 0), npos);
    EXPECT_EQ(String().find_last_not_of("/", 1), npos);
}

}  // namespace
