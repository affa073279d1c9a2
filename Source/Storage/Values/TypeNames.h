// The names of attribute types and their kin, and the way back. The names are constants. The parsers ignore letter
// case and match the whole text.
#pragma once

#include <cstdint>

#include "hws/Attribute.h"

enum _hwsAttributeOrigin : uint32_t {
    hwsUnknownOrigin = 0,
    hwsProgrammaticOrigin = 1,
    hwsSpecificationOrigin = 2,
};

// A code that is no type has the names of hwsUnspecifiedType.
const char16_t* AttributeTypeName(_hwsAttributeType type);       // "hwsI32ArrayType"
const char16_t* AttributeTypeShortName(_hwsAttributeType type);  // "i32_array"
const char16_t* AttributeTypeValueName(_hwsAttributeType type);  // "i32[]"

// What the object database calls the type that stores it.
const char16_t* NeoTypeName(_hwsAttributeType type);        // "kNeoBlobType"
const char16_t* NeoDataTypeName(_hwsAttributeType type);    // "kNeoBlobDataType"
const char16_t* NeoValueClassName(_hwsAttributeType type);  // "ENeoBlob"

const char16_t* StorageName(_hwsAttributeStorage storage);
const char16_t* OriginName(_hwsAttributeOrigin origin);
const char16_t* BooleanName(int value);

// The short names and a few other spellings of them. A text that is not recognised gives the value 0 of the answer's
// type.
_hwsAttributeType ParseAttributeType(const char16_t* text);
_hwsAttributeStorage ParseStorage(const char16_t* text);
_hwsAttributeOrigin ParseOrigin(const char16_t* text);
bool ParseBoolean(const char16_t* text);
