/*
 * Converts texts between narrow and wide, splits and trims them, and turns GUIDs and numbers into
 * text and back. The exported functions are thin shells over two templates: HandOutText() answers
 * null when memory runs out, and FromString() reports an HRESULT. Texts handed out come from
 * AllocateBlock(), and the caller returns them through hwsFree().
 */
#include "Utility/Text.h"

#include "zo/bsl/Exception.h"
#include "zo/bsl/Guid.h"
#include "zo/bsl/osdep/CodePage.h"

namespace {

using zo::bsl::osdep::kDefaultLocale;

constexpr std::string_view kWhiteSpace = " \t\r";
// Ample for the numbers converted here: a double takes at most 24 characters, as in
// "-2.2250738585072014e-308". That is why the error of to_chars() is not looked at.
constexpr size_t kLongestNumber = 32;

template <typename Format>
char16_t* HandOutText(const Format& format) {
    // The format runs inside the try block because building the text may run out of memory as well
    // as copying it.
    try {
        return CopyWide(format()).detach();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The shortest text that reads back as the same value, whatever the locale.
template <typename Number>
char16_t* NumberToString(Number value) {
    char text[kLongestNumber];
    const char* const end = std::to_chars(text, text + sizeof text, value).ptr;
    return HandOutText([&] { return std::string_view(text, end - text); });
}

// The value is zeroed before the text is looked at, so each failure past the first check leaves a
// zero.
template <typename Value>
HRESULT FromString(const char16_t* text, Value* value, std::optional<Value> (*parse)(std::string_view)) {
    if (!value) return E_POINTER;
    *value = Value{};
    if (!text) return E_POINTER;

    return Guarded([&] {
        const std::optional<Value> parsed = parse(Narrow(text));
        if (!parsed) return E_INVALIDARG;
        *value = *parsed;
        return S_OK;
    });
}

}  // namespace

std::string Narrow(const char16_t* text) {
    return zo::bsl::osdep::WideToAnsi(text, kDefaultLocale).get();
}

bool IsNativePath(const char16_t* path) {
    return zo::bsl::osdep::isNativePath(path);
}

std::u16string Widen(std::string_view text) {
    // The length is passed along, so zero bytes within the text do not cut it short.
    return {zo::bsl::osdep::AnsiToWide(text.data(), text.data() + text.size(), kDefaultLocale).get(), text.size()};
}

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    // For " ab " the first is 1 and the last 2, which gives substr(1, 2).
    return text.substr(first, text.find_last_not_of(kWhiteSpace) + 1 - first);
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (size_t start = 0; !text.empty() && start <= text.size();) {
        // Without a further separator the end is clipped to the size, and the next start lies
        // beyond it, which ends the loop. "a," gives "a" and an empty piece.
        const size_t end = std::min(text.find(separator, start), text.size());
        pieces.push_back(Trim(text.substr(start, end - start)));
        start = end + 1;
    }
    return pieces;
}

std::string FormatGuid(const _GUID& id) {
    zo::bsl::WString text;
    zo::bsl::Guid(id).toString(text);
    return Narrow(text.c_str());
}

std::optional<_GUID> ParseGuid(std::string_view text) {
    try {
        return zo::bsl::Guid(Widen(text).c_str()).value();
    } catch (const zo::bsl::exception::BadGuidString&) {
        return std::nullopt;
    }
}

void hwsFree(void* block) {
    // Matches the calloc() in AllocateBlock().
    std::free(block);
}

char16_t* hwsGuidToString(const _GUID* id) {
    return id ? HandOutText([&] { return FormatGuid(*id); }) : nullptr;
}

char16_t* hwsI32ToString(int32_t value) {
    return NumberToString(value);
}

char16_t* hwsU32ToString(uint32_t value) {
    return NumberToString(value);
}

char16_t* hwsF64ToString(double value) {
    return NumberToString(value);
}

HRESULT hwsGuidFromString(const char16_t* text, _GUID* id) {
    return FromString(text, id, ParseGuid);
}

HRESULT hwsI32FromString(const char16_t* text, int32_t* value) {
    // The whole text must be the number: " 12" and "12 " are both refused.
    return FromString(text, value, ParseNumber<int32_t>);
}

HRESULT hwsU32FromString(const char16_t* text, uint32_t* value) {
    return FromString(text, value, ParseNumber<uint32_t>);
}

HRESULT hwsF64FromString(const char16_t* text, double* value) {
    return FromString(text, value, ParseNumber<double>);
}

char* hwsStrupr(char* text) {
    for (char* next = text; next && *next; ++next) {
        // Works in place and on ASCII letters alone, whatever the locale.
        if (*next >= 'a' && *next <= 'z') *next = static_cast<char>(*next - 'a' + 'A');
    }
    return text;
}
