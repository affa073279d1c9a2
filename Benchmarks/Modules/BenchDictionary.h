// The ids of the benchmarks' dictionary, benchdd.out.
#pragma once

#include <cstdint>

#include "hws/Dictionary.h"

inline constexpr _GUID BenchDictionaryID{0x5D1E7B30, 0x94A2, 0x4C6F, {0x8B, 0x17, 0xE0, 0x3C, 0x52, 0xA9, 0x6D, 0x41}};

// What the store is full of: four integers, two doubles and two short strings. No expert serves it.
inline constexpr _GUID PointID{0x2B8F60C4, 0x71D9, 0x4E35, {0xA6, 0x4C, 0x19, 0xF7, 0x83, 0x0B, 0xD2, 0x5E}};
inline constexpr uint32_t PointSettingTag = hwsAttributeID(hwsI32Type, 200);  // The one that commits change.
inline constexpr uint32_t PointSlotTag = hwsAttributeID(hwsI32Type, 201);
inline constexpr uint32_t PointGroupTag = hwsAttributeID(hwsI32Type, 202);   // The one that queries ask for.
inline constexpr uint32_t PointNumberTag = hwsAttributeID(hwsI32Type, 203);  // The one that lookups read.
inline constexpr uint32_t PointGainTag = hwsAttributeID(hwsF64Type, 204);
inline constexpr uint32_t PointOffsetTag = hwsAttributeID(hwsF64Type, 205);
inline constexpr uint32_t PointNameTag = hwsAttributeID(hwsStringType, 206);
inline constexpr uint32_t PointUnitTag = hwsAttributeID(hwsStringType, 207);

// An expert gives each new sensor a point.
inline constexpr _GUID SensorID{0xE7430A9B, 0x3C58, 0x41D2, {0x9F, 0x60, 0x7A, 0xB4, 0x2E, 0xC1, 0x08, 0x95}};
inline constexpr uint32_t SensorPointTag = hwsAttributeID(hwsReferenceType, 210);
