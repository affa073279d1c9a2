// The strings of the base library: WString holds UTF-16 units, String holds bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zo/bsl/Compare.h"

namespace zo::bsl {

// A string owns its buffer alone, and keeps a 0 unit after its content, which may hold 0 units too. It takes no lock.
// A null pointer stands for the empty text. A position beyond the length throws OutOfRange2, exhausted memory
// std::bad_alloc, and a string that cannot grow stays as it was.
//
// The operators ==, !=, < and > ignore letter case! compare() is exact. So are the standard view's operators, which
// apply whenever a view stands on the left.
//
// CharT is the unit, and OtherT the unit of the other width. LocaleT picks the locale of conversions between the two:
// char16_t for the default one, char for "US-ASCII". Only the three instances at the end of this file exist.
template <class CharT, class OtherT, class LocaleT>
class StringBase {
public:
    using value_type = CharT;
    using size_type = uint32_t;
    using iterator = CharT*;
    using const_iterator = const CharT*;
    using View = std::basic_string_view<CharT>;

    static constexpr size_type npos = 0xFFFFFFFF;

    // An argument that borrows any text of this width, so that passing one copies nothing.
    struct Text : View {
        Text(const CharT* text) : View(text ? View(text) : View()) {}
        Text(View text) : View(text) {}
        Text(const std::basic_string<CharT>& text) : View(text) {}
        Text(const StringBase& text) : View(text.view()) {}
    };

    // A new string has no spare capacity.
    StringBase() : StringBase(View()) {}
    StringBase(View text) : StringBase(Text(text), Text(View())) {}
    StringBase(const CharT* text) : StringBase(View(Text(text))) {}
    StringBase(const std::basic_string<CharT>& text) : StringBase(View(text)) {}
    StringBase(const CharT* first, const CharT* last) : StringBase(View(first, last - first)) {}
    StringBase(const CharT* units, size_type count) : StringBase(View(units, count)) {}
    StringBase(size_type count, CharT unit);
    StringBase(const StringBase& other) : StringBase(other.view()) {}
    StringBase(const StringBase& other, size_type pos, size_type count);
    StringBase(Text head, Text tail);
    ~StringBase();

    // From the other width, which includes the other string class: see osdep/CodePage.h for the mapping.
    explicit StringBase(std::basic_string_view<OtherT> text);
    explicit StringBase(const OtherT* text);
    StringBase(const OtherT* first, const OtherT* last) : StringBase(OtherView(first, last - first)) {}
    StringBase(const OtherT* units, size_type count) : StringBase(OtherView(units, count)) {}

    // Assignment keeps a buffer that is large enough, unless it is more than twice as large as needed.
    StringBase& operator=(const StringBase& other);
    StringBase& operator=(const CharT* text);
    StringBase& operator=(const OtherT* text);
    StringBase& assign(const CharT* units, size_type count);

    void swap(StringBase& other) noexcept {
        std::swap(m_begin, other.m_begin);
        std::swap(m_end, other.m_end);
        std::swap(m_limit, other.m_limit);
    }

    // Pointers and views are valid until the string next changes.
    const CharT* c_str() const { return m_begin; }
    const CharT* data() const { return m_begin; }
    View view() const { return View(m_begin, length()); }
    operator View() const { return view(); }
    iterator begin() { return m_begin; }
    iterator end() { return m_end; }
    const_iterator begin() const { return m_begin; }
    const_iterator end() const { return m_end; }

    // The index is not checked; length() gives the terminator.
    CharT& operator[](size_type index) { return m_begin[index]; }
    const CharT& operator[](size_type index) const { return m_begin[index]; }

    size_type length() const { return static_cast<size_type>(m_end - m_begin); }
    size_type size() const { return length(); }
    size_type capacity() const { return static_cast<size_type>(m_limit - m_begin); }
    bool empty() const { return m_begin == m_end; }
    bool containsNul() const { return find(CharT()) != npos; }

