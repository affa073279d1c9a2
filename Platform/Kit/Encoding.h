// The form that records have in the file and in memory alike; Docs/StoreFile.md shows it. Nothing is aligned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

class CNeoMetaClass;

// No value, record, frame or snapshot is longer.
inline constexpr size_t kMaxEncodedSize = INT32_MAX;

template <typename Value>
std::string_view BytesOf(const Value& value) {
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

inline std::string_view BytesOfText(std::u16string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)};
}

template <typename Value>
Value LoadUnaligned(const char* bytes) {
    Value value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// A record that lies somewhere else. One with the class id kNeoNoClass stands for the removal of its id.
struct RecordView {
    int32_t id = 0;
    int32_t classID = 0;
    uint16_t status = 0;
    std::string_view values;
};

struct RecordHeader {
    uint32_t valuesSize;
    int32_t id;
    int32_t classID;
    uint16_t status;
    uint16_t reserved;
};
static_assert(sizeof(RecordHeader) == 16);

inline size_t EncodedSize(const RecordView& record) {
    return sizeof(RecordHeader) + record.values.size();
}

inline RecordView ReadRecord(const char* encoded) {
    const auto header = LoadUnaligned<RecordHeader>(encoded);
    return {header.id, header.classID, header.status, {encoded + sizeof header, header.valuesSize}};
}

// Throws kNeoErrorLimit when the records would grow beyond kMaxEncodedSize.
void AppendRecord(std::string& records, const RecordView& record);

// Calls `visit(encoded, record)` for each of a run of well-formed records.
template <typename Visit>
void ForEachRecord(std::string_view records, Visit visit) {
    while (!records.empty()) {
        const RecordView record = ReadRecord(records.data());
        visit(records.data(), record);
        records.remove_prefix(EncodedSize(record));
    }
}

// Nothing when a length leads outside the bytes. All other functions rely on this check.
std::optional<size_t> CountWellFormedRecords(std::string_view records);

// The size of every value with this tag, or 0 when each carries its own length.
size_t FixedValueSize(uint32_t tag);

std::optional<std::string_view> FindValue(std::string_view values, uint32_t tag);

// Adds or replaces a value, which must not lie inside `values`.
void PutValue(std::string& values, uint32_t tag, std::string_view value);

// Whether a record of that class and status has the member.
bool HasMember(const CNeoMetaClass& metaClass, uint16_t status, uint32_t tag);

// What such a record delivers for the member: the stored value or else the default.
std::optional<std::string_view> MemberValue(const CNeoMetaClass& metaClass, uint16_t status, std::string_view values,
                                            uint32_t tag);
