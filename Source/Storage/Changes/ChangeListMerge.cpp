// How one list meets another: dropping conflicts, merging and compacting.
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Changes/ChangeList.h"
#include "Changes/ListVisit.h"
#include "Changes/ModifyChange.h"
#include "Values/Value.h"
#include "hws/Attribute.h"

namespace {

bool IsSameSource(const _hwsChangeSource& a, const _hwsChangeSource& b) {
    return a.kind == b.kind && a.id == b.id && std::u16string_view(a.name) == b.name;
}

// Whether the table would mean the same with the records of the lists in it as it does followed by those lists.
bool CanAbsorb(const ChangeTable& table, const std::vector<ChangeSnapshot>& lists) {
    std::unordered_set<_GUID> removed;
    const auto fits = [&](const ChwsObjectChange& record) {
        // One without its object, a silent one, or one that was refused would share the fate of what it is mixed with.
        const _GUID id = table.KeyOf(record.GetObjectID());
        const auto earlier = table.Find(record.Kind(), id);
        if (!record.IsAnnounced() || (earlier && !earlier->IsAnnounced())) return false;

        // Nothing can be put behind a removal.
        if (record.Kind() != ChangeKind::kRemove) return !removed.count(id) && !table.Find(ChangeKind::kRemove, id);
        removed.insert(id);
        return true;
    };

    for (const ChangeSnapshot& list : lists) {
        for (const ChangeKind kind : kObjectChangeKinds) {
            for (const auto& record : list.records[kind]) {
                if (!fits(*record)) return false;
            }
        }
    }
    return true;
}

}  // namespace

HRESULT ChwsChangeList::RemoveConflicts(IhwsChangeList* other) {
    return other ? other->ApplyChanges(this) : E_POINTER;
}

HRESULT ChwsChangeList::DoAddObjectChange(_GUID, _GUID objectID, int32_t, IhwsObject**) {
    m_Table.Erase(ChangeKind::kRemove, m_Table.KeyOf(objectID));
    return S_FALSE;
}

HRESULT ChwsChangeList::DoRemoveObjectChange(_GUID objectID, _GUID, IhwsObject**) {
    const _GUID key = m_Table.KeyOf(objectID);
    m_Table.Erase(ChangeKind::kRemove, key);
    m_Table.Erase(ChangeKind::kModify, key);
    return S_FALSE;
}

HRESULT ChwsChangeList::DoModifyObjectChange(_GUID objectID, _GUID, uint32_t count, const uint32_t* attributes,
                                             const _hwsValue* newValues, _hwsValue*, uint32_t*, IhwsObject**) {
    const _GUID key = m_Table.KeyOf(objectID);
    m_Table.Erase(ChangeKind::kRemove, key);
    m_Table.Edit<ChwsModifyObjectChange>(key, [&](ChwsModifyObjectChange& record) {
        record.RemoveConflictingModifications(count, attributes, newValues);
    });
    return S_OK;
}

HRESULT ChwsChangeList::MergeChanges(IhwsChangeList* other) {
    return other ? other->NotifyChanges(this) : E_POINTER;
}

HRESULT ChwsChangeList::NotifyAddObjectChange(IhwsObject* object) {
    return RecordAddition(object, false);
}

HRESULT ChwsChangeList::NotifyRemoveObjectChange(IhwsObject* object) {
    HWS_RETURN_IF_FAILED(RecordRemoval(object));
    return S_FALSE;
}

HRESULT ChwsChangeList::NotifyModifyObjectChange(IhwsObject* object, uint32_t count, const uint32_t* attributes,
                                                 const _hwsValue* newValues) {
    for (uint32_t i = 0; i < count; ++i) {
        // A new id is told without the one it replaced, which is the one this list knows the object by.
        const _hwsValue* earlier = &newValues[i];
        ChwsValue known;
        if (_GUID id{}; attributes[i] == HwObjectIDTag && FindKnownID(object, id)) {
            known = ChwsValue(id);
            earlier = &known;
        }
        HWS_RETURN_IF_FAILED(RecordModification(object, attributes[i], earlier, newValues[i], false));
    }
    return S_OK;
}

// Another wrapper of the same object reads the same id as the one that this list holds.
bool ChwsChangeList::FindKnownID(IhwsObject* object, _GUID& id) const {
    if (m_Table.FindCurrentID(object, id)) return true;
    _GUID now = GUID_NULL;
    if (Failed(object->GetID(&now)) || now == GUID_NULL) return false;
    for (const ChangeKind kind : {ChangeKind::kAdd, ChangeKind::kAddChild, ChangeKind::kModify}) {
        for (const Ref<const ChwsObjectChange>& record : m_Table.RecordsOf(kind)) {
            _GUID held = GUID_NULL;
            IhwsObject* const known = record->GetObject();
            if (known && Succeeded(known->GetID(&held)) && held == now) return m_Table.FindCurrentID(known, id);
        }
    }
    return false;
}

