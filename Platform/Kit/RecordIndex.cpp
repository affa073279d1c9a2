/*
 * Keeps entries in a vector where each has a fixed slot, with freed ones chained through nextFree
 * for the next Insert. Two hash tables lead from an id or a GUID to slots, and an ordered map
 * leads from a class to its items, sorted by id. Insert and Erase keep these in step, while
 * SetGuid looks after the GUID table by the hash stored in the entry.
 */
#include "Kit/RecordIndex.h"

#include <algorithm>
#include <iterator>

size_t RecordIndex::ClassList::LowerBound(int32_t id) const {
    const auto isBelow = [id](const Item& item) { return item.id < id; };
    return std::partition_point(items.begin(), items.end(), isBelow) - items.begin();
}

void RecordIndex::Reserve(size_t count) {
    if (count > m_Entries.capacity()) m_Entries.reserve(count + count / 2);
    m_ByID.Reserve(count);
    m_ByGuid.Reserve(count);
}

Slot RecordIndex::Insert(int32_t id, int32_t classID) {
    if (m_FirstFree == kNoSlot) {
        Reserve(m_Entries.size() + 1);
        m_FirstFree = static_cast<Slot>(m_Entries.size());
        m_Entries.emplace_back();
    }
    const Slot slot = m_FirstFree;
    // If this throws, the slot is still on the free list, and FindClass treats an empty class as
    // absent.
    m_ByClass[classID].items.push_back({id, slot});

    Entry& entry = m_Entries[slot];
    m_FirstFree = entry.nextFree;
    entry.id = id;
    entry.classID = classID;
    m_ByID.Insert(HashOf(id), slot);
    ++m_Count;
    return slot;
}

void RecordIndex::Erase(Slot slot) noexcept {
    Entry& entry = m_Entries[slot];
    SetGuid(slot, GUID_NULL);
    m_ByID.Erase(HashOf(entry.id), slot);

    // The gaps are closed only when they are the majority, which keeps the cost of a removal independent of the class.
    ClassList& list = m_ByClass.find(entry.classID)->second;
    // The item keeps its id, so the list stays sorted for LowerBound.
    list.items[list.LowerBound(entry.id)].slot = kNoSlot;
    // With 10 items, the sixth erasure closes the gaps.
    if (++list.erased > list.items.size() / 2) {
        const auto isErased = [](const ClassList::Item& item) { return item.slot == kNoSlot; };
        list.items.erase(std::remove_if(list.items.begin(), list.items.end(), isErased), list.items.end());
        list.erased = 0;
    }

    // Only now, as the steps above still read the id, class and hash.
    entry = {};
    --m_Count;
    entry.nextFree = m_FirstFree;
    m_FirstFree = slot;
}

void RecordIndex::SetGuid(Slot slot, const _GUID& guid) noexcept {
    uint32_t& hash = m_Entries[slot].guidHash;
    if (hash != 0) m_ByGuid.Erase(hash, slot);
    hash = guid == GUID_NULL ? 0 : HashOf(guid);
    if (hash != 0) m_ByGuid.Insert(hash, slot);
}

Slot RecordIndex::FindID(int32_t id, Slot lastSeen) const {
    // A freed entry has id 0 and a reused one another id, so a stale slot leads on to the search.
    if (lastSeen < m_Entries.size() && m_Entries[lastSeen].id == id) return lastSeen;

    Slot found = kNoSlot;
    m_ByID.ForEach(HashOf(id), [&](Slot slot) { found = slot; });
    return found;
}

const RecordIndex::ClassList* RecordIndex::FindClass(int32_t classID) const {
    const auto found = m_ByClass.find(classID);
    return found == m_ByClass.end() || found->second.items.empty() ? nullptr : &found->second;
}

std::optional<int32_t> RecordIndex::ClassAfter(int32_t classID) const {
    const auto after = m_ByClass.upper_bound(classID);
    return after == m_ByClass.end() ? std::nullopt : std::optional(after->first);
}

std::optional<int32_t> RecordIndex::ClassBefore(int32_t classID) const {
    const auto notBefore = m_ByClass.lower_bound(classID);
    return notBefore == m_ByClass.begin() ? std::nullopt : std::optional(std::prev(notBefore)->first);
}

uint32_t RecordIndex::HashOf(int32_t id) {
    return HashIndex::HashOfNumber(static_cast<uint32_t>(id));
}

// Never 0.
uint32_t RecordIndex::HashOf(const _GUID& guid) {
    // Hashes 6 and 7 both become 7, so a caller must compare the GUIDs itself.
    return static_cast<uint32_t>(std::hash<_GUID>()(guid)) | 1;
}
