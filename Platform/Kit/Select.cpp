#include "Kit/Select.h"

#include <algorithm>
#include <optional>

#include "Kit/Encoding.h"

namespace {

// Capital letters: every `step`-th unit from `first` to `last`. The small letter lies `distance` further on.
struct CapitalRange {
    char16_t first;
    char16_t last;
    int step;
    int distance;
};

constexpr CapitalRange kCapitals[] = {
    {0x0041, 0x005A, 1, 32}, {0x00C0, 0x00D6, 1, 32}, {0x00D8, 0x00DE, 1, 32}, {0x0100, 0x012E, 2, 1},
    {0x0132, 0x0136, 2, 1},  {0x0139, 0x0147, 2, 1},  {0x014A, 0x0176, 2, 1},  {0x0178, 0x0178, 1, -121},
    {0x0179, 0x017D, 2, 1},  {0x0386, 0x0386, 1, 38}, {0x0388, 0x038A, 1, 37}, {0x038C, 0x038C, 1, 64},
    {0x038E, 0x038F, 1, 63}, {0x0391, 0x03AB, 1, 32}, {0x03C2, 0x03C2, 1, 1},  {0x0400, 0x040F, 1, 80},
    {0x0410, 0x042F, 1, 32},
};

char16_t FoldCase(char16_t unit) {
    for (const CapitalRange& range : kCapitals) {
        if (unit < range.first) break;
        if (unit <= range.last && (unit - range.first) % range.step == 0) return unit + range.distance;
    }
    return unit;
}

bool AreEqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t offset = 0; offset < a.size(); offset += sizeof(char16_t)) {
        if (FoldCase(LoadUnaligned<char16_t>(&a[offset])) != FoldCase(LoadUnaligned<char16_t>(&b[offset])))
            return false;
    }
    return true;
}

template <typename Number>
bool AreEqualAs(std::string_view a, std::string_view b) {
    return LoadUnaligned<Number>(a.data()) == LoadUnaligned<Number>(b.data());
}

}  // namespace

CNeoKey::CNeoKey(uint32_t tag, int32_t value) : CNeoKey(tag, kNeoLongType, BytesOf(value)) {}

CNeoKey::CNeoKey(uint32_t tag, uint32_t value) : CNeoKey(tag, kNeoULongType, BytesOf(value)) {}

CNeoKey::CNeoKey(uint32_t tag, double value) : CNeoKey(tag, kNeoDoubleType, BytesOf(value)) {}

CNeoKey::CNeoKey(uint32_t tag, const _GUID& value) : CNeoKey(tag, kNeoGuidType, BytesOf(value)) {}

CNeoKey::CNeoKey(uint32_t tag, std::u16string_view value, NeoCase letterCase)
    : CNeoKey(tag, kNeoBlobUnicodeType, BytesOfText(value), letterCase) {}

CNeoKey::CNeoKey(uint32_t tag, uint16_t dataType, std::string_view value, NeoCase letterCase)
    : m_Tag(tag), m_DataType(dataType), m_Case(letterCase), m_Value(value) {}

bool CNeoKey::matches(const CNeoMetaClass& metaClass, const RecordView& record) const {
    if (!NeoTagHasType(m_Tag, m_DataType)) return false;
    if (m_Tag == HwNeoIDKeyTag) return equals(BytesOf(record.id));

    // Most records store another value, and then the class need not be asked.
    if (const auto stored = FindValue(record.values, m_Tag)) {
        return equals(*stored) && HasMember(metaClass, record.status, m_Tag);
    }
    const std::optional<std::string_view> byDefault = MemberValue(metaClass, record.status, {}, m_Tag);
    return byDefault && equals(*byDefault);
}

bool CNeoKey::equals(std::string_view value) const {
    switch (m_DataType) {
        case kNeoLongType:
        case kNeoULongType:
            return AreEqualAs<uint32_t>(value, m_Value);
        case kNeoDoubleType:
            return AreEqualAs<double>(value, m_Value);
        default:
            return m_Case == NeoCase::Sensitive ? value == m_Value : AreEqualIgnoringCase(value, m_Value);
    }
}

bool CNeoSelect::matches(const CNeoMetaClass& metaClass, const RecordView& record) const {
    const auto holds = [&](const CNeoKey& term) { return term.matches(metaClass, record); };
    if (m_Join == NeoJoin::And || m_Terms.empty()) return std::all_of(m_Terms.begin(), m_Terms.end(), holds);
    return std::any_of(m_Terms.begin(), m_Terms.end(), holds);
}
