// The records of one change list, and the lock that guards them.
#pragma once

#include <array>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Changes/CompositeChange.h"
#include "Changes/ObjectChange.h"
#include "Common/DenseMap.h"
#include "zo/bsl/Mutex.h"

// The kinds of the records about objects, in the order in which they are applied, announced and saved.
inline constexpr std::array kObjectChangeKinds{ChangeKind::kAdd, ChangeKind::kAddChild, ChangeKind::kModify,
                                               ChangeKind::kRemove};

// One T for each of those kinds.
template <typename T>
class PerObjectChangeKind {
public:
    T& operator[](ChangeKind kind) { return m_Items[static_cast<size_t>(kind)]; }
    const T& operator[](ChangeKind kind) const { return m_Items[static_cast<size_t>(kind)]; }

private:
    std::array<T, kObjectChangeKinds.size()> m_Items;
};

// What a table held at one moment. Nothing that happens to the table later shows here.
struct ChangeSnapshot {
    using Records = std::vector<Ref<const ChwsObjectChange>>;

    PerObjectChangeKind<Records> records;  // by ascending object id
    std::vector<Ref<ChwsCompositeChange>> composites;
    bool clean = true;
};

class ChwsModifyObjectChange;

// At most one record per object and kind. Any task may call. Under its lock the table takes no other lock and releases
// nothing, since the last Release of an object takes g_DBGuard: the lock can be taken whatever else is held.
class ChangeTable {
public:
    // Recursive. Holding it keeps all other tasks out.
    zo::bsl::Mutex& Mutex() const { return m_Mutex; }

    bool IsEmpty() const;
    bool HasRecords() const;  // of its own, not counting the nested lists
    bool HasComposites() const;
    std::vector<Ref<ChwsCompositeChange>> Composites() const;
    Ref<const ChwsObjectChange> Find(ChangeKind kind, const _GUID& objectID) const;
    ChangeSnapshot Snapshot() const;

    // Those of one kind, in no order.
    ChangeSnapshot::Records RecordsOf(ChangeKind kind) const;

    // How many records the table holds. Its nested lists are appended to `nested`. While another task holds the lock,
    // it waits for nothing and answers 0.
    size_t TryMeasure(std::vector<Ref<IhwsChangeList>>& nested) const;

    // Takes the place of an earlier record of that object and kind.
    void File(Ref<const ChwsObjectChange> record);

    // Adds the attributes to an earlier record of that object, if there is one.
    void FileModifications(const ChwsModifyObjectChange& record);

    // Does nothing if `current` is no longer filed.
    void Replace(const ChwsObjectChange& current, Ref<const ChwsObjectChange> successor);

    // Calls `edit(Record&)` on the object's record, under the lock. False when there is no such record.
    template <typename Record, typename Editor>
    bool Edit(const _GUID& objectID, Editor edit) {
        Ref<const ChwsObjectChange> replaced;
        const std::lock_guard lock(m_Mutex);
        ChwsObjectChange* record = FindForWriting(Record::kKind, objectID, replaced);
        if (record) edit(static_cast<Record&>(*record));
        return record != nullptr;
    }

    // False when there is no such record. Erasing a modification forgets the new ids that it gave its object.
    bool Erase(ChangeKind kind, const _GUID& objectID);

    // An object's additions and modifications are filed under the id that it had when the list began, so that they
    // reach it wherever the list is applied, before any new id that it was given. This is that id for the object that
    // is now known by `id`.
    _GUID KeyOf(const _GUID& id) const;

    // The object that was known by `from` is known by `to` now. Answers its key.
    _GUID Rename(const _GUID& from, const _GUID& to);

    // No other store will have the object known by `id` (ListIdentity.h): each new reference to it here is made empty,
    // and left out of each new array. That is done before the records are next read or an object takes the id, once for
    // all the objects forgotten until then, so that recording a removal does not look through every record.
    void ForgetTarget(const _GUID& id);

    // The id by which the object of an addition or a modification here is known now. False when there is none.
    bool FindCurrentID(const IhwsObject* object, _GUID& id) const;

    void AppendComposite(Ref<ChwsCompositeChange> composite);

    // The caller holds references on them.
    void EraseComposites(const std::unordered_set<const ChwsCompositeChange*>& composites);

    void Clear();

private:
    using RecordMap = DenseMap<_GUID, Ref<const ChwsObjectChange>>;

    // A shared record is moved to `replaced`, and a copy of it filed and returned.
    ChwsObjectChange* FindForWriting(ChangeKind kind, const _GUID& objectID, Ref<const ChwsObjectChange>& replaced);

    // Under the lock. The records that copies replace go to `replaced`, for the caller to release after the lock.
    void CompleteForgetting(std::vector<Ref<const ChwsObjectChange>>& replaced) const;

    mutable zo::bsl::Mutex m_Mutex;
    // Mutable for the forgetting that ForgetTarget leaves to the next reader.
    mutable PerObjectChangeKind<RecordMap> m_Records;
    mutable std::unordered_set<_GUID> m_Forgotten;
    std::vector<Ref<ChwsCompositeChange>> m_Composites;
    std::unordered_map<_GUID, _GUID> m_Keys;  // of the objects whose id has changed: their id now, and their key
};
