// The 16-byte id of objects, classes, interfaces, dictionaries, components and clients.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(_GUID) == 16);

// Names nothing.
inline constexpr _GUID GUID_NULL{};

// Negative, zero or positive. The order is unsigned and field by field, so the same in either byte order.
inline int CompareGuids(const _GUID& a, const _GUID& b) {
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1 ? -1 : 1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2 ? -1 : 1;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3 ? -1 : 1;
    const int order = std::memcmp(a.Data4, b.Data4, sizeof a.Data4);
    return (order > 0) - (order < 0);
}

inline bool operator==(const _GUID& a, const _GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool operator!=(const _GUID& a, const _GUID& b) {
    return !(a == b);
}

inline bool operator<(const _GUID& a, const _GUID& b) {
    return CompareGuids(a, b) < 0;
}

template <>
struct std::hash<_GUID> {
    size_t operator()(const _GUID& id) const noexcept {
        constexpr uint64_t kMixer = 0x9E3779B97F4A7C15;
        uint64_t half[2];
        std::memcpy(half, &id, sizeof half);
        uint64_t mixed = half[0] * kMixer;
        mixed = (mixed ^ (mixed >> 32) ^ half[1]) * kMixer;
        return static_cast<size_t>(mixed ^ (mixed >> 32));
    }
};
