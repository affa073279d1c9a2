/*
 * Pins down the bytes that strings and Guids are serialized to, and the bounds checks underneath.
 * ExpectForm takes a value through a full round trip and hands each cut-off prefix of its bytes to
 * ExpectRefused. Both watch a cursor that serialize and deserialize advance on success and must
 * leave in place on failure.
 */
#include <gtest/gtest.h>

#include <string>

#include "zo/bsl/Guid.h"
#include "zo/bsl/StringBase.h"
#include "zo/bsl/little_endian.h"

namespace {

using namespace std::literals;
using namespace zo::bsl;
using exception::BufferOverflow;
using exception::DeserializationError;

// Reading the bytes must throw E, and leave the cursor and the value alone.
template <class E, class T>
void ExpectRefused(std::string bytes, const T& before) {
    T value = before;
    char* cursor = bytes.data();
    EXPECT_THROW(value.deserialize(cursor, bytes.data() + bytes.size()), E) << testing::PrintToString(bytes);
    EXPECT_EQ(cursor, bytes.data());
    EXPECT_TRUE(value == before);
}

// The value must be written as `form` and read back over `other`; any shorter buffer must be refused untouched.
template <class T>
void ExpectForm(const T& value, const std::string& form, T other) {
    ASSERT_EQ(value.serializedSize(), form.size());
    std::string buffer(form.size(), '.');
    char* const end = buffer.data() + buffer.size();
    char* cursor = buffer.data();

    // One byte short. The same cursor serves the next write, which would fail if this one had
    // moved it.
    EXPECT_THROW(value.serialize(cursor, end - 1), BufferOverflow);
    EXPECT_EQ(buffer, std::string(form.size(), '.'));
    value.serialize(cursor, end);
    EXPECT_EQ(buffer, form);
    EXPECT_EQ(cursor, end);

    for (size_t size = 0; size < form.size(); ++size) ExpectRefused<DeserializationError>(form.substr(0, size), other);
    cursor = buffer.data();
    other.deserialize(cursor, end);
    EXPECT_TRUE(other == value);
    EXPECT_EQ(cursor, end);
}

TEST(LittleEndian, PutsTheLowestByteFirst) {
    char buffer[7];
    char* cursor = buffer;
    little_endian::write(uint8_t{0xFE}, cursor, std::end(buffer));
    little_endian::write(uint32_t{0x92345678}, cursor, std::end(buffer));
    little_endian::write(int16_t{-2}, cursor, std::end(buffer));
    // The three writes fill the 7 bytes exactly: 1 + 4 + 2. The last two are -2, or 0xFFFE, low
    // byte first.
    EXPECT_EQ(std::string(buffer, cursor), "\xFE\x78\x56\x34\x92\xFE\xFF");

    uint32_t word = 0;
    int16_t half = 0;
    cursor = buffer + 1;
    little_endian::read(word, cursor, std::end(buffer));
    little_endian::read(half, cursor, std::end(buffer));
    EXPECT_EQ(word, 0x92345678u);
    EXPECT_EQ(half, -2);
}

TEST(LittleEndian, TheBoundsChecksDoNotWrap) {
    const char* const top = reinterpret_cast<const char*>(UINTPTR_MAX);
    const char* const nearTop = reinterpret_cast<const char*>(UINTPTR_MAX - 3);
    EXPECT_NO_THROW(little_endian::checkWrite(0, top, top));
    EXPECT_NO_THROW(little_endian::checkWrite(3, nearTop, top));
    // nearTop + 4 wraps to address 0, which a test of cursor + size against the end would accept.
    EXPECT_THROW(little_endian::checkWrite(4, nearTop, top), BufferOverflow);
    EXPECT_THROW(little_endian::checkRead(UINT32_MAX, nearTop, top), DeserializationError);
    // Here the cursor lies past the end, so an unsigned difference would look like a huge
    // remainder.
    EXPECT_THROW(little_endian::checkRead(1, top, nearTop), DeserializationError);
}

TEST(Serialization, ANarrowStringCountsItsTerminator) {
    // The count is 4: three characters, the inner zero included, plus the terminator.
    ExpectForm<String>("a\0b"sv, "\4\0\0\0a\0b\0"s, "old");
    ExpectForm<String>("", "\1\0\0\0\0"s, "old");
    // Three bytes are announced and present, but the last is no terminator.
    ExpectRefused<DeserializationError, String>("\3\0\0\0abc"s, "old");
    ExpectRefused<DeserializationError, String>("\0\0\0\0"s, "old");
}

TEST(Serialization, AWideStringIsUnterminatedUtf8) {
    // The count is in UTF-8 bytes, not units: 2 + 1 + 3 = 6.
    ExpectForm<WString>(u"\u00E9\0\u20AC"sv, "\6\0\0\0\xC3\xA9\0\xE2\x82\xAC"s, u"old");
    ExpectForm<WString>(u"", "\0\0\0\0"s, u"old");
    // 0xC3 opens a two-byte sequence, which 0x28 cannot continue.
    ExpectRefused<exception::InvalidSequence, WString>("\2\0\0\0\xC3\x28"s, u"old");
    ExpectRefused<DeserializationError, WString>("\xFF\xFF\xFF\xFFxy"s, u"old");
}

TEST(Serialization, AGuidHasLittleEndianFields) {
    const Guid id(_GUID{0x01020304, 0x0506, 0x0708, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}});
    ExpectForm(id, "\4\3\2\1\6\5\10\7abcdefgh", Guid());
}

}  // namespace
