/*
 * Maps an old record id to its 1-based position in the sorted list of old ids, and rewrites the
 * ids within a record's encoded values by that mapping, in a copy of the same size.
 */
#include "Kit/Renumbering.h"

#include <algorithm>
#include <cstring>

#include "Kit/Encoding.h"
#include "Kit/Types.h"

int32_t CNeoRenumbering::newID(int32_t oldID) const {
    if (oldID == 0) return 0;
    const auto found = std::lower_bound(m_OldIDs.begin(), m_OldIDs.end(), oldID);
    if (found == m_OldIDs.end() || *found != oldID) return kNeoNoRecordID;
    // With the old ids 3, 7 and 9, the id 7 is found at index 1 and becomes 2.
    return static_cast<int32_t>(found - m_OldIDs.begin()) + 1;
}

// Walks the values as FindValue does; the bytes after the last whole id of a blob are left as they are.
std::string CNeoRenumbering::renumberValues(std::string_view values, NeoIDArrayTest holdsIDs) const {
    std::string renumbered(values);
    const auto renumberAt = [&](size_t offset) {
        const int32_t id = newID(LoadUnaligned<int32_t>(&renumbered[offset]));
        std::memcpy(&renumbered[offset], &id, sizeof id);
    };
    size_t at = 0;
    while (at < renumbered.size()) {
        const auto tag = LoadUnaligned<uint32_t>(&renumbered[at]);
        at += sizeof tag;
        size_t size = FixedValueSize(tag);
        // A fixed size of 0 means that a 4-byte length stands between tag and data.
        const bool hasLength = size == 0;
        if (hasLength) {
            size = LoadUnaligned<uint32_t>(&renumbered[at]);
            at += sizeof(uint32_t);
        }
        if (NeoTagHasType(tag, kNeoIDSwizzlerType)) {
            renumberAt(at);
        } else if (hasLength && holdsIDs && holdsIDs(tag)) {
            // A size of 10 gives ids at 0 and 4, as 8 + 4 exceeds it.
            for (size_t element = 0; element + sizeof(int32_t) <= size; element += sizeof(int32_t)) {
                renumberAt(at + element);
            }
        }
        at += size;
    }
    return renumbered;
}
