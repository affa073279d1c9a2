// A dictionary whose class holds objects and a blob of its own.
#pragma once

#include "RackDictionary.h"

inline constexpr _GUID PresetsDictionaryID{
    0x7A1E40C3, 0x52B9, 0x4F06, {0x9D, 0x31, 0x0B, 0xE7, 0x64, 0xA8, 0x2C, 0x15}};

// All three attributes are class-level, and the references lead to samplers.
inline constexpr _GUID PresetID{0x2F8D96B1, 0xC047, 0x4A3E, {0xA5, 0x6C, 0x91, 0x1D, 0x38, 0xF2, 0x7B, 0xE0}};
inline constexpr uint32_t PresetDefaultTag = hwsAttributeID(hwsReferenceType, 300);
inline constexpr uint32_t PresetChoicesTag = hwsAttributeID(hwsReferenceArrayType, 301);
inline constexpr uint32_t PresetIconTag = hwsAttributeID(hwsBlobType, 302);
