// Conversion between bytes and UTF-16 units, one for one. A byte becomes the unit of the same value; a unit up to 0xFF
// becomes the byte of the same value, and any other "?". Every result is a new, terminated buffer.
#pragma once

#include <memory>
#include <string>
#include <string_view>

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

// A path as the system's file calls take it. The mapping above would make another path of one with a unit above 0xFF
// ("?" in its place) or with a 0 unit (the path cut there), so such a path throws PosixError with EILSEQ. Every path
// that goes to the system passes here, so that a path never names another file.
bool isNativePath(std::u16string_view path);
std::string toNativePath(std::u16string_view path);

}  // namespace zo::bsl::osdep
