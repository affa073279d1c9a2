// Inside the utility module: texts, and the blocks that it hands out.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hws/Utility.h"

// Runs the body of an exported function, which must not throw.
template <typename Body>
HRESULT Guarded(const Body& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// A zeroed block for a caller to free. Throws std::bad_alloc.
template <typename T>
Owned<T> AllocateBlock(size_t count) {
    Owned<T> block(static_cast<T*>(std::calloc(count, sizeof(T))));
    if (!block) throw std::bad_alloc();
    return block;
}

// A terminated copy for a caller to free. Throws std::bad_alloc.
template <typename Unit>
Owned<Unit> CopyText(std::basic_string_view<Unit> text) {
    Owned<Unit> copy = AllocateBlock<Unit>(text.size() + 1);
    std::copy(text.begin(), text.end(), copy.get());
    return copy;
}

// Both map as the base library does, so that a path means the same file here and in the server.
std::string Narrow(const char16_t* text);
std::u16string Widen(std::string_view text);

// Whether a path keeps its meaning when narrowed: Narrow() would make another path of it. See
// zo::bsl::osdep::toNativePath().
bool IsNativePath(const char16_t* path);

inline Owned<char16_t> CopyWide(std::string_view text) {
    return CopyText<char16_t>(Widen(text));
}

inline bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

inline bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string_view Trim(std::string_view text);

// The trimmed pieces between the separators; none for an empty text.
std::vector<std::string_view> Split(std::string_view text, char separator);

std::string FormatGuid(const _GUID& id);

// These answer nothing unless the whole text is such a value.
std::optional<_GUID> ParseGuid(std::string_view text);

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
    Number value{};
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}
