// The ids of three dictionaries, lowerdd.out, middledd.out and upperdd.out. Each has a chain of two classes, which
// begins at the end of the chain before.
#pragma once

#include <cstdint>

#include "hws/Dictionary.h"

inline constexpr int32_t kLayerClassCount = 6;

constexpr _GUID LayerDictionaryID(int32_t layer) {
    return {0x7A000000U + layer, 0x1111, 0x4222, {0x83, 1, 2, 3, 4, 5, 6, 7}};
}

constexpr _GUID LayerClassID(int32_t index) {
    return {0x7B000000U + index, 0x1111, 0x4222, {0x83, 1, 2, 3, 4, 5, 6, 7}};
}

constexpr int32_t LayerNeoID(int32_t index) {
    return 997 + index;  // Across 1000, where the order of the keys is not that of the numbers.
}

constexpr uint32_t LayerTag(int32_t layer) {
    return hwsAttributeID(hwsU32Type, 200 + layer);
}
