/*
 * Converts between a 32-bit number and four bytes, lowest first, independent of the host's byte
 * order and alignment.
 */
#pragma once

#include <cstdint>

inline uint32_t LoadLittleEndian(const char* bytes) {
    const auto at = [bytes](int index) { return uint32_t{static_cast<uint8_t>(bytes[index])}; };
    return at(0) | at(1) << 8 | at(2) << 16 | at(3) << 24;
}

inline void StoreLittleEndian(char* bytes, uint32_t value) {
    for (int index = 0; index < 4; ++index) bytes[index] = static_cast<char>(value >> (8 * index));
}
