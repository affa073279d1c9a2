// Carrying a list out on a target, and undoing it there.
#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Changes/ChangeList.h"
#include "Changes/ListIdentity.h"
#include "Changes/ListVisit.h"
#include "Changes/ModifyChange.h"
#include "hws/Attribute.h"

namespace {

// Of all the records, only a modification remembers how its revert went.
HRESULT RevertRecord(ChangeTable& table, const ChwsObjectChange& record, IhwsChangeTarget* target,
                     bool valuesOnly = false, const std::unordered_set<_GUID>& later = {}) {
    const HRESULT result = valuesOnly && record.Kind() == ChangeKind::kModify
                               ? static_cast<const ChwsModifyObjectChange&>(record).RevertValues(target, later)
                               : record.RevertChange(target);
    if (record.Kind() == ChangeKind::kModify && record.GetObject() && result != record.ApplyResult()) {
        table.Edit<ChwsModifyObjectChange>(record.GetObjectID(),
                                           [&](ChwsModifyObjectChange& filed) { filed.SetApplyResult(result); });
    }
    return result;
}

// The removals that free an id for a rename of the same list, and the others.
std::pair<ChangeSnapshot::Records, ChangeSnapshot::Records> SplitRemovals(const ChangeSnapshot::Records& removals,
                                                                          const ListRenames& renames) {
    std::pair<ChangeSnapshot::Records, ChangeSnapshot::Records> split;
    for (const auto& record : removals) {
        (renames.IsFreedFirst(record->GetObjectID()) ? split.first : split.second).push_back(record);
    }
    return split;
}

const ChwsModifyObjectChange& AsModification(const ChwsObjectChange& record) {
    return static_cast<const ChwsModifyObjectChange&>(record);
}

// Takes out of `modifications` those of the objects that `removals` name.
ChangeSnapshot::Records TakeModificationsOf(const ChangeSnapshot::Records& removals,
                                            ChangeSnapshot::Records& modifications) {
    std::unordered_set<_GUID> removed;
    for (const auto& record : removals) removed.insert(record->GetObjectID());
    ChangeSnapshot::Records taken;
    const auto isRemoved = [&](const Ref<const ChwsObjectChange>& record) {
        if (!removed.count(record->GetObjectID())) return false;
        taken.push_back(record);
        return true;
    };
    modifications.erase(std::remove_if(modifications.begin(), modifications.end(), isRemoved), modifications.end());
    return taken;
}

}  // namespace

class ChwsChangeList::XApplyVisit final : public ListVisit {
public:
    XApplyVisit(ChwsChangeList& list, IhwsChangeTarget* target) : ListVisit(list), m_Target(target) {}

private:
    HRESULT Begin() override {
        if (m_Changes.clean) return S_FALSE;
        HWS_RETURN_IF_FAILED(m_Target->BeginChanges());
        RequireEnd();

        // In the order that ListIdentity.h gives.
        const ListRenames renames(m_Changes.records[ChangeKind::kModify], m_Changes.records[ChangeKind::kRemove]);
        auto [freeing, removals] = SplitRemovals(m_Changes.records[ChangeKind::kRemove], renames);
        HWS_RETURN_IF_FAILED(Apply(m_Changes.records[ChangeKind::kAdd], renames));
        HWS_RETURN_IF_FAILED(Apply(m_Changes.records[ChangeKind::kAddChild], renames));
        // The object that held an id before a rename took it goes with its own modification first.
        ChangeSnapshot::Records& modifications = m_Changes.records[ChangeKind::kModify];
        ChangeSnapshot::Records first = TakeModificationsOf(freeing, modifications);
        HWS_RETURN_IF_FAILED(Apply(first, renames));
        HWS_RETURN_IF_FAILED(Apply(freeing, renames));
        HWS_RETURN_IF_FAILED(Apply(modifications, renames));
        return Apply(removals, renames);
    }

    std::unique_ptr<ListVisit> VisitOwn(ChwsChangeList& nested) override {
        return std::make_unique<XApplyVisit>(nested, m_Target);
    }

    HRESULT CallForeign(ChwsCompositeChange& nested) override { return nested.ApplyChange(m_Target); }

    HRESULT AfterNested(size_t position, HRESULT result) override {
        while (Failed(result) && position > 0) m_Changes.composites[--position]->RevertChange(m_Target);
        return result;
    }

    HRESULT End(HRESULT result) override { return m_Target->EndChanges(result); }

    // A failure takes back the records of its own kind. Those of the kinds before are for EndChanges to take back.
    HRESULT Apply(ChangeSnapshot::Records& records, const ListRenames& renames) {
        for (size_t position = 0; position < records.size(); ++position) {
            const HRESULT result = Apply(records[position], renames);
            if (Succeeded(result)) continue;
            while (result != HWS_E_CHANGE_NOT_APPLIED && position > 0) {
                RevertRecord(m_List.m_Table, *records[--position], m_Target);
            }
            return result;
        }
        return S_OK;
    }

