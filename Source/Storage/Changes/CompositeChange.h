// The record of a list that is nested in another.
#pragma once

#include "Changes/Change.h"

class ChwsChangeList;

// Passes every operation on to the nested list, which it shares with whoever else holds that.
class ChwsCompositeChange final : public ChwsChange {
public:
    ChwsCompositeChange() = default;
    explicit ChwsCompositeChange(IhwsChangeList* list) { SetList(list); }

    // The nested list if it is one of this module's, and null if it is another module's.
    ChwsChangeList* OwnList() const { return m_OwnList; }

    ChangeKind Kind() const override { return ChangeKind::kComposite; }
    IhwsChangeList* GetChangeList() const override { return m_List.get(); }
    HRESULT ApplyChange(IhwsChangeTarget* target) override { return m_List->ApplyChanges(target); }
    HRESULT RevertChange(IhwsChangeTarget* target) const override { return m_List->RevertChanges(target); }
    HRESULT NotifyChange(IhwsChangeNotify* sink) const override { return m_List->NotifyChanges(sink); }
    HRESULT ClearChange() const override { return m_List->ClearChanges(); }
    HRESULT Compact() const override { return m_List->Compact(); }
    HRESULT Save(IhwsOutputStream* stream) const override;
    HRESULT Load(IhwsInputStream* stream) override;

    // The nested list goes by its own source.
    HRESULT DumpChange(_hwsChangeSource, IhwsChangeDumper* dumper) const override {
        return m_List->DumpChanges(dumper);
    }
    HRESULT CascadeChange(_hwsChangeSource, IhwsChangeCascader* cascader, IhwsChangeList** derived) const override {
        return m_List->CascadeChanges(cascader, derived);
    }

private:
    void SetList(IhwsChangeList* list);
    void Destroy() const override;

    Ref<IhwsChangeList> m_List;
    ChwsChangeList* m_OwnList = nullptr;
    mutable const ChwsCompositeChange* m_NextToDestroy = nullptr;
};
