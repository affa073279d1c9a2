// A GUID as a value, with its text and its stream form. An operation that throws leaves the value as it was.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "hws/Guid.h"
#include "zo/bsl/StringBase.h"

namespace zo::bsl {

class Guid {
public:
    // The null GUID.
    Guid() = default;
    explicit Guid(const _GUID& value) : m_value(value) {}
    explicit Guid(WString::Text text) { fromString(text); }

    // A new one from osdep::MakeGUID. Calls must not overlap.
    static Guid create();

    const _GUID& value() const { return m_value; }
    bool isNull() const { return m_value == GUID_NULL; }
    void swap(Guid& other) noexcept { std::swap(m_value, other.m_value); }

    bool operator==(const Guid& other) const { return m_value == other.m_value; }
    bool operator!=(const Guid& other) const { return m_value != other.m_value; }

    // The order of the bytes in memory, which is that of _GUID only on a big-endian processor.
    bool operator<(const Guid& other) const { return std::memcmp(&m_value, &other.m_value, sizeof m_value) < 0; }

    // The text is "{01234567-89AB-CDEF-0123-456789ABCDEF}". Lower case is read too; all else throws BadGuidString.
    void toString(WString& text) const;
    void fromString(WString::Text text);

    // The fields in order, little-endian. Too short a buffer throws BufferOverflow or DeserializationError.
    static constexpr uint32_t serializedSize() { return sizeof(_GUID); }
    void serialize(char*& cursor, const char* end) const;
    void deserialize(char*& cursor, const char* end);

private:
    _GUID m_value = GUID_NULL;
};

}  // namespace zo::bsl
