/*
 * Checks the translation between attribute types, the 32-bit tags that stand for them, and their
 * names. One table, kTypes, feeds two tests: the first composes each tag and takes it apart again,
 * in the current and the old form, and the second compares the names and parses them back. The
 * remaining tests cover codes and spellings outside the table.
 */
#include <gtest/gtest.h>

#include <string>

#include "Values/AttributeTypes.h"
#include "Values/TypeNames.h"

namespace {

struct TypeCase {
    _hwsAttributeType type;
    uint32_t tag;  // of attribute 5
    // The answers of the six name functions in the order in which the names test calls them,
    // joined by spaces. A row may stop early, and what follows is then not checked.
    std::u16string names;
};

const TypeCase kTypes[] = {
    {hwsI32Type, 0x5AC00005, u"hwsI32Type i32 i32 kNeoLongType kNeoLongDataType long"},
    {hwsU32Type, 0x58C00005, u"hwsU32Type u32 u32 kNeoULongType kNeoULongDataType unsigned long"},
    {hwsF64Type, 0x68C00005, u"hwsF64Type f64 f64 kNeoDoubleType kNeoDoubleDataType double"},
    {hwsStringType, 0xB8C00005, u"hwsStringType string wstring kNeoBlobUnicodeType"},
    {hwsReferenceType, 0x20C00005, u"hwsReferenceType reference IhwsObject* kNeoIDSwizzlerType"},
    {hwsGuidType, 0xE0C10005, u"hwsGuidType guid GUID kNeoGuidType"},
    {hwsBlobType, 0xE2C00005, u"hwsBlobType blob IhwsBlob* kNeoBlobType"},
    {hwsI32ArrayType, 0xE2C02005, u"hwsI32ArrayType i32_array i32[] kNeoBlobType"},
    {hwsU32ArrayType, 0xE2C04005, u"hwsU32ArrayType u32_array u32[] kNeoBlobType"},
    {hwsF64ArrayType, 0xE2C06005, u"hwsF64ArrayType f64_array f64[] kNeoBlobType"},
    {hwsStringArrayType, 0xE2C08005, u"hwsStringArrayType string_array wstring[] kNeoBlobType"},
    {hwsReferenceArrayType, 0xE2C0C005, u"hwsReferenceArrayType reference_array IhwsObject*[] kNeoBlobType"},
    {hwsGuidArrayType, 0xE2C0A005, u"hwsGuidArrayType guid_array GUID[] kNeoBlobType"},
    {hwsFastReferenceType, 0x5AC00005, u"hwsFastReferenceType fast_reference IhwsObject* kNeoLongType"},
};

TEST(AttributeTypes, EachTypeHasItsTagAndIsReadBackFromIt) {
    for (const auto& [type, tag, names] : kTypes) {
        // The type fills the upper half and the attribute id the lower, with the kind of array in
        // the id's top three bits. For hwsI32ArrayType, 0xE2C0 and 0x2005 give 0xE2C02005.
        EXPECT_EQ(MakeNeoTag(AttributeTypeToNeoType(type), MakeArrayAttributeID(5, type)), tag);
        // A fast reference has the same tag as an i32, so reading it back can only give the i32.
        EXPECT_EQ(NeoDataTypeToAttributeType(tag >> 24, tag), type == hwsFastReferenceType ? hwsI32Type : type);
        // The range relies on the enumerators from hwsBlobType to hwsGuidArrayType being
        // consecutive.
        EXPECT_EQ(IsBlobNeoType(tag >> 16), type == hwsStringType || (type >= hwsBlobType && type <= hwsGuidArrayType));

        // Only the reference array differs in the old form: it has a type code of its own, 0xEE,
        // and no array bits in the id. The other tags must pass through both conversions
        // unchanged.
        const uint32_t oldTag = type == hwsReferenceArrayType ? 0xEEC00005 : tag;
        EXPECT_EQ(MakeNeoTag(AttributeTypeToOldNeoType(type), MakeOldArrayAttributeID(5, type)), oldTag);
        EXPECT_EQ(DowngradeReferenceArrayTag(tag), oldTag);
        EXPECT_EQ(UpgradeReferenceArrayTag(oldTag), tag);
    }
}

TEST(AttributeTypes, UnusualCodesHaveDefinedMeanings) {
    EXPECT_EQ(NeoDataTypeToAttributeType(0xEE, 0x0005), hwsReferenceArrayType);
    // All three array bits are set, which none of the six kinds of array uses.
    EXPECT_EQ(NeoDataTypeToAttributeType(0xE2, 0xE005), hwsUnspecifiedType);
    EXPECT_EQ(NeoDataTypeToAttributeType(0x11, 0x0005), hwsUnspecifiedType);
    // Array bits mean something only with a blob type and are ignored here.
    EXPECT_EQ(NeoDataTypeToAttributeType(0x5A, 0xC005), hwsI32Type);
    EXPECT_EQ(ArrayAttributeType(0x0005), hwsUnspecifiedType);
    EXPECT_EQ(DowngradeReferenceArrayTag(0x5AC0C005), 0x5AC0C005U);
    // A type outside the enumeration is treated as a blob.
    EXPECT_EQ(AttributeTypeToNeoType(_hwsAttributeType{99}), 0xE2C0);
    for (const uint32_t word : {0, 1, 2}) EXPECT_EQ(NeoKeyToAttributeStorage(word) == hwsDynamicStorage, word == 1);
}

TEST(TypeNames, EachTypeHasItsNamesAndIsParsedFromTheShortOne) {
    for (const auto& [type, tag, expected] : kTypes) {
        std::u16string names;
        for (const auto name : {AttributeTypeName, AttributeTypeShortName, AttributeTypeValueName, NeoTypeName,
                                NeoDataTypeName, NeoValueClassName}) {
            names.append(name(type)).append(u" ");
        }
        // Compares just the prefix that the row gives.
        EXPECT_EQ(names.substr(0, expected.size()), expected);
        EXPECT_EQ(ParseAttributeType(AttributeTypeShortName(type)), type);
        // The enumerator's full name is not accepted, only the short one.
        EXPECT_EQ(ParseAttributeType(AttributeTypeName(type)), hwsUnspecifiedType);
    }
    EXPECT_EQ(std::u16string(AttributeTypeValueName(_hwsAttributeType{15})), u"!!! BAD TYPE");
}

TEST(TypeNames, ParsersIgnoreCaseAndMatchTheWholeText) {
    // A space may stand for the underscore.
    EXPECT_EQ(ParseAttributeType(u"GUID ARRAY"), hwsGuidArrayType);
    EXPECT_EQ(ParseAttributeType(u"Ref"), hwsReferenceType);
    // Has no type of its own and becomes the ordinary reference array.
    EXPECT_EQ(ParseAttributeType(u"fast_reference_array"), hwsReferenceArrayType);
    EXPECT_EQ(ParseAttributeType(u"wstring"), hwsUnspecifiedType);
    EXPECT_EQ(ParseAttributeType(nullptr), hwsUnspecifiedType);

    for (const auto storage : {hwsDynamicStorage, hwsStaticStorage})
        EXPECT_EQ(ParseStorage(StorageName(storage)), storage);
    for (const auto origin : {hwsUnknownOrigin, hwsProgrammaticOrigin, hwsSpecificationOrigin}) {
        EXPECT_EQ(ParseOrigin(OriginName(origin)), origin);
    }
    EXPECT_EQ(ParseOrigin(u"RIG"), hwsProgrammaticOrigin);
    // Any number but zero is named as true, so the name of 2 must parse as true.
    for (const char16_t* text : {BooleanName(2), u"t", u"YES", u"y"}) EXPECT_TRUE(ParseBoolean(text));
    for (const char16_t* text : {BooleanName(0), u"1", u"yess", u""}) EXPECT_FALSE(ParseBoolean(text));
}

}  // namespace
