// Attribute types and ids.
//
// An attribute id is 32 bits: the upper half says how the value is stored, bits 13 to 15 which kind of array it is,
// and bits 0 to 12 are the number that the dictionary gave the attribute.
#pragma once

#include <cstdint>

#include "hws/Guid.h"

enum _hwsAttributeType : uint32_t {
    hwsUnspecifiedType = 0,
    hwsI32Type = 1,
    hwsU32Type = 2,
    hwsF64Type = 3,
    hwsStringType = 4,
    hwsReferenceType = 5,
    hwsGuidType = 6,
    hwsBlobType = 7,
    hwsI32ArrayType = 8,
    hwsU32ArrayType = 9,
    hwsF64ArrayType = 10,
    hwsStringArrayType = 11,
    hwsReferenceArrayType = 12,
    hwsGuidArrayType = 13,
    // Stored as, and read back as, hwsI32Type. An object's number kept in one does not follow when the store
    // renumbers its objects (IhwsObjectWithNeoID).
    hwsFastReferenceType = 14,
};

enum _hwsAttributeStorage : uint32_t {
    hwsDynamicStorage = 0,  // each object holds a value of its own
    hwsStaticStorage = 1,   // the class holds one value for all its objects
};

// GUID attributes that the root classes give to everything derived from them.
inline constexpr uint32_t HwObjectIDTag = 0xE0C10001;     // the object's own id
inline constexpr uint32_t HwClassIDTag = 0xE0C10003;      // the id of its class
inline constexpr uint32_t HwBaseClassIDTag = 0xE0C10004;  // class-level: the base class, GUID_NULL for a root
inline constexpr uint32_t HwExpertIDTag = 0xE0C10007;     // of a managed object: the resource expert that manages it

// The root classes. Every class derives from HwConfigured.
inline constexpr _GUID HwConfiguredID{0x11CE020D, 0x6A45, 0x421B, {0xBF, 0xDE, 0xC4, 0x92, 0x07, 0x96, 0x0C, 0xD6}};
inline constexpr _GUID HwManagedID{0x1068D3B0, 0xD02E, 0x43C5, {0x81, 0x7F, 0x2C, 0x61, 0xBE, 0x64, 0xF3, 0x49}};
inline constexpr _GUID HwDisplayedID{0xC6F302B8, 0x5260, 0x43C3, {0xA8, 0x1D, 0xBF, 0x74, 0x1E, 0x6D, 0x3A, 0x80}};
inline constexpr int32_t HwConfiguredNeoID = 20;  // the class id of HwConfigured inside the store file

// The core dictionary, which defines the root classes.
inline constexpr _GUID RigDictionaryID{0x5B1F7C42, 0x93D6, 0x4E0A, {0xB7, 0x28, 0x6C, 0x41, 0xD9, 0x0E, 0x35, 0xA7}};
