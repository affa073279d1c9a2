// Integers in a caller's byte buffer, least significant byte first and unaligned, whatever the processor's own order.
// A cursor moves past what is written or read. An operation that throws leaves the cursor and the buffer alone.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "zo/bsl/Exception.h"

namespace zo::bsl::little_endian {
namespace detail {

inline constexpr const char* kFile = "Depends/tlk/include/zo/bsl/little_endian";

// Compares with the room that is left, because cursor + count may wrap around.
inline bool fits(uint32_t count, const char* cursor, const char* end) {
    return cursor <= end && count <= static_cast<size_t>(end - cursor);
}

template <class T>
inline constexpr bool kIsWord = std::is_integral_v<T> && sizeof(T) <= sizeof(uint32_t);

}  // namespace detail

// Throws BufferOverflow unless there is room for `count` bytes.
inline void checkWrite(uint32_t count, const char* cursor, const char* end) {
    if (!detail::fits(count, cursor, end)) exception::throwAt(exception::BufferOverflow(), detail::kFile, __LINE__);
}

// Throws DeserializationError unless `count` bytes are left.
inline void checkRead(uint32_t count, const char* cursor, const char* end) {
    if (!detail::fits(count, cursor, end)) {
        exception::throwAt(exception::DeserializationError(), detail::kFile, __LINE__);
    }
}

template <class T>
void write(T value, char*& cursor, const char* end) {
    static_assert(detail::kIsWord<T>);
    checkWrite(sizeof value, cursor, end);
    const uint32_t bits = static_cast<std::make_unsigned_t<T>>(value);
    for (size_t i = 0; i < sizeof value; ++i) *cursor++ = static_cast<char>(bits >> (i * CHAR_BIT));
}

template <class T>
void read(T& value, char*& cursor, const char* end) {
    static_assert(detail::kIsWord<T>);
    checkRead(sizeof value, cursor, end);
    uint32_t bits = 0;
    for (size_t i = 0; i < sizeof value; ++i) bits |= uint32_t{static_cast<uint8_t>(*cursor++)} << (i * CHAR_BIT);
    value = static_cast<T>(bits);
}

}  // namespace zo::bsl::little_endian
