/*
 * Implements a string that owns one heap block, for narrow and wide units. The content runs from
 * m_begin to m_end, where a zero unit stands, and m_limit marks the capacity; the block has one
 * unit more for the terminator. Changes of size go through fitCapacity or growCapacity, which may
 * move the block and so invalidate pointers and iterators, and then through setLength, which
 * restores the terminator. Text that lies in the string's own buffer is copied first where a
 * reallocation or a shift could spoil it. Serialized strings carry a byte count and then the
 * content.
 */
#include "zo/bsl/StringBase.h"

#include <algorithm>
#include <functional>
#include <new>

#include "zo/bsl/Exception.h"
#include "zo/bsl/Memory.h"
#include "zo/bsl/Utf8.h"
#include "zo/bsl/little_endian.h"
#include "zo/bsl/osdep/CodePage.h"

namespace zo::bsl {
namespace {

// The locations that the exceptions report.
constexpr const char* kFile = "zo/bsl/StringBase";
constexpr int32_t kSubstringLine = 539;
constexpr int32_t kCopyLine = 895;
constexpr int32_t kEraseLine = 1055;
constexpr int32_t kReplaceLine = 1089;
constexpr int32_t kTooLargeLine = 1095;
constexpr int32_t kUnterminatedLine = 1274;

// The most units that a buffer can hold before its terminator without a length or a byte count overflowing.
template <class CharT>
constexpr uint64_t kMaxCapacity = std::min<uint64_t>(String::npos - 1, PTRDIFF_MAX / sizeof(CharT) - 1);

template <class CharT>
size_t bufferSize(uint64_t capacity) {
    // Tested in 64 bits, before the cast could cut the value. A capacity of 5 char16_t units takes
    // (5 + 1) * 2 = 12 bytes.
    if (capacity > kMaxCapacity<CharT>) throw std::bad_alloc();
    return static_cast<size_t>(capacity + 1) * sizeof(CharT);
}

// At most `count` units from `pos` on.
template <class CharT>
std::basic_string_view<CharT> slice(std::basic_string_view<CharT> text, uint32_t pos, uint32_t count, int32_t line) {
    // A pos equal to the size is allowed and gives an empty view. substr cuts count to what is
    // left, so npos means the rest.
    if (pos > text.size()) exception::throwAt(exception::OutOfRange2("String offset out of range"), kFile, line);
    return text.substr(pos, count);
}

std::unique_ptr<char16_t[]> convert(std::string_view text, const char* locale) {
    return osdep::AnsiToWide(text.data(), text.data() + text.size(), locale);
}

std::unique_ptr<char[]> convert(std::u16string_view text, const char* locale) {
    return osdep::WideToAnsi(text.data(), text.data() + text.size(), locale);
}

}  // namespace

template <class C, class O, class L>
StringBase<C, O, L>::StringBase(size_type count, C unit) {
    initialize(count);
    std::fill_n(m_begin, count, unit);
}

template <class C, class O, class L>
StringBase<C, O, L>::StringBase(const StringBase& other, size_type pos, size_type count)
    : StringBase(slice(other.view(), pos, count, kSubstringLine)) {}

template <class C, class O, class L>
StringBase<C, O, L>::StringBase(Text head, Text tail) {
    // Adds in 64 bits, so that a sum too large for size_type reaches bufferSize unwrapped and is
    // refused there.
    initialize(uint64_t{head.size()} + tail.size());
    std::copy(tail.begin(), tail.end(), std::copy(head.begin(), head.end(), m_begin));
}

template <class C, class O, class L>
StringBase<C, O, L>::StringBase(std::basic_string_view<O> text) {
    // Converts before allocating: if the conversion throws, the destructor does not run, and a
    // buffer taken earlier would leak. The conversion maps one unit to one, so text.size() is also
    // the length of the result.
    const auto converted = convert(text, std::is_same_v<L, char> ? osdep::kAsciiLocale : osdep::kDefaultLocale);
    initialize(text.size());
    std::copy_n(converted.get(), text.size(), m_begin);
}

template <class C, class O, class L>
StringBase<C, O, L>::StringBase(const O* text) : StringBase(text ? OtherView(text) : OtherView()) {}

template <class C, class O, class L>
StringBase<C, O, L>::~StringBase() {
    deallocate(m_begin);
}

template <class C, class O, class L>
auto StringBase<C, O, L>::operator=(const StringBase& other) -> StringBase& {
    if (this != &other) overwrite(other.view());
    return *this;
}

template <class C, class O, class L>
auto StringBase<C, O, L>::operator=(const C* text) -> StringBase& {
    if (text != m_begin) overwrite(Text(text));
    return *this;
}

template <class C, class O, class L>
auto StringBase<C, O, L>::operator=(const O* text) -> StringBase& {
    // The new string is complete before the swap, so a throw leaves this one unchanged; the
    // temporary then frees the old buffer.
    StringBase(text).swap(*this);
    return *this;
}

template <class C, class O, class L>
auto StringBase<C, O, L>::assign(const C* units, size_type count) -> StringBase& {
    StringBase(units, count).swap(*this);
    return *this;
}

template <class C, class O, class L>
auto StringBase<C, O, L>::append(Text text) -> StringBase& {
    const uint64_t newLength = uint64_t{length()} + text.size();
    if (newLength > capacity()) {
        // Growing could free the buffer that text points into, so its content goes to a temporary
        // first. Without growth no copy is needed, because writing starts at m_end, behind the
        // content.
        if (holds(text)) return append(StringBase(View(text)));
        growCapacity(newLength);
    }
    std::copy(text.begin(), text.end(), m_end);
    setLength(newLength);
    return *this;
}

template <class C, class O, class L>
auto StringBase<C, O, L>::append(const StringBase& other, size_type pos, size_type count) -> StringBase& {
    return append(slice(other.view(), pos, count, kSubstringLine));
}

template <class C, class O, class L>
auto StringBase<C, O, L>::append(const C* text, size_type maxCount) -> StringBase& {
    // Counts up to the terminator or maxCount, without reading text[maxCount]. A null text appends
    // nothing.
    size_type count = 0;
    while (text && count < maxCount && text[count]) ++count;
    return append(View(text, count));
}

template <class C, class O, class L>
auto StringBase<C, O, L>::append(size_type count, C unit) -> StringBase& {
    const uint64_t newLength = uint64_t{length()} + count;
    if (newLength > capacity()) growCapacity(newLength);
    std::fill_n(m_end, count, unit);
    setLength(newLength);
    return *this;
}

template <class C, class O, class L>
auto StringBase<C, O, L>::copy(C* destination, size_type count, size_type pos) const -> size_type {
    const View source = slice(view(), pos, count, kCopyLine);
    // move permits a destination that overlaps this buffer. No terminator is written.
    View::traits_type::move(destination, source.data(), source.size());
    return source.size();
}

template <class C, class O, class L>
auto StringBase<C, O, L>::erase(size_type pos, size_type count) -> StringBase& {
    const size_type removed = slice(view(), pos, count, kEraseLine).size();
    // With "abcdef" and erase(1, 2), the 6 - 1 - 2 = 3 units "def" move to index 1, giving "adef".
    View::traits_type::move(m_begin + pos, m_begin + pos + removed, length() - pos - removed);
    // The length must be set before fitCapacity, which takes it as the content to keep.
    setLength(length() - removed);
    fitCapacity(length());
    return *this;
}

template <class C, class O, class L>
auto StringBase<C, O, L>::erase(iterator first, iterator last) -> iterator {
    const size_type pos = first - m_begin;
    erase(pos, last - first);
    // Built from the index, because the erase may have moved the buffer.
    return m_begin + pos;
}

template <class C, class O, class L>
void StringBase<C, O, L>::resize(size_type count, C unit) {
    if (count < length()) {
        erase(count);
    } else {
        append(count - length(), unit);
    }
}

template <class C, class O, class L>
auto StringBase<C, O, L>::replace(size_type pos, size_type count, Text text, size_type textPos, size_type textCount)
    -> StringBase& {
    const size_type removed = slice(view(), pos, count, kReplaceLine).size();
    const View inserted = slice(View(text), textPos, textCount, kReplaceLine);
    const size_type kept = length() - removed;
    // Subtracts instead of adding, so that no sum can wrap before the test. The result must stay
    // below npos.
    if (kept >= npos - inserted.size()) {
        exception::throwAt(exception::BoundExceeded2("Resulting string too large"), kFile, kTooLargeLine);
    }
    // Copies even if the capacity suffices, since moving the tail could overwrite the inserted
    // text.
    if (holds(inserted)) return replace(pos, count, StringBase(inserted));

    const size_type newLength = kept + inserted.size();
    // Growth comes before the move, which needs the room, and shrinking after it, or the tail
    // would be cut off. In "abcdef", replace(1, 2, "XYZ") keeps 4 units, moves "def" from index 3
    // to 4 and ends with 7 units, "aXYZdef".
    if (inserted.size() > removed) fitCapacity(newLength);
    View::traits_type::move(m_begin + pos + inserted.size(), m_begin + pos + removed, kept - pos);
    std::copy(inserted.begin(), inserted.end(), m_begin + pos);
    setLength(newLength);
    if (inserted.size() < removed) fitCapacity(newLength);
    return *this;
}

template <class C, class O, class L>
int StringBase<C, O, L>::compareNoCase(size_type pos, size_type count, const C* text, size_type textLength) const {
    // A textLength of npos means that text runs to its terminator.
    return substr(pos, count).compareNoCase(textLength == npos ? Text(text) : Text(View(text, textLength)));
}

template <class C, class O, class L>
auto StringBase<C, O, L>::find(Text text, size_type pos) const -> size_type {
    // From length() on nothing is found, not even an empty text.
    if (pos >= length()) return npos;
    const C* const match = bsl::search(begin() + pos, end(), text.data(), text.data() + text.size());
    return match == m_end ? npos : found(match - m_begin);
}

template <class C, class O, class L>
auto StringBase<C, O, L>::serializedSize() const -> size_type {
    if constexpr (kIsNarrow) {
        // The narrow form sends its terminator too, the wide one does not: "abc" takes 4 + 3 + 1 =
        // 8 bytes narrow and 4 + 3 = 7 wide.
        return sizeof(uint32_t) + length() + 1;
    } else {
        return sizeof(uint32_t) + WideToUtf8Length(m_begin, m_end);
    }
}

template <class C, class O, class L>
void StringBase<C, O, L>::serialize(char*& cursor, const char* bufferEnd) const {
    const size_type total = serializedSize();
    little_endian::checkWrite(total, cursor, bufferEnd);

    const uint32_t count = total - sizeof(uint32_t);
    char* const payload = cursor + sizeof count;
    if constexpr (kIsNarrow) {
        std::copy_n(m_begin, count, payload);
    } else {
        std::copy_n(WideToUtf8(m_begin, m_end).get(), count, payload);
    }
    little_endian::write(count, cursor, bufferEnd);
    cursor += count;
}

template <class C, class O, class L>
void StringBase<C, O, L>::deserialize(char*& cursor, const char* bufferEnd) {
    // Reads through a copy, so that cursor stays at the start of the record if something throws.
    char* payload = cursor;
    uint32_t count = 0;
    little_endian::read(count, payload, bufferEnd);
    little_endian::checkRead(count, payload, bufferEnd);

    if constexpr (kIsNarrow) {
        // count includes the terminator, so an empty string has 1. The test for 0 comes first, or
        // payload[count - 1] would not lie in the payload.
        if (count == 0 || payload[count - 1] != 0) {
            exception::throwAt(exception::DeserializationError(), kFile, kUnterminatedLine);
        }
        overwrite(View(payload, count - 1));
    } else {
        // Passes the length along, since the content may itself contain zero units.
        const size_t decodedLength = Utf8ToWideLength(payload, count);
        overwrite(View(Utf8ToWide(payload, count).get(), decodedLength));
    }
    cursor = payload + count;
}

// Gives a string under construction its buffer, terminated but not yet filled.
template <class C, class O, class L>
void StringBase<C, O, L>::initialize(uint64_t length) {
    adopt(allocate(bufferSize<C>(length)), length, length);
}

template <class C, class O, class L>
void StringBase<C, O, L>::adopt(void* block, size_type capacity, size_type length) {
    // Does not free the former block: realloc has already dealt with it, or there was none yet.
    m_begin = static_cast<C*>(block);
    m_limit = m_begin + capacity;
    setLength(length);
}

template <class C, class O, class L>
void StringBase<C, O, L>::setLength(size_type length) {
    m_end = m_begin + length;
    *m_end = 0;
}

// Makes the capacity suit a content of `newLength` units. What fits of the present content survives.
template <class C, class O, class L>
void StringBase<C, O, L>::fitCapacity(size_type newLength) {
    // Keeps a capacity between newLength and twice that: 10 stays for 5 to 10 units, but becomes 4
    // for 4 units and 11 for 11.
    if (capacity() >= newLength && capacity() <= 2 * uint64_t{newLength}) return;
    const size_type surviving = std::min(length(), newLength);
    adopt(reallocate(m_begin, bufferSize<C>(newLength)), newLength, surviving);
}

// Makes room for twice `newLength` units or, when the heap cannot spare that, for just that many.
template <class C, class O, class L>
void StringBase<C, O, L>::growCapacity(uint64_t newLength) {
    const size_type oldLength = length();
    const uint64_t doubled = 2 * newLength;
    // A failed realloc leaves the old block intact, so the smaller request below can still use
    // m_begin.
    void* const roomy = doubled <= kMaxCapacity<C> ? reallocNoThrow(m_begin, bufferSize<C>(doubled)) : nullptr;
    if (roomy) return adopt(roomy, doubled, oldLength);
    adopt(reallocate(m_begin, bufferSize<C>(newLength)), newLength, oldLength);
}

template <class C, class O, class L>
void StringBase<C, O, L>::overwrite(View text) {
    if (holds(text)) return overwrite(StringBase(text).view());
    fitCapacity(text.size());
    std::copy(text.begin(), text.end(), m_begin);
    setLength(text.size());
}

// Whether the text lies in this string's buffer, and so would not outlast a reallocation.
template <class C, class O, class L>
bool StringBase<C, O, L>::holds(View text) const {
    // Built-in <= on pointers into different objects has no specified result, while
    // std::less_equal orders them consistently. m_limit counts as inside, since the block reaches
    // one unit further.
    const std::less_equal<const C*> notAfter;
    return notAfter(m_begin, text.data()) && notAfter(text.data(), m_limit);
}

// The member templates are defined in this source file, so other sources rely on these
// instantiations to link.
template class StringBase<char16_t, char, char16_t>;
template class StringBase<char, char16_t, char16_t>;
template class StringBase<char, char16_t, char>;

}  // namespace zo::bsl
