/*
 * Keeps the changes of one list: a record per kind and object id, and the nested lists in order. A
 * modification stays filed under the id that its object had first, and m_Keys leads from the
 * object's current id to that key. Records handed out are shared with their readers, so a writer
 * clones a shared record and puts the clone in its place. Forgotten targets are only noted at
 * first, and are taken out of the modifications before records are next read out. Methods call one
 * another with the lock held, so the mutex must let its holder lock it again.
 */
#include "Changes/ChangeTable.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "Changes/ModifyChange.h"

// What leaves the table is moved to a variable that is declared before the lock guard, and so released after the lock.

bool ChangeTable::IsEmpty() const {
    const std::lock_guard lock(m_Mutex);
    return m_Composites.empty() && std::all_of(kObjectChangeKinds.begin(), kObjectChangeKinds.end(),
                                               [this](ChangeKind kind) { return m_Records[kind].IsEmpty(); });
}

bool ChangeTable::HasRecords() const {
    const std::lock_guard lock(m_Mutex);
    return std::any_of(kObjectChangeKinds.begin(), kObjectChangeKinds.end(),
                       [this](ChangeKind kind) { return !m_Records[kind].IsEmpty(); });
}

bool ChangeTable::HasComposites() const {
    const std::lock_guard lock(m_Mutex);
    return !m_Composites.empty();
}

std::vector<Ref<ChwsCompositeChange>> ChangeTable::Composites() const {
    const std::lock_guard lock(m_Mutex);
    return m_Composites;
}

// Expects the key of the record, which for a renamed object is not its current id; KeyOf
// translates. The reference returned makes the record shared, so later edits go to a clone and the
// caller's record stays as it is.
Ref<const ChwsObjectChange> ChangeTable::Find(ChangeKind kind, const _GUID& objectID) const {
    std::vector<Ref<const ChwsObjectChange>> replaced;
    const std::lock_guard lock(m_Mutex);
    CompleteForgetting(replaced);
    const auto* found = m_Records[kind].Find(objectID);
    return found ? *found : nullptr;
}

ChangeSnapshot::Records ChangeTable::RecordsOf(ChangeKind kind) const {
    ChangeSnapshot::Records records;
    std::vector<Ref<const ChwsObjectChange>> replaced;
    const std::lock_guard lock(m_Mutex);
    CompleteForgetting(replaced);
    records.reserve(m_Records[kind].Size());
    m_Records[kind].ForEach([&](const auto& record) { records.push_back(record); });
    return records;
}

// Does not wait: 0 can mean that another thread holds the lock as well as that there are no
// records. Nested lists are handed to the caller, not counted.
size_t ChangeTable::TryMeasure(std::vector<Ref<IhwsChangeList>>& nested) const {
    const std::unique_lock lock(m_Mutex, std::try_to_lock);
    if (!lock) return 0;
    size_t records = 0;
    for (const ChangeKind kind : kObjectChangeKinds) records += m_Records[kind].Size();
    for (const Ref<ChwsCompositeChange>& composite : m_Composites) nested.push_back(Ref(composite->GetChangeList()));
    return records;
}

ChangeSnapshot ChangeTable::Snapshot() const {
    ChangeSnapshot snapshot;
    std::vector<Ref<const ChwsObjectChange>> replaced;
    std::unique_lock lock(m_Mutex);
    CompleteForgetting(replaced);
    for (const ChangeKind kind : kObjectChangeKinds) {
        ChangeSnapshot::Records& records = snapshot.records[kind];
        records.reserve(m_Records[kind].Size());
        m_Records[kind].ForEach([&](const auto& record) { records.push_back(record); });
    }
    snapshot.composites = m_Composites;
    snapshot.clean = IsEmpty();
    // The snapshot's own references make its records shared, so no writer here changes them and
    // the sorting can do without the lock.
    lock.unlock();

    for (const ChangeKind kind : kObjectChangeKinds) {
        std::sort(snapshot.records[kind].begin(), snapshot.records[kind].end(),
                  [](const auto& a, const auto& b) { return a->GetObjectID() < b->GetObjectID(); });
    }
    return snapshot;
}

void ChangeTable::File(Ref<const ChwsObjectChange> record) {
    const std::lock_guard lock(m_Mutex);
    // The swap leaves any earlier record in the parameter, which outlives the lock guard.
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
    auto* found = m_Records[current.Kind()].Find(current.GetObjectID());
    // If the record has been cloned, replaced or erased since the caller got it, the newer state
    // wins and the successor is dropped.
    if (found && found->get() == &current) std::swap(*found, successor);
}

