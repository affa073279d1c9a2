/*
 * Records adds, removes and modifications in change lists and checks what each list then reports.
 * Most tests fill a list through the fixture helpers and compare a short log text from Applied,
 * Announced or Reverted, where +n is an added object, -n a removed one and ~n[a=v] a modified one
 * with its attributes. Announced also prints the list's own number at both ends, so nested lists
 * can be told apart. The other tests look at return codes, out parameters and reference counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Changes/ChangeListNotifier.h"
#include "Changes/ListFixtures.h"
#include "Common/Memory.h"

namespace {

std::u16string GroupName(const List& list) {
    char16_t* name = nullptr;
    EXPECT_EQ(list->GetGroupName(&name), S_OK);
    // The text is copied before MemFree gives back the buffer, which the caller owns after
    // GetGroupName.
    std::u16string copy = name;
    MemFree(name);
    return copy;
}

TEST(ChangeList, ACleanListCallsNobody) {
    const List list = NewList();
    Counterpart other;
    MemoryOutputStream stream;
    // Starts as the list itself, so the check after the loop shows that CascadeChanges on a clean
    // list leaves its in-out parameter alone.
    IhwsChangeList* derived = list.get();
    Ref<IhwsEnumObject> objects;

    // All seven calls have run, from left to right, before the loop body sees the first result.
    // S_FALSE is a success code, so callers that test for failure alone don't notice that nothing
    // was done.
    for (const HRESULT result :
         {list->IsDirty(), list->ApplyChanges(&other), list->RevertChanges(&other), list->NotifyChanges(&other),
          list->CascadeChanges(&other, &derived), list->Save(&stream), list->EnumDirtyObjects(objects.put())}) {
        EXPECT_EQ(result, S_FALSE);
    }
    EXPECT_EQ(other.TakeLog(), "");
    EXPECT_EQ(stream.CallCount(), 0u);
    EXPECT_EQ(derived, list.get());
    EXPECT_FALSE(objects);
}

TEST(ChangeList, KeepsItsLabelThroughClearing) {
    // The name has 20 units, of which 15 are kept: "twenty units in" fills the places 0 to 14 and
    // place 15 holds the terminator.
    const auto list = MakeRef<ChwsChangeList>(hwsCascadeSource, Id(3), u"twenty units in name");
    EXPECT_EQ(GroupName(list), u"");
    list->SetChangeNumber(12);
    EXPECT_EQ(list->SetGroupName(u"group"), S_OK);
    // An empty name is refused and must not disturb the one just set, which is read back below.
    EXPECT_EQ(list->SetGroupName(u""), E_INVALIDARG);
    Add(list, 1);
    list->ClearChanges();

    _hwsChangeSource source{};
    uint32_t number = 0;
    list->GetSource(&source);
    list->GetChangeNumber(&number);
    EXPECT_EQ(list->IsDirty(), S_FALSE);
    EXPECT_EQ(source.name, std::u16string(u"twenty units in"));
    EXPECT_EQ(number, 12u);
    EXPECT_EQ(GroupName(list), u"group");

    // Overwrites the terminator, so SetSource has to put the zero back itself instead of trusting
    // the caller's array.
    source.name[15] = u'x';
    list->SetSource(source);
    list->GetSource(&source);
    EXPECT_EQ(source.name[15], 0);
}

TEST(ChangeList, IsATargetButDoesNotShowThatItIsASink) {
    const List list = NewList();
    // Points at itself as a recognisable non-null value: the refused query has to leave it as it
    // was.
    void* answer = &answer;
    EXPECT_EQ(list->QueryInterface(IID_IhwsChangeNotify, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, &answer);
    EXPECT_TRUE(TryQuery<IhwsChangeTarget>(list.get()));
}

TEST(ChangeList, RefusesBadArgumentsAndObjectsWithoutAClass) {
    const List list = NewList();
    const auto object = MakeRef<FakeObject>(1);
    const ChwsValue value(1);
    // Each call lacks one pointer that it needs. AppendModifyObject is given an old value but no
    // new one; the reverse, a missing old value, is allowed.
    for (const HRESULT result :
         {list->AppendAddObject(nullptr, 0), list->AppendAddChildObject(object.get(), nullptr, 0, nullptr),
          list->AppendAddChildObject(object.get(), object.get(), 1, nullptr), list->AppendRemoveObject(nullptr),
          list->AppendModifyObject(object.get(), 1, &value, nullptr, 0), list->AppendChanges(nullptr),
          list->QueryDirtyObject(nullptr), list->MergeChanges(nullptr), list->ApplyChanges(nullptr)}) {
        EXPECT_EQ(result, E_POINTER);
    }
    EXPECT_EQ(list->AppendChanges(list.get()), E_INVALIDARG);

    // From here on the object can't name its class. The appends must pass that error on before
    // they record anything or keep a reference, hence the clean list and the count of 1 at the
    // end.
    object->classAnswer = HWS_E_CLASS_NOT_FOUND;
    EXPECT_EQ(list->AppendAddObject(object.get(), 0), HWS_E_CLASS_NOT_FOUND);
    EXPECT_EQ(list->AppendRemoveObject(object.get()), HWS_E_CLASS_NOT_FOUND);
    EXPECT_EQ(list->AppendModifyObject(object.get(), 1, nullptr, &value, 0), HWS_E_CLASS_NOT_FOUND);
    EXPECT_EQ(list->IsDirty(), S_FALSE);
    EXPECT_EQ(ReferenceCount(object), 1u);
}

TEST(ChangeList, RemovingWhatItAddedLeavesNothing) {
    const List list = NewList();
    Add(list, 1);
    AddChild(list, 1, 2);
    for (const uint32_t id : {1, 2, 3}) Modify(list, id, 5, 0, 1);

    // Objects 1 and 2 were added by this list, so removing them cancels the add along with its
    // modification and answers S_FALSE. Object 3 was only modified here, so its modification stays
    // and a removal follows it.
    EXPECT_EQ(Remove(list, 1), S_FALSE);
    EXPECT_EQ(list->AppendRemoveObjectID(Id(kSomeClass), Id(2)), S_FALSE);
    EXPECT_EQ(Remove(list, 3), S_OK);
    EXPECT_EQ(Applied(list), "( ~3[5=1] -3 )");
}

TEST(ChangeList, ALaterRecordReplacesAnEarlierOne) {
    const List list = NewList();
    const auto first = MakeRef<FakeObject>(1);
    list->AppendAddObject(first.get(), 0);
    // One reference is the test's and one the list's. The second add of the same ID has to release
    // the first object.
    EXPECT_EQ(ReferenceCount(first), 2u);
    Add(list, 1, true);
    EXPECT_EQ(ReferenceCount(first), 1u);
    EXPECT_EQ(Applied(list), "( +1! )");
}

TEST(ChangeList, AnAttributeKeepsItsOwnFirstOldValueAndItsLatestNewOne) {
    const List list = NewList();
    // Attribute 6 goes from 60 to 61 and then to 62, which folds into old 60 and new 62.
    // Attributes 5 and 7 have no old value, and the undo shows them as "?".
    Modify(list, 1, 5, kNoOldValue, 50);
    Modify(list, 1, 6, 60, 61);
    Modify(list, 1, 6, 61, 62, true);
    Modify(list, 1, 7, kNoOldValue, 70);
    EXPECT_EQ(Announced(list), "(0 ~1[5=50,6=62,7=70] 0)");
    EXPECT_EQ(Reverted(list), "undo~1[5=?,6=60,7=?]");
}

TEST(ChangeList, RecordsNothingWhileDisabledButStillMerges) {
    const List list = NewList();
    list->Enable(0);
    for (const HRESULT result : {Add(list, 1), AddChild(list, 1, 2), Modify(list, 3, 5, 0, 1), Remove(list, 4),
                                 list->AppendRemoveObjectID(Id(1), Id(5)), list->AppendChanges(Adding(1, 6).get())}) {
        // A disabled list answers S_OK, so the result doesn't tell that the change was dropped.
        EXPECT_EQ(result, S_OK);
    }
    EXPECT_EQ(list->IsDirty(), S_FALSE);

    // MergeChanges gets past the switch, unlike AppendChanges above: 7 is announced later, 6 is
    // not.
    list->MergeChanges(Adding(1, 7).get());
    list->Enable(2);
    Add(list, 8);
    EXPECT_EQ(Announced(list), "(0 +7 +8 0)");
}

TEST(ChangeList, SharesADirtyNestedListAndIgnoresACleanOne) {
    const List dirty = Adding(1, 1);
    const List clean = NewList(2);
    // Whether a nested list is dirty is decided here. The dirty one is shared, so the later 2
    // shows up in it; the clean one is left out, and its later 3 is lost.
    const List list = Nest(NewList(), {dirty, clean});
    Add(dirty, 2);
    Add(clean, 3);
    EXPECT_EQ(Announced(list), "(0 (1 +1 +2 1) 0)");
}

TEST(ChangeList, AnswersQuestionsAboutItsOwnRecords) {
    const List list = Nest(NewList(), {Adding(1, 9)});
    const auto added = MakeRef<FakeObject>(4);
    const ChwsValue value(1);
    list->AppendAddObject(added.get(), 0);
    list->AppendModifyObject(added.get(), 5, nullptr, &value, 0);
    AddChild(list, 4, 3);
    Modify(list, 2, 5, 0, 1);
    Remove(list, 1);

    for (const uint32_t id : {1, 2, 3, 4, 9}) {
        // A new object with the same ID must be recognised, so records are matched by ID and not
        // by pointer. ID 9 sits in the nested list, which these queries don't search, and ID 1 is
        // removed, which doesn't count as dirty.
        const auto object = MakeRef<FakeObject>(id);
        EXPECT_EQ(list->QueryRemovedObject(object.get()), id == 1 ? S_OK : S_FALSE) << id;
        EXPECT_EQ(list->QueryDirtyObject(object.get()), id == 1 || id == 9 ? S_FALSE : S_OK) << id;
    }

    Ref<IhwsEnumObject> objects;
    ASSERT_EQ(list->EnumDirtyObjects(objects.put()), S_OK);
    std::vector<_GUID> ids(9);
    uint32_t count = 0;
    // Asks for more IDs than there are, so count tells how many of the nine places were filled.
    TryQuery<IhwsEnumID>(objects.get())->Next(9, ids.data(), &count);
    ids.resize(count);
    EXPECT_EQ(ids, (std::vector{Id(4), Id(3), Id(2)}));

    EXPECT_EQ(list->RemoveModifyObjectChange(added.get()), S_OK);
    EXPECT_EQ(list->RemoveModifyObjectChange(added.get()), S_FALSE);
}

TEST(ChangeListNotifier, PassesListsOnWithoutHoldingItsOwner) {
    struct Owner final : Implements<IhwsChangeListNotifier> {
        HRESULT NotifyChanges(IhwsChangeList* changes) override { return changes->IsDirty(); }
    };
    const auto owner = MakeRef<Owner>();
    const auto notifier = MakeRef<ChwsChangeListNotifier>(owner.get());
    // The notifier adds no reference, so the owner has to outlive it.
    EXPECT_EQ(ReferenceCount(owner), 1u);
    EXPECT_EQ(notifier->NotifyChanges(NewList().get()), S_FALSE);
}

}  // namespace
