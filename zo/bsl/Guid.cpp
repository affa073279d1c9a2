/*
 * Converts a GUID between its binary fields, the braced 38-character text and a serialized form.
 * Parsing takes hex digits of either case, while formatting writes capitals, and a malformed text
 * raises BadGuidString with a line number that depends on the kind of mistake. Both serializing
 * directions go through the fields in the same order, so they must be changed together.
 */
#include "zo/bsl/Guid.h"

#include <cinttypes>
#include <cstdio>

#include "zo/bsl/Exception.h"
#include "zo/bsl/little_endian.h"
#include "zo/bsl/osdep/MakeGUID.h"

namespace zo::bsl {
namespace {

// Two braces, four hyphens and 32 digits.
constexpr size_t kTextLength = 38;

// The lines that BadGuidString reports.
constexpr int32_t kBadDigitLine = 58;
constexpr int32_t kBadPunctuationLine = 82;
constexpr int32_t kBadLengthLine = 250;

[[noreturn]] void refuse(int32_t line) {
    exception::throwAt(exception::BadGuidString(), "zo/bsl/Guid", line);
}

uint8_t digitValue(char16_t unit) {
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
    refuse(kBadDigitLine);
}

void skip(char16_t punctuation, const char16_t*& cursor) {
    if (*cursor++ != punctuation) refuse(kBadPunctuationLine);
}

// Reads two digits for each byte of the field, which must be 0 to begin with.
template <class T>
void readHex(T& field, const char16_t*& cursor) {
    for (size_t i = 0; i < 2 * sizeof field; ++i) field = static_cast<T>(field << 4 | digitValue(*cursor++));
}

}  // namespace

Guid Guid::create() {
    _GUID value;
    return Guid(osdep::MakeGUID(value));
}

void Guid::toString(WString& text) const {
    const uint8_t* const tail = m_value.Data4;
    char narrow[kTextLength + 1];
    // The precisions pad with zeros, so small values fill the full length too: a Data1 of 0x1A
    // gives 0000001A.
    std::snprintf(narrow, sizeof narrow, "{%.8" PRIX32 "-%.4X-%.4X-%.2X%.2X-%.2X%.2X%.2X%.2X%.2X%.2X}", m_value.Data1,
                  m_value.Data2, m_value.Data3, tail[0], tail[1], tail[2], tail[3], tail[4], tail[5], tail[6], tail[7]);
    text = narrow;
}

void Guid::fromString(WString::Text text) {
    // The cursor is not compared with the end later on. Exactly 38 units are consumed below, so
    // this test keeps the reads inside the text.
    if (text.size() != kTextLength) refuse(kBadLengthLine);

    // Parses into a local, so that a throw halfway leaves m_value as it was.
    _GUID parsed = GUID_NULL;
    const char16_t* cursor = text.data();
    skip(u'{', cursor);
    readHex(parsed.Data1, cursor);
    skip(u'-', cursor);
    readHex(parsed.Data2, cursor);
    skip(u'-', cursor);
    readHex(parsed.Data3, cursor);
    for (size_t i = 0; i < sizeof parsed.Data4; ++i) {
        // Splits Data4 into two and six bytes, which are the last groups of 4 and 12 digits.
        if (i == 0 || i == 2) skip(u'-', cursor);
        readHex(parsed.Data4[i], cursor);
    }
    skip(u'}', cursor);
    m_value = parsed;
}

void Guid::serialize(char*& cursor, const char* end) const {
    // Checks the room for the whole GUID before the first field is written.
    little_endian::checkWrite(serializedSize(), cursor, end);
    little_endian::write(m_value.Data1, cursor, end);
    little_endian::write(m_value.Data2, cursor, end);
    little_endian::write(m_value.Data3, cursor, end);
    for (const uint8_t byte : m_value.Data4) little_endian::write(byte, cursor, end);
}

void Guid::deserialize(char*& cursor, const char* end) {
    little_endian::checkRead(serializedSize(), cursor, end);
    little_endian::read(m_value.Data1, cursor, end);
    little_endian::read(m_value.Data2, cursor, end);
    little_endian::read(m_value.Data3, cursor, end);
    for (uint8_t& byte : m_value.Data4) little_endian::read(byte, cursor, end);
}

}  // namespace zo::bsl
