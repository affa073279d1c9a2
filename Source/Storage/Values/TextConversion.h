// Numbers and GUIDs from text, and letter case. Any task may call.
#pragma once

#include <cstdint>

#include "hws/Guid.h"
#include "hws/Result.h"
#include "zo/bsl/StringBase.h"

// As the controller's strtol, strtoul and strtod read a decimal number: 0 when there is none, and the nearest limit
// when it is out of range.
int32_t TextToI32(const char16_t* text);
uint32_t TextToU32(const char16_t* text);
double TextToF64(const char16_t* text);

// A text that is no GUID gives GUID_NULL and S_FALSE. Only GuidFromText takes one without its braces.
HRESULT ParseGuidText(const char16_t* text, _GUID* id);
HRESULT GuidFromWideString(_GUID* id, const zo::bsl::WString& text);
HRESULT GuidFromText(_GUID* id, const char16_t* text);

// The GUID as source code spells it, "{0x1,0x2,0x3,{0x4,...}}", for the caller to free. Null when memory has run out.
char16_t* GuidToInitializerText(const _GUID* id);

// Turn a to z into A to Z in place. S_FALSE: the text is null or empty.
HRESULT UpperCaseWide(char16_t* text);
HRESULT UpperCaseNarrow(char* text);
