// Values and attributes as text. Texts that are handed out are the caller's to free.
#pragma once

#include <cstdint>

#include "hws/Object.h"
#include "hws/Value.h"
#include "zo/bsl/StringBase.h"

// ", " follows every element of an array. A blob, an empty array and a missing string give null. An unknown reference
// array and a type without a payload leave `text` alone. Exhausted memory answers E_OUTOFMEMORY here, while the
// functions below may also throw std::bad_alloc.
HRESULT hwsValueToString(const _hwsValue* value, char16_t** text);

// A reference is its target's id, and a blob answers E_FAIL. For a reference or an array that cannot be read, the text
// of an empty one is handed out along with the failure; any other failure leaves `text` alone.
HRESULT GetAttributeValueAsText(IhwsObject* object, uint32_t attribute, char16_t** text);

// "{1,-2}". A failure gives "{}", and a type that is no array answers E_FAIL.
HRESULT ArrayAttributeToText(IhwsObject* object, uint32_t attribute, _hwsAttributeType type, zo::bsl::WString& text);

// For numbers, strings and GUIDs, which are read as TextConversion.h says. Other types answer E_FAIL.
HRESULT SetAttributeValueFromText(IhwsObject* object, uint32_t attribute, const char16_t* text);
