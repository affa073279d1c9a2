#include "Values/TypeNames.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "zo/bsl/Compare.h"

namespace {

struct NeoNames {
    const char16_t* type;
    const char16_t* dataType;
    const char16_t* valueClass;
};

constexpr NeoNames kLong{u"kNeoLongType", u"kNeoLongDataType", u"long"};
constexpr NeoNames kULong{u"kNeoULongType", u"kNeoULongDataType", u"unsigned long"};
constexpr NeoNames kDouble{u"kNeoDoubleType", u"kNeoDoubleDataType", u"double"};
constexpr NeoNames kUnicode{u"kNeoBlobUnicodeType", u"kNeoBlobUnicodeDataType", u"ENeoUnicode"};
constexpr NeoNames kSwizzler{u"kNeoIDSwizzlerType", u"kNeoIDSwizzlerDataType", u"TNeoIDSwizzler<CNeoPersist>"};
constexpr NeoNames kGuid{u"kNeoGuidType", u"kNeoGuidDataType", u"ENeoGuid"};
constexpr NeoNames kBlob{u"kNeoBlobType", u"kNeoBlobDataType", u"ENeoBlob"};

struct TypeNames {
    const char16_t* name;
    const char16_t* shortName;
    const char16_t* valueName;
    NeoNames neo;
};

// In the order of the type codes.
constexpr TypeNames kTypeNames[] = {
    {u"hwsUnspecifiedType", u"unspecified", u"!!! BAD TYPE", kBlob},
    {u"hwsI32Type", u"i32", u"i32", kLong},
    {u"hwsU32Type", u"u32", u"u32", kULong},
    {u"hwsF64Type", u"f64", u"f64", kDouble},
    {u"hwsStringType", u"string", u"wstring", kUnicode},
    {u"hwsReferenceType", u"reference", u"IhwsObject*", kSwizzler},
    {u"hwsGuidType", u"guid", u"GUID", kGuid},
    {u"hwsBlobType", u"blob", u"IhwsBlob*", kBlob},
    {u"hwsI32ArrayType", u"i32_array", u"i32[]", kBlob},
    {u"hwsU32ArrayType", u"u32_array", u"u32[]", kBlob},
    {u"hwsF64ArrayType", u"f64_array", u"f64[]", kBlob},
    {u"hwsStringArrayType", u"string_array", u"wstring[]", kBlob},
    {u"hwsReferenceArrayType", u"reference_array", u"IhwsObject*[]", kBlob},
    {u"hwsGuidArrayType", u"guid_array", u"GUID[]", kBlob},
    {u"hwsFastReferenceType", u"fast_reference", u"IhwsObject*", kLong},
};

struct OtherSpelling {
    const char16_t* text;
    _hwsAttributeType type;
};

constexpr OtherSpelling kOtherSpellings[] = {
    {u"ref", hwsReferenceType},
    {u"i32 array", hwsI32ArrayType},
    {u"u32 array", hwsU32ArrayType},
    {u"f64 array", hwsF64ArrayType},
    {u"guid array", hwsGuidArrayType},
    {u"string array", hwsStringArrayType},
    {u"ref_array", hwsReferenceArrayType},
    {u"ref array", hwsReferenceArrayType},
    {u"reference array", hwsReferenceArrayType},
    {u"fast_reference_array", hwsReferenceArrayType},
    {u"fast reference array", hwsReferenceArrayType},
};

const TypeNames& NamesOf(_hwsAttributeType type) {
    return kTypeNames[type < std::size(kTypeNames) ? type : hwsUnspecifiedType];
}

bool IsOneOf(const char16_t* text, std::initializer_list<const char16_t*> words) {
    return text && std::any_of(words.begin(), words.end(),
                               [&](const char16_t* word) { return zo::bsl::compareNoCase(text, word) == 0; });
}

}  // namespace

const char16_t* AttributeTypeName(_hwsAttributeType type) {
    return NamesOf(type).name;
}

const char16_t* AttributeTypeShortName(_hwsAttributeType type) {
    return NamesOf(type).shortName;
}

const char16_t* AttributeTypeValueName(_hwsAttributeType type) {
    return NamesOf(type).valueName;
}

const char16_t* NeoTypeName(_hwsAttributeType type) {
    return NamesOf(type).neo.type;
}

const char16_t* NeoDataTypeName(_hwsAttributeType type) {
    return NamesOf(type).neo.dataType;
}

const char16_t* NeoValueClassName(_hwsAttributeType type) {
    return NamesOf(type).neo.valueClass;
}

const char16_t* StorageName(_hwsAttributeStorage storage) {
    return storage == hwsStaticStorage ? u"static" : u"dynamic";
}

const char16_t* OriginName(_hwsAttributeOrigin origin) {
    if (origin == hwsProgrammaticOrigin) return u"Programmatic";
    return origin == hwsSpecificationOrigin ? u"Specification" : u"Unknown";
}

const char16_t* BooleanName(int value) {
    return value ? u"True" : u"False";
}

_hwsAttributeType ParseAttributeType(const char16_t* text) {
    for (uint32_t code = 0; code < std::size(kTypeNames); ++code) {
        if (IsOneOf(text, {kTypeNames[code].shortName})) return static_cast<_hwsAttributeType>(code);
    }
    for (const OtherSpelling& spelling : kOtherSpellings) {
        if (IsOneOf(text, {spelling.text})) return spelling.type;
    }
    return hwsUnspecifiedType;
}

_hwsAttributeStorage ParseStorage(const char16_t* text) {
    return IsOneOf(text, {u"static"}) ? hwsStaticStorage : hwsDynamicStorage;
}

_hwsAttributeOrigin ParseOrigin(const char16_t* text) {
    if (IsOneOf(text, {u"rig", u"programmatic"})) return hwsProgrammaticOrigin;
    return IsOneOf(text, {u"spec", u"specification"}) ? hwsSpecificationOrigin : hwsUnknownOrigin;
}

bool ParseBoolean(const char16_t* text) {
    return IsOneOf(text, {u"true", u"t", u"yes", u"y"});
}