    // The target writes into the record, which others may be reading. So it gets a copy, which then takes over.
    HRESULT Apply(Ref<const ChwsObjectChange>& record, const ListRenames& renames) {
        const Ref<ChwsObjectChange> copy = record->Clone();
        MarkRemovedModifies(*copy);
        const HRESULT result = copy->Kind() == ChangeKind::kModify
                                   ? static_cast<ChwsModifyObjectChange&>(*copy).ApplyChange(m_Target, renames)
                                   : copy->ApplyChange(m_Target);
        m_List.m_Table.Replace(*record, copy);
        record = copy;
        return result;
    }

    void MarkRemovedModifies(ChwsObjectChange& record) const {
        if (record.Kind() == ChangeKind::kModify && m_List.m_Table.Find(ChangeKind::kRemove, record.GetObjectID())) {
            static_cast<ChwsModifyObjectChange&>(record).MarkRemoved();
        }
    }

    IhwsChangeTarget* const m_Target;
};

class ChwsChangeList::XRevertVisit final : public ListVisit {
public:
    XRevertVisit(ChwsChangeList& list, IhwsChangeTarget* target) : ListVisit(list), m_Target(target) {}

private:
    HRESULT Begin() override {
        if (m_Changes.clean) return S_FALSE;
        std::reverse(m_Changes.composites.begin(), m_Changes.composites.end());
        RequireEnd();
        return S_OK;
    }

    std::unique_ptr<ListVisit> VisitOwn(ChwsChangeList& nested) override {
        return std::make_unique<XRevertVisit>(nested, m_Target);
    }

    HRESULT CallForeign(ChwsCompositeChange& nested) override { return nested.RevertChange(m_Target); }

    // The opposite of the order of application, which ListIdentity.h gives.
    HRESULT End(HRESULT result) override {
        HWS_RETURN_IF_FAILED(result);
        ChangeSnapshot::Records& modifications = m_Changes.records[ChangeKind::kModify];
        const ListRenames renames(modifications, m_Changes.records[ChangeKind::kRemove]);
        auto [freeing, removals] = SplitRemovals(m_Changes.records[ChangeKind::kRemove], renames);
        HWS_RETURN_IF_FAILED(Revert(removals));
        // An old reference to an object whose removal freed its id for a rename waits until it has the id again.
        std::unordered_set<_GUID> later;
        for (const auto& record : freeing) later.insert(record->GetObjectID());
        std::reverse(modifications.begin(), modifications.end());
        HWS_RETURN_IF_FAILED(ForEachUntilFailure(modifications, S_OK, [&](const ChwsObjectChange& record) {
            return RevertRecord(m_List.m_Table, record, m_Target, /*valuesOnly=*/true, later);
        }));
        HWS_RETURN_IF_FAILED(GiveIDsBack(modifications));
        HWS_RETURN_IF_FAILED(Revert(freeing));
        if (!later.empty()) {
            HWS_RETURN_IF_FAILED(ForEachUntilFailure(modifications, S_OK, [&](const ChwsObjectChange& record) {
                return AsModification(record).RevertReferencesTo(m_Target, later);
            }));
        }
        return Revert(m_Changes.records[ChangeKind::kAdd]);
    }

    HRESULT Revert(ChangeSnapshot::Records& records) {
        std::reverse(records.begin(), records.end());
        return ForEachUntilFailure(records, S_OK, [&](const ChwsObjectChange& record) {
            return RevertRecord(m_List.m_Table, record, m_Target);
        });
    }

    // Each renamed object gives up its last id and then takes its first one back, so that ids that went round among
    // them come back whatever the order of the renames. When one cannot, those that have given up their ids take their
    // last ones again.
    HRESULT GiveIDsBack(const ChangeSnapshot::Records& modifications) {
        struct Rename {
            IhwsObject* object;
            ChwsValue first, last;
        };
        std::vector<Rename> renames;
        for (const auto& record : modifications) {
            _GUID first{};
            _GUID last{};
            if (!AsModification(*record).FindRename(first, last)) continue;
            if (!record->GetObject()) return E_FAIL;
            renames.push_back({record->GetObject(), ChwsValue(first), ChwsValue(last)});
        }
        const ChwsValue none(GUID_NULL);
        const auto write = [&](IhwsObject* object, const ChwsValue& id) {
            return m_Target->UndoModifyObjectChange(object, 1, &HwObjectIDTag, &id);
        };
        size_t given = 0;
        HRESULT result = S_OK;
        while (Succeeded(result) && given < renames.size()) result = write(renames[given++].object, none);
        for (size_t taken = 0; Succeeded(result) && taken < given; ++taken) {
            result = write(renames[taken].object, renames[taken].first);
            if (Failed(result)) {
                for (size_t left = taken; left < given; ++left) write(renames[left].object, renames[left].last);
            }
        }
        return result;
    }

    IhwsChangeTarget* const m_Target;
};

HRESULT ChwsChangeList::ApplyChanges(IhwsChangeTarget* target) {
    return target ? XApplyVisit(*this, target).Walk() : E_POINTER;
}

HRESULT ChwsChangeList::RevertChanges(IhwsChangeTarget* target) {
    return target ? XRevertVisit(*this, target).Walk() : E_POINTER;
}
