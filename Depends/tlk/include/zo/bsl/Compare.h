// The two orders of text. A result is negative, zero or positive as the first operand orders before, with or after
// the second. Units count as unsigned.
#pragma once

#include <algorithm>

namespace zo::bsl {

// The exact order. Terminated texts end at their first 0; in a range, 0 is a unit like any other.
int compare(const char16_t* a, const char16_t* b);
int compare(const char* a, const char* b);
int compare(const char16_t* first1, const char16_t* last1, const char16_t* first2, const char16_t* last2);
int compare(const char* first1, const char* last1, const char* first2, const char* last2);

// The same, with a to z taken for A to Z. No other unit is folded, whatever the locale.
int compareNoCase(const char16_t* a, const char16_t* b);
int compareNoCase(const char* a, const char* b);
int compareNoCase(const char16_t* first1, const char16_t* last1, const char16_t* first2, const char16_t* last2);
int compareNoCase(const char* first1, const char* last1, const char* first2, const char* last2);

// Where [patternFirst, patternLast) first occurs in [first, last), or `last`.
template <class CharT>
const CharT* search(const CharT* first, const CharT* last, const CharT* patternFirst, const CharT* patternLast) {
    return std::search(first, last, patternFirst, patternLast);
}

}  // namespace zo::bsl
