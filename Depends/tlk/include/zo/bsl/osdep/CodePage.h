// Conversion between bytes and UTF-16 units, one for one. A byte becomes the unit of the same value; a unit up to 0xFF
// becomes the byte of the same value, and any other "?". Every result is a new, terminated buffer.
#pragma once

#include <memory>

namespace zo::bsl::osdep {

// Both locales map alike. Any other name throws InvalidLocale.
inline constexpr const char* kDefaultLocale = "";
inline constexpr const char* kAsciiLocale = "US-ASCII";

// `outLast` points at the result's terminator.
void AnsiToWide(const char* first, const char* last, const char* locale, std::unique_ptr<char16_t[]>& outFirst,
                char16_t*& outLast);
std::unique_ptr<char16_t[]> AnsiToWide(const char* first, const char* last, const char* locale);

// Converts the bytes before the first 0, but at most `lengthLimit`.
std::unique_ptr<char16_t[]> AnsiToWide(const char* text, int lengthLimit, const char* locale);

// A null `first` or `text` is the empty text.
void WideToAnsi(const char16_t* first, const char16_t* last, const char* locale, std::unique_ptr<char[]>& outFirst,
                char*& outLast);
std::unique_ptr<char[]> WideToAnsi(const char16_t* first, const char16_t* last, const char* locale);
std::unique_ptr<char[]> WideToAnsi(const char16_t* text, const char* locale);

}  // namespace zo::bsl::osdep
