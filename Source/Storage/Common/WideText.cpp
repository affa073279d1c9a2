/*
 * Formats numbers and GUIDs as wide strings and hands out copies as raw text. The ToWideString
 * overloads do the conversions and may throw; most char16_t* functions run them inside DupOrNull,
 * which turns std::bad_alloc into null. AppendWideText grows a caller's block in place of making a
 * new text each time. Nothing here keeps state between calls.
 */
#include "Common/WideText.h"

#include <cinttypes>
#include <cstdio>
#include <new>
#include <string_view>

#include "Common/Memory.h"
#include "zo/bsl/Guid.h"

using zo::bsl::WString;

namespace {

constexpr size_t kNumberTextSize = 32;  // "-1.23456789012345e-308" is the longest
constexpr uint64_t kGrowthStep = 360;

template <typename Number>
WString Format(const char* format, Number value) {
    char text[kNumberTextSize];
    std::snprintf(text, sizeof text, format, value);
    return WString(text);
}

// A copy of the string that `make` answers, or null when memory runs out on the way.
template <typename Make>
char16_t* DupOrNull(Make make) {
    try {
        // The temporary string lives until the full expression ends, so c_str() stays valid while
        // it is copied.
        return DupWideText(make().c_str());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

WString ToWideString(int32_t value) {
    return Format("%" PRId32, value);
}

WString ToWideString(uint32_t value) {
    return Format("%" PRIu32, value);
}

WString ToWideString(double value) {
    return Format("%.15g", value);
}

WString ToWideString(const _GUID& id) {
    WString text;
    zo::bsl::Guid(id).toString(text);
    return text;
}

char16_t* AnsiToWideDup(const char* text) {
    return text ? DupOrNull([&] { return WString(text); }) : nullptr;
}

char16_t* I32ToWideText(int32_t value) {
    return DupOrNull([&] { return ToWideString(value); });
}

char16_t* U32ToWideText(uint32_t value) {
    return DupOrNull([&] { return ToWideString(value); });
}

char16_t* F64ToWideText(double value) {
    return DupOrNull([&] { return ToWideString(value); });
}

char16_t* GuidToWideText(const _GUID* id) {
    return id ? DupOrNull([&] { return ToWideString(*id); }) : nullptr;
}

HRESULT GuidToText(const _GUID* id, char16_t** text) {
    if (!id || !text) return E_POINTER;

    char16_t* const made = GuidToWideText(id);
    // The id was checked above, so null can only mean that memory ran out.
    if (!made) return E_OUTOFMEMORY;
    *text = made;
    return S_OK;
}

WString GuidToWideString(const _GUID* id) {
    return id ? ToWideString(*id) : WString();
}

HRESULT HandOutText(const WString& source, char16_t** text) {
    *text = DupWideText(source.c_str());
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT AppendWideText(char16_t** buffer, const char16_t* text, int32_t* capacity) {
    if (!buffer || !text || !capacity) return E_POINTER;

    const std::u16string_view head = *buffer ? *buffer : u"";
    const std::u16string_view tail = text;
    const uint64_t needed = uint64_t{head.size()} + tail.size() + 1;
    // A null buffer or a capacity of zero or less counts as no room, so the first append
    // allocates.
    const uint64_t available = *buffer && *capacity > 0 ? *capacity : 0;
    if (needed < available) {
        // Both lengths were measured before the old terminator is overwritten, and a `text` inside
        // this block ends where the copy begins.
        tail.copy(*buffer + head.size(), tail.size());
        (*buffer)[needed - 1] = 0;
        return S_OK;
    }

    // Rounds up to whole steps: 400 needed with 360 available gives 360 + (40 / 360 + 1) * 360 =
    // 720. An exact fit also adds a step.
    const uint64_t grown = available + ((needed - available) / kGrowthStep + 1) * kGrowthStep;
    // The capacity is handed back as an int32_t, so a larger size fails like exhausted memory.
    char16_t* const block = grown <= INT32_MAX ? MemAllocArray<char16_t>(grown) : nullptr;
    if (!block) return E_OUTOFMEMORY;

    // The old block goes last, because `text` may lie in it.
    head.copy(block, head.size());
    tail.copy(block + head.size(), tail.size());
    MemFree(*buffer);
    *buffer = block;
    *capacity = static_cast<int32_t>(grown);
    return S_OK;
}
