// Selections and their terms. Both are plain values that belong to no database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Kit/Types.h"
#include "hws/Export.h"
#include "hws/Guid.h"

struct RecordView;
class CNeoMetaClass;

enum class NeoCase { Sensitive, Insensitive };
enum class NeoJoin { And, Or };

// A term: it matches the records whose getValue would deliver this value for the tag. So a default matches, while a tag
// of another type matches nothing. A class-level member matches a class record by its own value, and any other record
// of the class by the value of the class record, from which an object reads it; by the default when there is none.
class HWS_VISIBLE CNeoKey {
public:
    CNeoKey(uint32_t tag, int32_t value);
    CNeoKey(uint32_t tag, uint32_t value);
    CNeoKey(uint32_t tag, double value);  // 0.0 and -0.0 match each other, and any NaN matches any NaN
    CNeoKey(uint32_t tag, const _GUID& value);

    // Case is ignored for the letters of the Latin, Greek and Cyrillic scripts and of the blocks named after them, by
    // the simple case folding of the Unicode data, whatever the locale.
    CNeoKey(uint32_t tag, std::u16string_view value, NeoCase letterCase = NeoCase::Sensitive);

private:
    friend class CNeoSelect;

    CNeoKey(uint32_t tag, uint16_t dataType, std::string_view value, NeoCase letterCase = NeoCase::Sensitive);
    bool isClassLevel(const CNeoMetaClass& metaClass) const;
    bool matches(const CNeoMetaClass& metaClass, const RecordView& record, const RecordView* classRecord) const;
    bool equals(std::string_view value) const;

    uint32_t m_Tag;
    uint16_t m_DataType;
    NeoCase m_Case;
    std::string m_Value;
};

// The records of a class that match all of the terms, or any of them. Without terms it selects them all.
class HWS_VISIBLE CNeoSelect {
public:
    CNeoSelect(int32_t classID, NeoDepth depth, NeoJoin join = NeoJoin::And)
        : m_ClassID(classID), m_Depth(depth), m_Join(join) {}

    int32_t getClassID() const { return m_ClassID; }
    NeoDepth getDepth() const { return m_Depth; }

    void addTerm(CNeoKey key) { m_Terms.push_back(std::move(key)); }

private:
    friend class CNeoIterator;

    // Whether a term of a class-level member asks for the class record of that class.
    bool readsClassRecord(const CNeoMetaClass& metaClass) const;
    // `classRecord` is that of the record's class, or null when the class has none or no term asks for it.
    bool matches(const CNeoMetaClass& metaClass, const RecordView& record, const RecordView* classRecord) const;

    int32_t m_ClassID;
    NeoDepth m_Depth;
    NeoJoin m_Join;
    std::vector<CNeoKey> m_Terms;
};
