// Numbers and GUIDs as wide text. Any task may call. The caller frees every char16_t* that is handed out; it is null
// when memory has run out.
#pragma once

#include <cstdint>

#include "hws/Guid.h"
#include "hws/Result.h"
#include "zo/bsl/StringBase.h"

// Widens with the default code page. Null for a null text.
char16_t* AnsiToWideDup(const char* text);

// Decimal; a double has up to 15 significant digits.
char16_t* I32ToWideText(int32_t value);
char16_t* U32ToWideText(uint32_t value);
char16_t* F64ToWideText(double value);

// The text is "{01234567-89AB-CDEF-0123-456789ABCDEF}".
HRESULT GuidToText(const _GUID* id, char16_t** text);  // a failure leaves `text` alone
char16_t* GuidToWideText(const _GUID* id);
zo::bsl::WString GuidToWideString(const _GUID* id);  // empty for null; throws std::bad_alloc

// The same texts under one name, for templates. These throw std::bad_alloc.
zo::bsl::WString ToWideString(int32_t value);
zo::bsl::WString ToWideString(uint32_t value);
zo::bsl::WString ToWideString(double value);
zo::bsl::WString ToWideString(const _GUID& id);

// Hands out a copy of `source`: S_OK, or E_OUTOFMEMORY and null.
HRESULT HandOutText(const zo::bsl::WString& source, char16_t** text);

// Appends to the text in a MemAlloc block of `capacity` units, and moves it to a larger block when it has to.
// E_OUTOFMEMORY leaves the block and the capacity as they were.
HRESULT AppendWideText(char16_t** buffer, const char16_t* text, int32_t* capacity);