    // A string that outgrows its buffer takes one of twice its new length. The source may lie in the string itself.
    StringBase& append(Text text);
    StringBase& append(const StringBase& other, size_type pos, size_type count);
    StringBase& append(const CharT* text, size_type maxCount);  // Stops at the first 0.
    StringBase& append(size_type count, CharT unit);
    StringBase& operator+=(Text text) { return append(text); }
    StringBase& operator+=(CharT unit) { return append(1, unit); }
    friend StringBase operator+(Text head, Text tail) { return StringBase(head, tail); }

    // A count that reaches beyond the end means all the rest.
    StringBase substr(size_type pos, size_type count = npos) const { return StringBase(*this, pos, count); }
    size_type copy(CharT* destination, size_type count, size_type pos = 0) const;  // Writes no terminator.
    StringBase& erase(size_type pos, size_type count = npos);
    iterator erase(iterator first, iterator last);
    void resize(size_type count, CharT unit = CharT());

    // Throws BoundExceeded2 when the result would have npos units or more.
    StringBase& replace(size_type pos, size_type count, Text text, size_type textPos = 0, size_type textCount = npos);

    int compare(Text text) const { return bsl::compare(m_begin, m_end, text.data(), text.data() + text.size()); }
    int compareNoCase(Text text) const {
        return bsl::compareNoCase(m_begin, m_end, text.data(), text.data() + text.size());
    }
    int compareNoCase(size_type pos, size_type count, const CharT* text, size_type textLength = npos) const;
    bool operator==(Text text) const { return compareNoCase(text) == 0; }
    bool operator!=(Text text) const { return compareNoCase(text) != 0; }
    bool operator<(Text text) const { return compareNoCase(text) < 0; }
    bool operator>(Text text) const { return compareNoCase(text) > 0; }

    // The searches are exact, and answer a position or npos. Unlike the standard string's, find() finds the empty
    // text only before the end.
    size_type find(CharT unit, size_type pos = 0) const { return found(view().find(unit, pos)); }
    size_type find(Text text, size_type pos = 0) const;
    size_type rfind(CharT unit, size_type pos = npos) const { return found(view().rfind(unit, pos)); }
    size_type rfind(Text text, size_type pos = npos) const { return found(view().rfind(text, pos)); }
    size_type find_first_of(Text set, size_type pos = 0) const { return found(view().find_first_of(set, pos)); }
    size_type find_first_not_of(Text set, size_type pos = 0) const { return found(view().find_first_not_of(set, pos)); }
    size_type find_last_of(Text set, size_type pos = npos) const { return found(view().find_last_of(set, pos)); }
    size_type find_last_of(CharT unit, size_type pos = npos) const { return rfind(unit, pos); }
    size_type find_last_not_of(Text set, size_type pos = npos) const {
        return found(view().find_last_not_of(set, pos));
    }
    size_type find_last_not_of(CharT unit, size_type pos = npos) const { return find_last_not_of(View(&unit, 1), pos); }

    // The stream form is a little-endian 32-bit count and that many bytes: a narrow string's content and terminator,
    // or a wide string's content in UTF-8. On success the cursor moves past it. BufferOverflow, DeserializationError
    // and InvalidSequence leave the cursor, the buffer and the string as they were.
    size_type serializedSize() const;
    void serialize(char*& cursor, const char* bufferEnd) const;
    void deserialize(char*& cursor, const char* bufferEnd);

private:
    using OtherView = std::basic_string_view<OtherT>;
    static constexpr bool kIsNarrow = std::is_same_v<CharT, char>;

    // Either npos is all ones, whatever its width.
    static size_type found(size_t position) { return static_cast<size_type>(position); }

    void initialize(uint64_t length);
    void adopt(void* block, size_type capacity, size_type length);
    void setLength(size_type length);
    void fitCapacity(size_type length);
    void growCapacity(uint64_t length);
    void overwrite(View text);
    bool holds(View text) const;

    CharT* m_begin;  // Never null: the buffer has capacity() + 1 units.
    CharT* m_end;
    CharT* m_limit;
};

using WString = StringBase<char16_t, char, char16_t>;
using String = StringBase<char, char16_t, char16_t>;
using AsciiString = StringBase<char, char16_t, char>;

}  // namespace zo::bsl
