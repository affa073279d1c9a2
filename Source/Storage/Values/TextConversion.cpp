#include "Values/TextConversion.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "Common/WideText.h"
#include "zo/bsl/Exception.h"
#include "zo/bsl/Guid.h"

using zo::bsl::String;
using zo::bsl::WString;

namespace {

constexpr int kDecimal = 10;

long long TextToInteger(const char16_t* text) {
    return std::strtoll(String(text).c_str(), nullptr, kDecimal);
}

template <typename Unit>
HRESULT UpperCase(Unit* text) {
    if (!text || !*text) return S_FALSE;
    for (; *text; ++text) {
        if (*text >= 'a' && *text <= 'z') *text = static_cast<Unit>(*text - 'a' + 'A');
    }
    return S_OK;
}

}  // namespace

int32_t TextToI32(const char16_t* text) {
    return static_cast<int32_t>(std::clamp<long long>(TextToInteger(text), INT32_MIN, INT32_MAX));
}

uint32_t TextToU32(const char16_t* text) {
    // A negative number wraps around, unless its magnitude is out of range too.
    constexpr long long kLimit = UINT32_MAX;
    const long long number = TextToInteger(text);
    return static_cast<uint32_t>(number < -kLimit || number > kLimit ? kLimit : number);
}

double TextToF64(const char16_t* text) {
    return std::strtod(String(text).c_str(), nullptr);
}

HRESULT ParseGuidText(const char16_t* text, _GUID* id) {
    *id = GUID_NULL;
    try {
        *id = zo::bsl::Guid(text).value();
    } catch (const zo::bsl::exception::BadGuidString&) {
        return S_FALSE;
    }
    return S_OK;
}

HRESULT GuidFromWideString(_GUID* id, const WString& text) {
    return ParseGuidText(text.c_str(), id);
}

HRESULT GuidFromText(_GUID* id, const char16_t* text) {
    const WString given = text;
    return GuidFromWideString(id, given.find(u'{') == WString::npos ? u"{" + given + u"}" : given);
}

char16_t* GuidToInitializerText(const _GUID* id) {
    char text[sizeof "{0xffffffff,0xffff,0xffff,{0xff,0xff,0xff,0xff,0xff,0xff,0xff,0xff}}"];
    const uint8_t* const tail = id->Data4;
    std::snprintf(text, sizeof text, "{%#" PRIx32 ",%#hx,%#hx,{%#x,%#x,%#x,%#x,%#x,%#x,%#x,%#x}}", id->Data1, id->Data2,
                  id->Data3, tail[0], tail[1], tail[2], tail[3], tail[4], tail[5], tail[6], tail[7]);
    return AnsiToWideDup(text);
}

HRESULT UpperCaseWide(char16_t* text) {
    return UpperCase(text);
}

HRESULT UpperCaseNarrow(char* text) {
    return UpperCase(text);
}
