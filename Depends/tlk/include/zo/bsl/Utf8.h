// Conversion between UTF-8 and 16-bit units, each unit on its own: a surrogate pair becomes two sequences of three
// bytes, and sequences of four bytes are refused. A null text is the empty text. Buffers are new and terminated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zo::bsl {

// Malformed or cut-off input throws InvalidSequence. Nothing beyond `length` is read.
std::unique_ptr<char16_t[]> Utf8ToWide(const char* data, size_t length);
size_t Utf8ToWideLength(const char* data, size_t length);

// Returns the length of the sequence, all of which must be readable, and stores its unit unless `countOnly`.
size_t decodeUtf8Sequence(char16_t* unit, const char* sequence, bool countOnly);

std::unique_ptr<char[]> WideToUtf8(const char16_t* first, const char16_t* last);
std::unique_ptr<char[]> WideToUtf8(const char16_t* text);
size_t WideToUtf8Length(const char16_t* first, const char16_t* last);
size_t WideToUtf8Length(const char16_t* text);

// Returns the length of the value's sequence, 1 to 6, and writes it unless `countOnly`.
size_t encodeUtf8(char* sequence, uint32_t value, bool countOnly);

}  // namespace zo::bsl
