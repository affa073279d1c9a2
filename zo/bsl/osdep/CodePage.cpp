/*
 * Converts between bytes and 16-bit units one to one, by equal value. Two locale names are
 * accepted, and both get the same mapping; another name raises InvalidLocale before an output is
 * touched. The conversions share a template that treats a null start as empty text and terminates
 * its result. Paths are stricter: a unit that would have to be replaced raises an error instead of
 * naming a different file.
 */
#include "zo/bsl/osdep/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>

#include "zo/bsl/Exception.h"
#include "zo/bsl/osdep/OSException.h"

namespace zo::bsl::osdep {
namespace {

void checkLocale(std::string_view locale, const char* file) {
    if (locale != kDefaultLocale && locale != kAsciiLocale) {
        exception::throwAt(exception::InvalidLocale(), file, __LINE__);
    }
}

char16_t mapUnit(char byte) {
    // Without the cast, a byte of 0xE9 could be sign-extended to 0xFFE9 instead of becoming
    // 0x00E9.
    return static_cast<unsigned char>(byte);
}

char mapUnit(char16_t unit) {
    return unit <= UCHAR_MAX ? static_cast<char>(unit) : '?';
}

// Returns the position of the result's terminator.
template <class From, class To>
To* mapUnits(const From* first, const From* last, std::unique_ptr<To[]>& result) {
    if (!first) last = first;
    // make_unique zeroes the array, so the extra element is already the terminator, and transform
    // returns its position.
    result = std::make_unique<To[]>(last - first + 1);
    return std::transform(first, last, result.get(), [](From unit) { return mapUnit(unit); });
}

}  // namespace

void AnsiToWide(const char* first, const char* last, const char* locale, std::unique_ptr<char16_t[]>& outFirst,
                char16_t*& outLast) {
    checkLocale(locale, "zo/bsl/osdep/AnsiToWide");
    outLast = mapUnits(first, last, outFirst);
}

std::unique_ptr<char16_t[]> AnsiToWide(const char* first, const char* last, const char* locale) {
    std::unique_ptr<char16_t[]> result;
    char16_t* terminator = nullptr;
    AnsiToWide(first, last, locale, result, terminator);
    return result;
}

std::unique_ptr<char16_t[]> AnsiToWide(const char* text, int lengthLimit, const char* locale) {
    // The limit is tested first, so text[lengthLimit] is not read; a null text counts as empty.
    int length = 0;
    while (text && length < lengthLimit && text[length]) ++length;
    return AnsiToWide(text, text + length, locale);
}

void WideToAnsi(const char16_t* first, const char16_t* last, const char* locale, std::unique_ptr<char[]>& outFirst,
                char*& outLast) {
    checkLocale(locale, "zo/bsl/osdep/WideToAnsi");
    outLast = mapUnits(first, last, outFirst);
}

std::unique_ptr<char[]> WideToAnsi(const char16_t* first, const char16_t* last, const char* locale) {
    std::unique_ptr<char[]> result;
    char* terminator = nullptr;
    WideToAnsi(first, last, locale, result, terminator);
    return result;
}

std::unique_ptr<char[]> WideToAnsi(const char16_t* text, const char* locale) {
    return WideToAnsi(text, text + WString::Text(text).size(), locale);
}

bool isNativePath(std::u16string_view path) {
    // A zero unit would end the name early for the system, and one above 255 would turn into '?'.
    return std::all_of(path.begin(), path.end(), [](char16_t unit) { return unit != 0 && unit <= UCHAR_MAX; });
}

std::string toNativePath(std::u16string_view path) {
    if (!isNativePath(path)) {
        throw PosixError("The path has a character that no file name can hold: " + String(path), EILSEQ);
    }
    std::string native(path.size(), '\0');
    std::transform(path.begin(), path.end(), native.begin(), [](char16_t unit) { return mapUnit(unit); });
    return native;
}

}  // namespace zo::bsl::osdep