bool ChangeTable::Erase(ChangeKind kind, const _GUID& objectID) {
    Ref<const ChwsObjectChange> erased;
    const std::lock_guard lock(m_Mutex);
    erased = m_Records[kind].Take(objectID);
    if (erased && kind == ChangeKind::kModify) {
        // Ids that led to this record must go with it. After a rename from A to B, erasing A's
        // modification makes KeyOf(B) give B again, not the key of a record that is gone.
        for (auto key = m_Keys.begin(); key != m_Keys.end();) {
            key = key->second == objectID ? m_Keys.erase(key) : std::next(key);
        }
    }
    return static_cast<bool>(erased);
}

_GUID ChangeTable::KeyOf(const _GUID& id) const {
    const std::lock_guard lock(m_Mutex);
    const auto found = m_Keys.find(id);
    return found == m_Keys.end() ? id : found->second;
}

bool ChangeTable::FindCurrentID(const IhwsObject* object, _GUID& id) const {
    const std::lock_guard lock(m_Mutex);
    bool isFound = false;
    for (const ChangeKind kind : {ChangeKind::kAdd, ChangeKind::kAddChild, ChangeKind::kModify}) {
        m_Records[kind].ForEach([&](const auto& record) {
            if (isFound || record->GetObject() != object) return;
            isFound = true;
            id = record->GetObjectID();
        });
        if (isFound) break;
    }
    if (!isFound) return false;
    // Goes from the key back to the current id. The break matters once two objects have swapped
    // ids: with B leading to A and A to B, key A becomes B, and going on would turn it back into
    // A.
    for (const auto& [current, key] : m_Keys) {
        if (key == id) {
            id = current;
            break;
        }
    }
    return true;
}

// Returns the key to file under, and moves no record itself. From A to B, B leads to A; from B to
// C, that entry gives way to C leading to A; from C back to A, no entry is left. All three calls
// return A.
_GUID ChangeTable::Rename(const _GUID& from, const _GUID& to) {
    std::vector<Ref<const ChwsObjectChange>> replaced;
    const std::lock_guard lock(m_Mutex);
    // An id still waiting to be forgotten is about to get a new bearer. Old references to it have
    // to go first, or later ones to the new bearer would be lost with them.
    if (m_Forgotten.count(to)) CompleteForgetting(replaced);
    _GUID key = from;
    if (const auto found = m_Keys.find(from); found != m_Keys.end()) {
        key = found->second;
        m_Keys.erase(found);
    }
    if (to != key) m_Keys[to] = key;
    return key;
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
    m_Keys.clear();
    m_Forgotten.clear();
}

// The next Find, RecordsOf or Snapshot does the work, in one pass for all the ids gathered until
// then.
void ChangeTable::ForgetTarget(const _GUID& id) {
    const std::lock_guard lock(m_Mutex);
    m_Forgotten.insert(id);
}

// The caller holds the lock and declares the vector ahead of it. Modifications that name none of
// the ids are neither cloned nor changed.
void ChangeTable::CompleteForgetting(std::vector<Ref<const ChwsObjectChange>>& replaced) const {
    if (m_Forgotten.empty()) return;
    std::vector<_GUID> naming;
    m_Records[ChangeKind::kModify].ForEach([&](const auto& record) {
        const auto& modification = static_cast<const ChwsModifyObjectChange&>(*record);
        if (std::any_of(m_Forgotten.begin(), m_Forgotten.end(),
                        [&](const _GUID& id) { return modification.NamesTarget(id); })) {
            naming.push_back(record->GetObjectID());
        }
    });
    for (const _GUID& key : naming) {
        Ref<const ChwsObjectChange>& record = *m_Records[ChangeKind::kModify].Find(key);
        if (record->IsShared()) replaced.push_back(std::exchange(record, record->Clone()));
        auto& modification = const_cast<ChwsModifyObjectChange&>(static_cast<const ChwsModifyObjectChange&>(*record));
        for (const _GUID& id : m_Forgotten) modification.ForgetTarget(id);
    }
    m_Forgotten.clear();
}

// For callers that hold the lock, and the pointer is good only while they do. Readers of a shared
// record keep the old version.
ChwsObjectChange* ChangeTable::FindForWriting(ChangeKind kind, const _GUID& objectID,
                                              Ref<const ChwsObjectChange>& replaced) {
    auto* found = m_Records[kind].Find(objectID);
    if (!found) return nullptr;

    // Only the lock's holder can get at a record that is not shared, so it stays that way.
    Ref<const ChwsObjectChange>& record = *found;
    if (record->IsShared()) replaced = std::exchange(record, record->Clone());
    return const_cast<ChwsObjectChange*>(record.get());
}
