#include "Kit/Select.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "Kit/Encoding.h"
#include "Kit/MetaClass.h"

namespace {

// Capital letters: every `step`-th unit from `first` to `last`. The small letter lies `distance` further on. The runs
// are sorted and do not overlap.
struct CapitalRange {
    char16_t first;
    char16_t last;
    int step;
    int distance;
};

// The simple case folding of the Unicode data. To regenerate it, install Debian's unicode-data and run
// `python3 Platform/Kit/GenerateCaseFolding.py /usr/share/unicode > Platform/Kit/CaseFolding.inc`.
constexpr CapitalRange kCapitals[] = {
#include "Kit/CaseFolding.inc"
};

constexpr bool AreSortedApart(const CapitalRange* ranges, size_t count) {
    for (size_t i = 0; i + 1 < count; ++i) {
        if (ranges[i].first > ranges[i].last || ranges[i].last >= ranges[i + 1].first) return false;
    }
    return true;
}
static_assert(AreSortedApart(kCapitals, std::size(kCapitals)));

char16_t FoldCase(char16_t unit) {
    const auto* range = std::upper_bound(std::begin(kCapitals), std::end(kCapitals), unit,
                                         [](char16_t u, const CapitalRange& r) { return u < r.first; });
    if (range == std::begin(kCapitals)) return unit;
    --range;
    if (unit > range->last || (unit - range->first) % range->step != 0) return unit;
    return static_cast<char16_t>(unit + range->distance);
}

bool AreEqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t offset = 0; offset < a.size(); offset += sizeof(char16_t)) {
        if (FoldCase(LoadUnaligned<char16_t>(&a[offset])) != FoldCase(LoadUnaligned<char16_t>(&b[offset])))
            return false;
    }
    return true;
}

// Zeros of either sign are one number. Every NaN is one value too, so that a term finds a NaN that was stored.
bool AreEqualNumbers(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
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

bool CNeoKey::isClassLevel(const CNeoMetaClass& metaClass) const {
    const CNeoMember* member = metaClass.getMember(m_Tag);
    return member && !member->isPerObject();
}

bool CNeoKey::matches(const CNeoMetaClass& metaClass, const RecordView& record, const RecordView* classRecord) const {
    if (!NeoTagHasType(m_Tag, m_DataType)) return false;
    if (m_Tag == HwNeoIDKeyTag) return equals(BytesOf(record.id));

    // Most records store another value, and then the class need not be asked.
    if (const auto stored = FindValue(record.values, m_Tag)) {
        return equals(*stored) && HasMember(metaClass, record.status, m_Tag);
    }

    // An object stores no value of a class-level member: it reads the one of its class.
    if ((record.status & kNeoStatusClassRecord) == 0 && isClassLevel(metaClass)) {
        const std::optional<std::string_view> fromClass = MemberValue(
            metaClass, kNeoStatusClassRecord, classRecord ? classRecord->values : std::string_view(), m_Tag);
        return fromClass && equals(*fromClass);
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
            return AreEqualNumbers(LoadUnaligned<double>(value.data()), LoadUnaligned<double>(m_Value.data()));
        default:
            return m_Case == NeoCase::Sensitive ? value == m_Value : AreEqualIgnoringCase(value, m_Value);
    }
}

bool CNeoSelect::readsClassRecord(const CNeoMetaClass& metaClass) const {
    return std::any_of(m_Terms.begin(), m_Terms.end(),
                       [&](const CNeoKey& term) { return term.isClassLevel(metaClass); });
}

bool CNeoSelect::matches(const CNeoMetaClass& metaClass, const RecordView& record,
                         const RecordView* classRecord) const {
    const auto holds = [&](const CNeoKey& term) { return term.matches(metaClass, record, classRecord); };
    if (m_Join == NeoJoin::And || m_Terms.empty()) return std::all_of(m_Terms.begin(), m_Terms.end(), holds);
    return std::any_of(m_Terms.begin(), m_Terms.end(), holds);
}
