#include "zo/bsl/Compare.h"

#include <cstring>
#include <type_traits>

namespace zo::bsl {
namespace {

template <class CharT>
int exact(CharT unit) {
    return static_cast<std::make_unsigned_t<CharT>>(unit);
}

template <class CharT>
int folded(CharT unit) {
    const int value = exact(unit);
    return value >= 'a' && value <= 'z' ? value - 'a' + 'A' : value;
}

template <class CharT, int (*weigh)(CharT)>
int compareTerminated(const CharT* a, const CharT* b, int (*weighLast)(CharT) = weigh) {
    for (; *a && *b; ++a, ++b) {
        if (const int difference = weigh(*a) - weigh(*b)) return difference;
    }
    return weighLast(*a) - weighLast(*b);
}

template <class CharT, int (*weigh)(CharT)>
int compareRanges(const CharT* a, const CharT* aEnd, const CharT* b, const CharT* bEnd) {
    for (; a != aEnd && b != bEnd; ++a, ++b) {
        if (const int difference = weigh(*a) - weigh(*b)) return difference;
    }
    return static_cast<int>((aEnd - a) - (bEnd - b));
}

}  // namespace

int compare(const char16_t* a, const char16_t* b) {
    return compareTerminated<char16_t, exact>(a, b);
}

int compare(const char* a, const char* b) {
    return std::strcmp(a, b);
}

int compare(const char16_t* first1, const char16_t* last1, const char16_t* first2, const char16_t* last2) {
    return compareRanges<char16_t, exact>(first1, last1, first2, last2);
}

int compare(const char* first1, const char* last1, const char* first2, const char* last2) {
    return compareRanges<char, exact>(first1, last1, first2, last2);
}

int compareNoCase(const char16_t* a, const char16_t* b) {
    return compareTerminated<char16_t, folded>(a, b, exact);
}

int compareNoCase(const char* a, const char* b) {
    return compareTerminated<char, folded>(a, b);
}

int compareNoCase(const char16_t* first1, const char16_t* last1, const char16_t* first2, const char16_t* last2) {
    return compareRanges<char16_t, folded>(first1, last1, first2, last2);
}

int compareNoCase(const char* first1, const char* last1, const char* first2, const char* last2) {
    return compareRanges<char, folded>(first1, last1, first2, last2);
}

}  // namespace zo::bsl
