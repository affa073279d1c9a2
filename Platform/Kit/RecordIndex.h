#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "Kit/HashIndex.h"
#include "hws/Guid.h"

class CNeoPersist;

// One entry for each record of a database, found by kit id, by GUID and by class. Only Reserve and Insert can fail.
class RecordIndex {
public:
    struct Entry {
        const char* committed = nullptr;  // Its encoded form at the last commit; null when it was added since.
        CNeoPersist* live = nullptr;      // Null unless the record is held or cached.
        int32_t id = 0;                   // 0 in a free entry.
        int32_t classID = 0;
        uint32_t guidHash = 0;  // 0 while it has no GUID.
        Slot nextFree = kNoSlot;
    };

    // The records of one class in ascending order of id. An erased one may linger with the slot kNoSlot.
    struct ClassList {
        struct Item {
            int32_t id;
            Slot slot;
        };

        // The position of the first item whose id is not below this one.
        size_t LowerBound(int32_t id) const;

        std::vector<Item> items;
        size_t erased = 0;
    };

    void Reserve(size_t count);

    // The id must be new, and above all others of its class.
    Slot Insert(int32_t id, int32_t classID);
    void Erase(Slot slot) noexcept;

    // The null GUID takes the entry out of the GUID index.
    void SetGuid(Slot slot, const _GUID& guid) noexcept;

    // At least the number of entries.
    size_t Slots() const { return m_Entries.size(); }
    size_t Count() const { return m_Count; }

    Entry& operator[](Slot slot) { return m_Entries[slot]; }
    const Entry& operator[](Slot slot) const { return m_Entries[slot]; }

    // Ask in advance for the memory that a FindID, Insert or SetGuid soon after will touch.
    void PrefetchID(int32_t id) const { m_ByID.Prefetch(HashOf(id)); }
    void PrefetchGuid(const _GUID& guid) const { m_ByGuid.Prefetch(HashOf(guid)); }

    // The table is not searched when the record is still where it was last seen.
    Slot FindID(int32_t id, Slot lastSeen = kNoSlot) const;

    // Calls `visit(slot)` for each entry with the GUID, and now and then for one with another.
    template <typename Visit>
    void ForEachCandidate(const _GUID& guid, Visit visit) const {
        m_ByGuid.ForEach(HashOf(guid), visit);
    }

    // Calls `visit(slot)` for each entry, class by class in ascending order of id. It must not insert or erase.
    template <typename Visit>
    void ForEach(Visit visit) const {
        for (const auto& [classID, list] : m_ByClass) {
            for (const ClassList::Item& item : list.items) {
                if (item.slot != kNoSlot) visit(item.slot);
            }
        }
    }

    // Null for a class without records.
    const ClassList* FindClass(int32_t classID) const;
    std::optional<int32_t> ClassAfter(int32_t classID) const;
    std::optional<int32_t> ClassBefore(int32_t classID) const;

private:
    static uint32_t HashOf(int32_t id);
    static uint32_t HashOf(const _GUID& guid);

    std::vector<Entry> m_Entries;
    Slot m_FirstFree = kNoSlot;
    size_t m_Count = 0;
    HashIndex m_ByID;
    HashIndex m_ByGuid;  // Always with room for every entry.
    std::map<int32_t, ClassList> m_ByClass;
};
