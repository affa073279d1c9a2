// The ids of the example dictionary, rackdd.out: a rack of measurement hardware.
#pragma once

#include <cstdint>

#include "hws/Dictionary.h"

inline constexpr _GUID RackDictionaryID{0xFAB95D4D, 0x0CEB, 0x4D7B, {0xBC, 0xA6, 0x3B, 0xED, 0x39, 0xE2, 0x22, 0x47}};

// What chassis and modules have in common.
inline constexpr _GUID DeviceID{0x334FE2F8, 0x34B9, 0x4967, {0xB7, 0x39, 0x55, 0xFB, 0x3F, 0x84, 0x25, 0x62}};
inline constexpr uint32_t DeviceNameTag = hwsAttributeID(hwsStringType, 100);
inline constexpr uint32_t DeviceSerialNumberTag = hwsAttributeID(hwsU32Type, 101);
inline constexpr uint32_t DeviceVendorTag = hwsAttributeID(hwsStringType, 102);  // class-level

// A Device with slots.
inline constexpr _GUID ChassisID{0xC5641A47, 0x7658, 0x43A9, {0xA2, 0xD4, 0x6C, 0x20, 0xE2, 0x25, 0x82, 0x82}};
inline constexpr uint32_t ChassisSlotCountTag = hwsAttributeID(hwsU32Type, 110);
inline constexpr uint32_t ChassisModulesTag = hwsAttributeID(hwsReferenceArrayType, 111);

// A Device in a slot.
inline constexpr _GUID ModuleID{0xAFDE0CA1, 0x4AC2, 0x4771, {0x8B, 0x64, 0x25, 0xDF, 0xFD, 0x80, 0x7E, 0x35}};
inline constexpr uint32_t ModuleSlotTag = hwsAttributeID(hwsU32Type, 120);
inline constexpr uint32_t ModuleChannelCountTag = hwsAttributeID(hwsU32Type, 121);
inline constexpr uint32_t ModuleChannelsTag = hwsAttributeID(hwsReferenceArrayType, 122);

// One analogue input of a module.
inline constexpr _GUID ChannelID{0x11AEEDB9, 0xFF2B, 0x4E81, {0x81, 0x85, 0x8C, 0xE2, 0x93, 0xEE, 0xE0, 0x6A}};
inline constexpr uint32_t ChannelNameTag = hwsAttributeID(hwsStringType, 130);
inline constexpr uint32_t ChannelIndexTag = hwsAttributeID(hwsU32Type, 131);
inline constexpr uint32_t ChannelMinimumTag = hwsAttributeID(hwsF64Type, 132);  // of its range, in volts
inline constexpr uint32_t ChannelMaximumTag = hwsAttributeID(hwsF64Type, 133);
inline constexpr uint32_t ChannelModuleTag = hwsAttributeID(hwsReferenceType, 134);

// An attribute of every type, to try things out with. No expert serves it.
inline constexpr _GUID SamplerID{0x3C641C82, 0x255B, 0x4EB4, {0xBC, 0x8A, 0xCA, 0xA6, 0x22, 0x2B, 0xF0, 0x99}};
inline constexpr uint32_t SamplerI32Tag = hwsAttributeID(hwsI32Type, 140);
inline constexpr uint32_t SamplerU32Tag = hwsAttributeID(hwsU32Type, 141);
inline constexpr uint32_t SamplerF64Tag = hwsAttributeID(hwsF64Type, 142);
inline constexpr uint32_t SamplerStringTag = hwsAttributeID(hwsStringType, 143);
inline constexpr uint32_t SamplerReferenceTag = hwsAttributeID(hwsReferenceType, 144);
inline constexpr uint32_t SamplerGuidTag = hwsAttributeID(hwsGuidType, 145);
inline constexpr uint32_t SamplerBlobTag = hwsAttributeID(hwsBlobType, 146);
inline constexpr uint32_t SamplerI32ArrayTag = hwsAttributeID(hwsI32ArrayType, 147);
inline constexpr uint32_t SamplerU32ArrayTag = hwsAttributeID(hwsU32ArrayType, 148);
inline constexpr uint32_t SamplerF64ArrayTag = hwsAttributeID(hwsF64ArrayType, 149);
inline constexpr uint32_t SamplerStringArrayTag = hwsAttributeID(hwsStringArrayType, 150);
inline constexpr uint32_t SamplerReferenceArrayTag = hwsAttributeID(hwsReferenceArrayType, 151);
inline constexpr uint32_t SamplerGuidArrayTag = hwsAttributeID(hwsGuidArrayType, 152);
inline constexpr uint32_t SamplerRevisionTag = hwsAttributeID(hwsI32Type, 153);  // class-level
