#include "Changes/ChangeTable.h"

#include <algorithm>
#include <utility>

#include "Changes/ModifyChange.h"

// What leaves the table is moved to a variable that is declared before the lock guard, and so released after the lock.

bool ChangeTable::IsEmpty() const {
    const std::lock_guard lock(m_Mutex);
    return m_Composites.empty() && std::all_of(kObjectChangeKinds.begin(), kObjectChangeKinds.end(),
                                               [this](ChangeKind kind) { return m_Records[kind].empty(); });
}

bool ChangeTable::HasComposites() const {
    const std::lock_guard lock(m_Mutex);
    return !m_Composites.empty();
}

Ref<const ChwsObjectChange> ChangeTable::Find(ChangeKind kind, const _GUID& objectID) const {
    const std::lock_guard lock(m_Mutex);
    const auto found = m_Records[kind].find(objectID);
    return found != m_Records[kind].end() ? found->second : nullptr;
}

ChangeSnapshot ChangeTable::Snapshot() const {
    ChangeSnapshot snapshot;
    const std::lock_guard lock(m_Mutex);
    for (const ChangeKind kind : kObjectChangeKinds) {
        snapshot.records[kind].reserve(m_Records[kind].size());
        for (const auto& [id, record] : m_Records[kind]) snapshot.records[kind].push_back(record);
    }
    snapshot.composites = m_Composites;
    snapshot.clean = IsEmpty();
    return snapshot;
}

void ChangeTable::File(Ref<const ChwsObjectChange> record) {
    const std::lock_guard lock(m_Mutex);
    std::swap(m_Records[record->Kind()][record->GetObjectID()], record);
}

void ChangeTable::FileModifications(const ChwsModifyObjectChange& record) {
    Ref<const ChwsObjectChange> replaced;
    const std::lock_guard lock(m_Mutex);
    if (ChwsObjectChange* earlier = FindForWriting(record.Kind(), record.GetObjectID(), replaced)) {
        static_cast<ChwsModifyObjectChange*>(earlier)->AddModifications(record);
    } else {
        File(Ref(&record));
    }
}

void ChangeTable::Replace(const ChwsObjectChange& current, Ref<const ChwsObjectChange> successor) {
    const std::lock_guard lock(m_Mutex);
    RecordMap& records = m_Records[current.Kind()];
    const auto found = records.find(current.GetObjectID());
    if (found != records.end() && found->second.get() == &current) std::swap(found->second, successor);
}

bool ChangeTable::Erase(ChangeKind kind, const _GUID& objectID) {
    RecordMap::node_type erased;
    const std::lock_guard lock(m_Mutex);
    erased = m_Records[kind].extract(objectID);
    return !erased.empty();
}

void ChangeTable::AppendComposite(Ref<ChwsCompositeChange> composite) {
    const std::lock_guard lock(m_Mutex);
    m_Composites.push_back(std::move(composite));
}

void ChangeTable::EraseComposites(const std::unordered_set<const ChwsCompositeChange*>& composites) {
    const auto isListed = [&](const Ref<ChwsCompositeChange>& composite) { return composites.count(composite.get()); };
    const std::lock_guard lock(m_Mutex);
    m_Composites.erase(std::remove_if(m_Composites.begin(), m_Composites.end(), isListed), m_Composites.end());
}

void ChangeTable::Clear() {
    PerObjectChangeKind<RecordMap> records;
    std::vector<Ref<ChwsCompositeChange>> composites;
    const std::lock_guard lock(m_Mutex);
    std::swap(m_Records, records);
    std::swap(m_Composites, composites);
}

ChwsObjectChange* ChangeTable::FindForWriting(ChangeKind kind, const _GUID& objectID,
                                              Ref<const ChwsObjectChange>& replaced) {
    const auto found = m_Records[kind].find(objectID);
    if (found == m_Records[kind].end()) return nullptr;

    // Only the lock's holder can get at a record that is not shared, so it stays that way.
    Ref<const ChwsObjectChange>& record = found->second;
    if (record->IsShared()) replaced = std::exchange(record, record->Clone());
    return const_cast<ChwsObjectChange*>(record.get());
}