// Unlike MergeChanges, which learns only what a sink is told, this takes the records whole: children, initialisers and
// old values come along, so that a compacted list can still be applied elsewhere and reverted.
bool ChwsChangeList::TryAbsorb(ChwsChangeList& other) {
    std::vector<ChangeSnapshot> lists;  // in the order in which they are applied
    for (std::vector<ChwsChangeList*> waiting{&other}; !waiting.empty();) {
        ChwsChangeList* list = waiting.back();
        waiting.pop_back();
        if (!list || list == this) return false;

        const auto& nested = lists.emplace_back(list->m_Table.Snapshot()).composites;
        for (auto last = nested.rbegin(); last != nested.rend(); ++last) waiting.push_back((*last)->OwnList());
    }
    if (!CanAbsorb(m_Table, lists)) return false;

    for (const ChangeSnapshot& list : lists) {
        for (const ChangeKind kind : kObjectChangeKinds) {
            for (const auto& record : list.records[kind]) Absorb(*record);
        }
    }
    return true;
}

// A later list files its modifications under the id that the object had when that list began, which is the id that
// it has here now: they join the object's record here, under its key here.
void ChwsChangeList::Absorb(const ChwsObjectChange& record) {
    if (record.Kind() == ChangeKind::kModify) {
        const auto& modification = static_cast<const ChwsModifyObjectChange&>(record);
        const _GUID& id = record.GetObjectID();
        const ChwsValue* const renamed = modification.NewValueOf(HwObjectIDTag);
        const bool isRename = renamed && renamed->type == hwsGuidType && GuidOf(*renamed) != id;
        const _GUID key = isRename ? m_Table.Rename(id, GuidOf(*renamed)) : m_Table.KeyOf(id);
        if (key == id) {
            m_Table.FileModifications(modification);
            return;
        }
        const Ref<ChwsObjectChange> moved = modification.Clone();
        moved->SetObjectID(key);
        m_Table.FileModifications(static_cast<const ChwsModifyObjectChange&>(*moved));
    } else if (record.Kind() != ChangeKind::kRemove) {
        m_Table.File(Ref(&record));
    } else if (!RemoveAddChanges(record.GetObjectID())) {
        const Ref<ChwsObjectChange> moved = record.Clone();
        moved->SetObjectID(m_Table.KeyOf(record.GetObjectID()));
        m_Table.File(Ref<const ChwsObjectChange>(moved));
    }
}

class ChwsChangeList::XCompactVisit final : public ListVisit {
public:
    explicit XCompactVisit(ChwsChangeList& list) : ListVisit(list) {}

private:
    HRESULT Begin() override {
        RequireEnd();
        return S_OK;
    }

    std::unique_ptr<ListVisit> VisitOwn(ChwsChangeList& nested) override {
        return std::make_unique<XCompactVisit>(nested);
    }

    HRESULT CallForeign(ChwsCompositeChange& nested) override { return nested.Compact(); }

    HRESULT AfterNested(size_t position, HRESULT result) override {
        const ChwsCompositeChange& nested = *m_Changes.composites[position];
        if (result != S_OK) m_Complete = false;
        if (m_Previous && TryMergeIntoPrevious(nested)) {
            m_Merged.insert(&nested);
            return S_OK;
        }
        if (m_Previous) m_Complete = false;
        m_Previous = &nested;
        return result;
    }

    HRESULT End(HRESULT result) override {
        m_List.m_Table.EraseComposites(m_Merged);
        if (Failed(result) || !m_Complete) return S_FALSE;
        const bool onlyGathers = m_List.Source().kind == hwsCascadeSource;
        return !m_Previous || !onlyGathers || TryBecome(*m_Previous) ? S_OK : S_FALSE;
    }

    // The changes of a list's nested lists come after its own, and so would come after the merged ones.
    bool TryMergeIntoPrevious(const ChwsCompositeChange& nested) const {
        ChwsChangeList* previous = m_Previous->OwnList();
        ChwsChangeList* next = nested.OwnList();
        return previous && next && IsSameSource(previous->Source(), next->Source()) &&
               !previous->m_Table.HasComposites() && previous->TryAbsorb(*next);
    }

    bool TryBecome(const ChwsCompositeChange& only) {
        if (!only.OwnList() || !m_List.TryAbsorb(*only.OwnList())) return false;
        m_List.m_Table.EraseComposites({&only});
        m_List.SetSource(only.OwnList()->Source());
        return true;
    }

    const ChwsCompositeChange* m_Previous = nullptr;  // the last one that stays
    std::unordered_set<const ChwsCompositeChange*> m_Merged;
    bool m_Complete = true;  // One nested list at most is left, here and at every level below.
};

HRESULT ChwsChangeList::Compact() {
    return XCompactVisit(*this).Walk();
}
