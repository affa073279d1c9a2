/*
 * Packs records into one run of bytes and finds, adds and replaces the tagged values inside them.
 * A record is a 16-byte header followed by its values; a value is a tag, a length if the tag's
 * type has no fixed size, and then the bytes. CountWellFormedRecords walks a run with bounds
 * checks, while FindValue and PutValue step through values without any, so bytes from outside have
 * to pass it first. HasMember and MemberValue add the view of a class: which members a record has,
 * and which default stands in for an absent value.
 */
#include "Kit/Encoding.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Kit/MetaClass.h"
#include "Kit/Types.h"
#include "hws/Guid.h"

namespace {

constexpr size_t kWordSize = sizeof(uint32_t);

// Cuts the next `size` bytes off `rest`.
std::string_view Take(std::string_view& rest, size_t size) {
    const std::string_view taken(rest.data(), size);
    rest.remove_prefix(size);
    return taken;
}

uint32_t TakeWord(std::string_view& rest) {
    return LoadUnaligned<uint32_t>(Take(rest, kWordSize).data());
}

bool AreValuesWellFormed(std::string_view values) {
    while (!values.empty()) {
        if (values.size() < 2 * kWordSize) return false;  // A tag, and a length or the shortest value.
        size_t size = FixedValueSize(TakeWord(values));
        // The check above covers this word as well as the tag, since even an empty value has its
        // four length bytes.
        if (size == 0) size = TakeWord(values);
        if (size > values.size()) return false;
        values.remove_prefix(size);
    }
    return true;
}

void RequireRoom(size_t used, size_t wanted) {
    // Comparing with what is left, not with a sum, cannot overflow, and the first test keeps the
    // subtraction from going below zero.
    if (used > kMaxEncodedSize || wanted > kMaxEncodedSize - used) throw int32_t{kNeoErrorLimit};
}

// A record with the class record status holds both kinds of members, any other record only those
// that are per object.
const CNeoMember* HeldMember(const CNeoMetaClass& metaClass, uint16_t status, uint32_t tag) {
    const CNeoMember* member = metaClass.getMember(tag);
    return member && (member->isPerObject() || (status & kNeoStatusClassRecord) != 0) ? member : nullptr;
}

}  // namespace

void AppendRecord(std::string& records, const RecordView& record) {
    // Comes before the append, so that a throw leaves the records as they were. It also guarantees
    // that the size fits the header's 32 bits.
    RequireRoom(records.size(), EncodedSize(record));
    const RecordHeader header{static_cast<uint32_t>(record.values.size()), record.id, record.classID, record.status, 0};
    records.append(BytesOf(header)).append(record.values);
}

std::optional<size_t> CountWellFormedRecords(std::string_view records) {
    size_t count = 0;
    for (; !records.empty(); ++count) {
        if (records.size() < sizeof(RecordHeader)) return std::nullopt;
        const auto header = LoadUnaligned<RecordHeader>(Take(records, sizeof(RecordHeader)).data());
        if (header.valuesSize > records.size()) return std::nullopt;
        if (!AreValuesWellFormed(Take(records, header.valuesSize))) return std::nullopt;
    }
    return count;
}

size_t FixedValueSize(uint32_t tag) {
    // Types that are not listed keep the size 0, which callers take to mean that a length follows
    // the tag.
    static constexpr auto kSizes = [] {
        std::array<uint8_t, 256> sizes{};
        sizes[NeoTypeByte(kNeoLongType)] = sizeof(int32_t);
        sizes[NeoTypeByte(kNeoULongType)] = sizeof(uint32_t);
        sizes[NeoTypeByte(kNeoIDSwizzlerType)] = sizeof(int32_t);
        sizes[NeoTypeByte(kNeoDoubleType)] = sizeof(double);
        sizes[NeoTypeByte(kNeoGuidType)] = sizeof(_GUID);
        return sizes;
    }();
    return kSizes[NeoTypeByte(NeoDataTypeOfTag(tag))];
}

// Every read and write of a value walks its record, so this steps through the bytes without checking them again.
std::optional<std::string_view> FindValue(std::string_view values, uint32_t tag) {
    const char* at = values.data();
    const char* const end = at + values.size();
    // In well-formed values the last one finishes exactly at the end, so a test for equality is
    // enough.
    while (at != end) {
        const uint32_t found = LoadUnaligned<uint32_t>(at);
        at += kWordSize;
        size_t size = FixedValueSize(found);
        if (size == 0) {
            size = LoadUnaligned<uint32_t>(at);
            at += kWordSize;
        }
        if (found == tag) return std::string_view(at, size);
        at += size;
    }
    return std::nullopt;
}

void PutValue(std::string& values, uint32_t tag, std::string_view value) {
    // Reckons with a tag and a length in every case, which is an upper bound for a replacement or
    // a value of fixed size.
    RequireRoom(values.size() + 2 * kWordSize, value.size());
    const bool hasLength = FixedValueSize(tag) == 0;
    const auto length = static_cast<uint32_t>(value.size());

    if (const auto old = FindValue(values, tag)) {
        // An offset stays valid when the string moves its bytes, whereas the view in `old` does
        // not.
        const size_t offset = old->data() - values.data();
        if (old->size() == value.size()) {
            std::copy(value.begin(), value.end(), values.begin() + offset);  // Most writes: no bytes need to move.
            return;
        }
        values.replace(offset, old->size(), value);
        // The length is the word just before the value: for a value at offset 8 it takes up bytes
        // 4 to 7.
        if (hasLength) std::memcpy(&values[offset - kWordSize], &length, kWordSize);
        return;
    }
    values.reserve(values.size() + 2 * kWordSize + value.size());  // So that no half of a pair is left behind.
    values.append(BytesOf(tag));
    if (hasLength) values.append(BytesOf(length));
    values.append(value);
}

bool HasMember(const CNeoMetaClass& metaClass, uint16_t status, uint32_t tag) {
    return HeldMember(metaClass, status, tag) != nullptr;
}

std::optional<std::string_view> MemberValue(const CNeoMetaClass& metaClass, uint16_t status, std::string_view values,
                                            uint32_t tag) {
    const CNeoMember* member = HeldMember(metaClass, status, tag);
    if (!member) return std::nullopt;
    // A member the record does not hold has given nothing above; one that it holds but has not
    // stored gives the default.
    return FindValue(values, tag).value_or(member->getDefault());
}
