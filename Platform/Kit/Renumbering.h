// What a renumbering did to the kit ids of a database, for those who keep ids of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hws/Export.h"

// Whether the blob member with this tag holds kit ids, 4 bytes each in the byte order of the processor. The kit looks
// at references by itself; the blobs that hold ids are the store's affair.
using NeoIDArrayTest = bool (*)(uint32_t tag);

// A renumbering gives the records the ids 1 to n in the order of the ids that they had, so that every order among them
// stays. Any other id leads to no record afterwards.
class HWS_VISIBLE CNeoRenumbering {
public:
    CNeoRenumbering() = default;
    explicit CNeoRenumbering(std::vector<int32_t> oldIDs) : m_OldIDs(std::move(oldIDs)) {}

    // 0 stays 0; an id that no record had becomes kNeoNoRecordID.
    int32_t newID(int32_t oldID) const;

    // The number of records, which is also the highest new id.
    size_t count() const { return m_OldIDs.size(); }

    // The values of a record with every reference, and every id in a blob that `holdsIDs` names, renumbered. The
    // values must be well formed.
    std::string renumberValues(std::string_view values, NeoIDArrayTest holdsIDs) const;

private:
    std::vector<int32_t> m_OldIDs;  // Ascending.
};
