/*
 * Converts between UTF-8 and 16-bit units, one unit at a time. Both directions walk the input
 * twice: a counting pass gives the size of the buffer, and a second pass fills it. The decoder's
 * counting pass also makes sure that no sequence runs past the end, and the second pass relies on
 * that. Surrogates get no special treatment: a pair is written as two sequences of three bytes and
 * read back the same way. The converted buffers end in a zero.
 */
#include "zo/bsl/Utf8.h"

#include "zo/bsl/Exception.h"

namespace zo::bsl {
namespace {

// The sequences of one to six bytes, in this order.
struct Form {
    uint8_t leadMark;
    uint32_t maxValue;
};
// UINT32_MAX in the last form makes the search for a length in encodeUtf8 end for whatever value.
constexpr Form kForms[] = {{0x00, 0x7F},     {0xC0, 0x7FF},     {0xE0, 0xFFFF},
                           {0xF0, 0x1FFFFF}, {0xF8, 0x3FFFFFF}, {0xFC, UINT32_MAX}};

constexpr uint8_t kContinuationMark = 0x80;
constexpr uint8_t kContinuationMask = 0x3F;
constexpr int kContinuationBits = 6;

[[noreturn]] void refuse(int32_t line) {
    exception::throwAt(exception::InvalidSequence(), "zo/bsl/Utf8ToWide", line);
}

// A stray continuation byte announces two bytes, and is refused when they are decoded.
size_t announcedLength(uint8_t lead) {
    if (lead <= kForms[0].maxValue) return 1;
    if (lead < kForms[2].leadMark) return 2;
    if (lead < kForms[3].leadMark) return 3;
    // A 16-bit unit needs three bytes at most, so leads of longer forms are refused.
    refuse(__LINE__);
}

// Refuses with the given line a wrong mark on any byte, and a value that has a shorter form.
char16_t decodeLongSequence(const char* sequence, size_t length, int32_t line) {
    const uint8_t lead = sequence[0];
    if (lead < kForms[length - 1].leadMark) refuse(line);

    uint32_t value = lead - kForms[length - 1].leadMark;
    for (size_t i = 1; i < length; ++i) {
        const uint8_t byte = sequence[i];
        if ((byte & ~kContinuationMask) != kContinuationMark) refuse(line);
        // For E2 82 AC, value starts as 2, becomes 2 << 6 | 2 = 0x82 and then 0x82 << 6 | 0x2C =
        // 0x20AC.
        value = (value << kContinuationBits) | (byte & kContinuationMask);
    }
    // C0 80 would give 0, which fits in one byte, and is refused here.
    if (value <= kForms[length - 2].maxValue) refuse(line);
    return static_cast<char16_t>(value);
}

const char16_t* endOf(const char16_t* text) {
    return text + WString::Text(text).size();
}

}  // namespace

size_t decodeUtf8Sequence(char16_t* unit, const char* sequence, bool countOnly) {
    const uint8_t lead = sequence[0];
    const size_t length = announcedLength(lead);
    char16_t value = lead;
    // With separate calls, the reported __LINE__ tells the two lengths apart.
    if (length == 2) value = decodeLongSequence(sequence, length, __LINE__);
    if (length == 3) value = decodeLongSequence(sequence, length, __LINE__);
    if (!countOnly) *unit = value;
    return length;
}

size_t Utf8ToWideLength(const char* data, size_t length) {
    size_t count = 0;
    for (size_t offset = 0; data && offset < length; ++count) {
        // Must come before the decoding, which reads the announced bytes without knowing the end.
        if (announcedLength(data[offset]) > length - offset) refuse(__LINE__);
        offset += decodeUtf8Sequence(nullptr, data + offset, true);
    }
    return count;
}

std::unique_ptr<char16_t[]> Utf8ToWide(const char* data, size_t length) {
    const size_t count = Utf8ToWideLength(data, length);
    auto units = std::make_unique<char16_t[]>(count + 1);
    for (size_t i = 0; i < count; ++i) data += decodeUtf8Sequence(&units[i], data, false);
    return units;
}

size_t encodeUtf8(char* sequence, uint32_t value, bool countOnly) {
    size_t length = 1;
    while (value > kForms[length - 1].maxValue) ++length;
    if (countOnly) return length;

    // Fills from the last byte, six bits at a time; what is left belongs in the lead. 0x20AC gives
    // AC, then 82, then E0 | 2 = E2.
    for (size_t i = length - 1; i > 0; --i, value >>= kContinuationBits) {
        sequence[i] = static_cast<char>(kContinuationMark | (value & kContinuationMask));
    }
    sequence[0] = static_cast<char>(kForms[length - 1].leadMark | value);
    return length;
}

size_t WideToUtf8Length(const char16_t* first, const char16_t* last) {
    size_t length = 0;
    for (; first && first != last; ++first) length += encodeUtf8(nullptr, *first, true);
    return length;
}

size_t WideToUtf8Length(const char16_t* text) {
    return WideToUtf8Length(text, endOf(text));
}

std::unique_ptr<char[]> WideToUtf8(const char16_t* first, const char16_t* last) {
    const size_t length = WideToUtf8Length(first, last);
    auto bytes = std::make_unique<char[]>(length + 1);
    for (size_t offset = 0; offset < length; ++first) offset += encodeUtf8(&bytes[offset], *first, false);
    return bytes;
}

std::unique_ptr<char[]> WideToUtf8(const char16_t* text) {
    return WideToUtf8(text, endOf(text));
}

}  // namespace zo::bsl
