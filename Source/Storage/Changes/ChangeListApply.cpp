// Carrying a list out on a target, and undoing it there.
#include <algorithm>
#include <memory>
#include <vector>

#include "Changes/ChangeList.h"
#include "Changes/ListVisit.h"
#include "Changes/ModifyChange.h"

namespace {

// Of all the records, only a modification remembers how its revert went.
HRESULT RevertRecord(ChangeTable& table, const ChwsObjectChange& record, IhwsChangeTarget* target) {
    const HRESULT result = record.RevertChange(target);
    if (record.Kind() == ChangeKind::kModify && record.GetObject() && result != record.ApplyResult()) {
        table.Edit<ChwsModifyObjectChange>(record.GetObjectID(),
                                           [&](ChwsModifyObjectChange& filed) { filed.SetApplyResult(result); });
    }
    return result;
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
        for (const ChangeKind kind : kObjectChangeKinds) HWS_RETURN_IF_FAILED(Apply(m_Changes.records[kind]));
        return S_OK;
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
    HRESULT Apply(ChangeSnapshot::Records& records) {
        for (size_t position = 0; position < records.size(); ++position) {
            const HRESULT result = Apply(records[position]);
            if (Succeeded(result)) continue;
            while (result != HWS_E_CHANGE_NOT_APPLIED && position > 0) {
                RevertRecord(m_List.m_Table, *records[--position], m_Target);
            }
            return result;
        }
        return S_OK;
    }

    // The target writes into the record, which others may be reading. So it gets a copy, which then takes over.
    HRESULT Apply(Ref<const ChwsObjectChange>& record) {
        const Ref<ChwsObjectChange> copy = record->Clone();
        MarkRemovedModifies(*copy);
        const HRESULT result = copy->ApplyChange(m_Target);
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

    HRESULT End(HRESULT result) override {
        HWS_RETURN_IF_FAILED(result);
        HWS_RETURN_IF_FAILED(Revert(m_Changes.records[ChangeKind::kRemove]));
        HWS_RETURN_IF_FAILED(Revert(m_Changes.records[ChangeKind::kModify]));
        return Revert(m_Changes.records[ChangeKind::kAdd]);
    }

    HRESULT Revert(ChangeSnapshot::Records& records) {
        std::reverse(records.begin(), records.end());
        return ForEachUntilFailure(records, S_OK, [&](const ChwsObjectChange& record) {
            return RevertRecord(m_List.m_Table, record, m_Target);
        });
    }

    IhwsChangeTarget* const m_Target;
};

HRESULT ChwsChangeList::ApplyChanges(IhwsChangeTarget* target) {
    return target ? XApplyVisit(*this, target).Walk() : E_POINTER;
}

HRESULT ChwsChangeList::RevertChanges(IhwsChangeTarget* target) {
    return target ? XRevertVisit(*this, target).Walk() : E_POINTER;
}
