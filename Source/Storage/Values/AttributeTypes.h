// Attribute types as the object database spells them.
//
// A member's tag has a 16-bit type code in its upper half, whose own upper half is the type byte. Every array is kept
// in a blob, and bits 13 to 15 of the tag say of what.
#pragma once

#include <cstdint>

#include "hws/Attribute.h"

inline constexpr uint16_t kI32TypeCode = 0x5AC0;
inline constexpr uint16_t kU32TypeCode = 0x58C0;
inline constexpr uint16_t kF64TypeCode = 0x68C0;
inline constexpr uint16_t kStringTypeCode = 0xB8C0;
inline constexpr uint16_t kReferenceTypeCode = 0x20C0;
inline constexpr uint16_t kGuidTypeCode = 0xE0C1;
inline constexpr uint16_t kBlobTypeCode = 0xE2C0;
inline constexpr uint16_t kOldReferenceArrayTypeCode = 0xEEC0;  // the older form, which has no array kind

enum ArrayKind : uint32_t {
    kNoArrayKind = 0,
    kI32ArrayKind = 1,
    kU32ArrayKind = 2,
    kF64ArrayKind = 3,
    kStringArrayKind = 4,
    kGuidArrayKind = 5,
    kReferenceArrayKind = 6,
};

inline constexpr uint32_t kArrayKindShift = 13;
inline constexpr uint32_t kArrayKindMask = 0xE000;
inline constexpr uint32_t kAttributeNumberMask = 0x1FFF;

// The storage word of a member that each object holds for itself.
inline constexpr uint32_t kPerObjectStorageWord = 1;

constexpr uint32_t MakeNeoTag(uint16_t code, uint16_t id) {
    return uint32_t{code} << 16 | id;
}

constexpr uint16_t TypeCodeOfTag(uint32_t tag) {
    return static_cast<uint16_t>(tag >> 16);
}

constexpr uint8_t TypeByteOfCode(uint16_t code) {
    return static_cast<uint8_t>(code >> 8);
}

constexpr ArrayKind ArrayKindOf(uint32_t id) {
    return static_cast<ArrayKind>((id & kArrayKindMask) >> kArrayKindShift);
}

constexpr bool IsArrayAttributeID(uint32_t id) {
    return ArrayKindOf(id) != kNoArrayKind;
}

constexpr bool IsBlobNeoType(uint16_t code) {
    return code == kStringTypeCode || code == kBlobTypeCode;
}

struct AttributeTypeCoding {
    _hwsAttributeType type;
    uint16_t code;
    ArrayKind kind;
};

// Where two types share a coding, it reads back as the first.
inline constexpr AttributeTypeCoding kAttributeTypeCodings[] = {
    {hwsI32Type, kI32TypeCode, kNoArrayKind},
    {hwsU32Type, kU32TypeCode, kNoArrayKind},
    {hwsF64Type, kF64TypeCode, kNoArrayKind},
    {hwsStringType, kStringTypeCode, kNoArrayKind},
    {hwsReferenceType, kReferenceTypeCode, kNoArrayKind},
    {hwsGuidType, kGuidTypeCode, kNoArrayKind},
    {hwsBlobType, kBlobTypeCode, kNoArrayKind},
    {hwsI32ArrayType, kBlobTypeCode, kI32ArrayKind},
    {hwsU32ArrayType, kBlobTypeCode, kU32ArrayKind},
    {hwsF64ArrayType, kBlobTypeCode, kF64ArrayKind},
    {hwsStringArrayType, kBlobTypeCode, kStringArrayKind},
    {hwsReferenceArrayType, kBlobTypeCode, kReferenceArrayKind},
    {hwsGuidArrayType, kBlobTypeCode, kGuidArrayKind},
    {hwsFastReferenceType, kI32TypeCode, kNoArrayKind},
};

// A type that is not listed is coded as a plain blob.
constexpr AttributeTypeCoding CodingOf(_hwsAttributeType type) {
    for (const AttributeTypeCoding& coding : kAttributeTypeCodings) {
        if (coding.type == type) return coding;
    }
    return {type, kBlobTypeCode, kNoArrayKind};
}

// hwsUnspecifiedType when the id names no kind of array.
constexpr _hwsAttributeType ArrayAttributeType(uint32_t id) {
    if (!IsArrayAttributeID(id)) return hwsUnspecifiedType;
    for (const AttributeTypeCoding& coding : kAttributeTypeCodings) {
        if (coding.kind == ArrayKindOf(id)) return coding.type;
    }
    return hwsUnspecifiedType;
}

// The type of a member. Of `id` only the array kind counts, and only for a blob.
constexpr _hwsAttributeType NeoDataTypeToAttributeType(uint8_t typeByte, uint32_t id) {
    if (typeByte == TypeByteOfCode(kOldReferenceArrayTypeCode)) return hwsReferenceArrayType;
    if (typeByte == TypeByteOfCode(kBlobTypeCode) && IsArrayAttributeID(id)) return ArrayAttributeType(id);
    for (const AttributeTypeCoding& coding : kAttributeTypeCodings) {
        if (TypeByteOfCode(coding.code) == typeByte) return coding.type;
    }
    return hwsUnspecifiedType;
}

constexpr _hwsAttributeStorage NeoKeyToAttributeStorage(uint32_t storageWord) {
    return storageWord == kPerObjectStorageWord ? hwsDynamicStorage : hwsStaticStorage;
}

constexpr uint16_t AttributeTypeToNeoType(_hwsAttributeType type) {
    return CodingOf(type).code;
}

constexpr ArrayKind AttributeTypeToArrayKind(_hwsAttributeType type) {
    return CodingOf(type).kind;
}

constexpr uint32_t MakeArrayAttributeID(uint32_t id, _hwsAttributeType type) {
    return id | AttributeTypeToArrayKind(type) << kArrayKindShift;
}

// The same three for the older form, which differs only for reference arrays.
constexpr uint16_t AttributeTypeToOldNeoType(_hwsAttributeType type) {
    return type == hwsReferenceArrayType ? kOldReferenceArrayTypeCode : AttributeTypeToNeoType(type);
}

constexpr ArrayKind AttributeTypeToOldArrayKind(_hwsAttributeType type) {
    return type == hwsReferenceArrayType ? kNoArrayKind : AttributeTypeToArrayKind(type);
}

constexpr uint32_t MakeOldArrayAttributeID(uint32_t id, _hwsAttributeType type) {
    return id | AttributeTypeToOldArrayKind(type) << kArrayKindShift;
}

// From one form of a reference array's tag to the other. Every other tag passes unchanged.
constexpr uint32_t UpgradeReferenceArrayTag(uint32_t tag) {
    if (TypeCodeOfTag(tag) != kOldReferenceArrayTypeCode) return tag;
    return MakeNeoTag(kBlobTypeCode, MakeArrayAttributeID(tag & kAttributeNumberMask, hwsReferenceArrayType));
}

constexpr uint32_t DowngradeReferenceArrayTag(uint32_t tag) {
    if (TypeCodeOfTag(tag) != kBlobTypeCode || ArrayKindOf(tag) != kReferenceArrayKind) return tag;
    return MakeNeoTag(kOldReferenceArrayTypeCode, tag & kAttributeNumberMask);
}
