// A nested list may be another module's, and is then known only by its interface.
#include <gtest/gtest.h>

#include <utility>

#include "Changes/ListFixtures.h"

namespace {

// Passes the walks, Save and Compact on to a wrapped list and answers E_NOTIMPL to everything
// else. A list that holds this one can therefore neither ask for its source nor append to it, and
// has to manage with the forwarded calls.
class ForeignList final : public Implements<IhwsChangeList> {
public:
    // The wrapper keeps its own reference, so a temporary such as Adding(1, 2) stays alive as long
    // as the wrapper does.
    explicit ForeignList(List list) : m_List(std::move(list)) {}

    HRESULT IsDirty() override { return m_List->IsDirty(); }
    HRESULT ApplyChanges(IhwsChangeTarget* target) override { return m_List->ApplyChanges(target); }
    HRESULT RevertChanges(IhwsChangeTarget* target) override { return m_List->RevertChanges(target); }
    HRESULT CascadeChanges(IhwsChangeCascader* cascader, IhwsChangeList** derived) override {
        return m_List->CascadeChanges(cascader, derived);
    }
    HRESULT NotifyChanges(IhwsChangeNotify* sink) override { return m_List->NotifyChanges(sink); }
    HRESULT DumpChanges(IhwsChangeDumper* dumper) override { return m_List->DumpChanges(dumper); }
    HRESULT Save(IhwsOutputStream* stream) override { return m_List->Save(stream); }
    HRESULT Compact() override { return m_List->Compact(); }

    // With the source refused, an outer list cannot learn that this one shares its source with a
    // neighbour.
    HRESULT GetSource(_hwsChangeSource*) override { return E_NOTIMPL; }
    HRESULT SetSource(_hwsChangeSource) override { return E_NOTIMPL; }
    HRESULT AppendAddObject(IhwsObject*, int32_t) override { return E_NOTIMPL; }
    HRESULT AppendAddChildObject(IhwsObject*, IhwsObject*, uint32_t, const _hwsChildPathEntry*) override {
        return E_NOTIMPL;
    }
    HRESULT AppendRemoveObject(IhwsObject*) override { return E_NOTIMPL; }
    HRESULT AppendRemoveObjectID(_GUID, _GUID) override { return E_NOTIMPL; }
    HRESULT AppendModifyObject(IhwsObject*, uint32_t, const _hwsValue*, const _hwsValue*, int32_t) override {
        return E_NOTIMPL;
    }
    HRESULT AppendChanges(IhwsChangeList*) override { return E_NOTIMPL; }
    HRESULT RemoveConflicts(IhwsChangeList*) override { return E_NOTIMPL; }
    HRESULT ClearChanges() override { return E_NOTIMPL; }
    HRESULT QueryRemovedObject(IhwsObject*) override { return E_NOTIMPL; }
    HRESULT QueryDirtyObject(IhwsObject*) override { return E_NOTIMPL; }
    HRESULT EnumDirtyObjects(IhwsEnumObject**) override { return E_NOTIMPL; }
    HRESULT Enable(int32_t) override { return E_NOTIMPL; }
    HRESULT Lock(int32_t) override { return E_NOTIMPL; }
    HRESULT Load(IhwsInputStream*) override { return E_NOTIMPL; }
    HRESULT GetChangeNumber(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetChangeNumber(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetGroupName(char16_t**) override { return E_NOTIMPL; }
    HRESULT SetGroupName(const char16_t*) override { return E_NOTIMPL; }
    HRESULT MergeChanges(IhwsChangeList*) override { return E_NOTIMPL; }
    HRESULT RemoveModifyObjectChange(IhwsObject*) override { return E_NOTIMPL; }

private:
    // The const fixes which list is wrapped, not its contents, so Compact can still be called
    // through it.
    const List m_List;
};

TEST(ForeignList, IsWalkedLikeAnyOtherButNeverMerged) {
    // Both nested lists have source 1 under a cascade list. Were both plain ChwsChangeList
    // objects, Compact would join them into "(1 +1 +2 1)", as the compaction tests expect; here it
    // answers S_FALSE and both stay.
    const List list = Nest(NewList(0, hwsCascadeSource), {Adding(1, 1)});
    list->AppendChanges(MakeRef<ForeignList>(Adding(1, 2)).get());

    EXPECT_EQ(list->Compact(), S_FALSE);
    EXPECT_EQ(Announced(list), "(0 (1 +1 1) (1 +2 1) 0)");
    EXPECT_EQ(Dumped(list), "( ( +1@1 ) ( +2@1 ) )");
    // The wrapper refuses Load, but that does not matter here: Reloaded reads the saved bytes into
    // a new plain list.
    EXPECT_EQ(Dumped(Reloaded(list)), Dumped(list));
    EXPECT_EQ(Applied(list), "( ( +1 ) ( +2 ) )");
    // Undoing goes backwards through the nested lists, so the wrapped one comes first.
    EXPECT_EQ(Reverted(list), "undo+2 undo+1");

    Counterpart cascader;
    // Source 1 yields a list of source 2 that adds object 3, and other sources yield an empty
    // list. The outer list has source 0 and contributes nothing, while each of the two nested
    // lists yields one, hence (2 +3 2) twice.
    cascader.derive = [](uint32_t source) { return source == 1 ? Adding(2, 3) : NewList(); };
    Ref<IhwsChangeList> derived;
    EXPECT_EQ(list->CascadeChanges(&cascader, derived.put()), S_OK);
    EXPECT_EQ(Announced(derived.get()), "(0 (2 +3 2) (2 +3 2) 0)");
}

}  // namespace
