#include <functional>

#include "Changes/ChangeList.h"
#include "Common/DatabaseGuard.h"
#include "ReplicaFixture.h"
#include "Support/FileFaultInjector.h"
#include "Support/MemoryStream.h"
#include "Support/StubObject.h"
#include "Values/ChwsValue.h"

namespace {

using testing::ElementsAre;
using testing::SizeIs;

TEST_F(ChangeTarget, AListFromOneStoreMakesTheSameChangesInAnother) {
    const auto a = New();
    const auto b = New();
    const auto c = New();
    IhwsObject* const targets[] = {c.get(), b.get(), a.get()};
    EXPECT_OK(a->SetString(SamplerStringTag, u"first"));
    EXPECT_OK(a->SetReference(SamplerReferenceTag, b.get()));
    EXPECT_OK(a->SetReferenceArray(SamplerReferenceArrayTag, 2, targets));
    Replicate();
    EXPECT_EQ(TargetOf(*Replicated(a)), IDOf(*b));

    EXPECT_OK(m_Store->RemoveObject(IDOf(*b), nullptr));
    Replicate();
    EXPECT_OK(a->SetReference(SamplerReferenceTag, c.get()));
    EXPECT_OK(a->SetReferenceArray(SamplerReferenceArrayTag, 1, &targets[2]));
    Replicate();

    ReopenReplica();
    EXPECT_EQ(ObjectsOf(*m_Replica), Objects());
    EXPECT_EQ(StringOf(*Replicated(a)), u"first");
    EXPECT_EQ(TargetOf(*Replicated(a)), IDOf(*c));
    EXPECT_THAT(TargetsOf(*Replicated(a)), ElementsAre(IDOf(*a)));
}

// The list names a target by the GUID that it has when the list is committed, not by one that its revert took back.
TEST_F(ChangeTarget, AReferenceToATargetWhoseNewIDWasRevertedNamesItsOwnID) {
    const auto target = New();
    const auto owner = New();
    Replicate();
    const std::function<HRESULT()> refer[] = {
        [&] { return owner->SetReference(SamplerReferenceTag, target.get()); },
        [&] { return owner->AddToReferenceArray(SamplerReferenceArrayTag, target.get()); },
    };
    for (const auto& write : refer) {
        ASSERT_OK(target->SetGuid(HwObjectIDTag, _GUID{0x12345678, 0, 0, {}}));
        ASSERT_OK(write());
        ASSERT_OK(target->Revert());
    }
    Replicate();
    EXPECT_EQ(TargetOf(*Replicated(owner)), IDOf(*target));
    EXPECT_THAT(TargetsOf(*Replicated(owner)), ElementsAre(IDOf(*target)));
}

// Nothing but the list makes a clone elsewhere: it brings each copy, with the values that the copy was given.
// Whichever way the new GUID sorts against the old, the writes before the rename and after it arrive, and go back.
TEST_F(ChangeTarget, AnObjectWrittenAroundItsRenameArrivesAndGoesBackWhateverOrderItsGUIDsSortIn) {
    const _GUID renames[] = {{1, 0, 0, {}}, {0xFFFFFFF0, 0, 0, {}}};
    for (const _GUID& renamed : renames) {
        SCOPED_TRACE(renamed.Data1);
        const auto object = New();
        EXPECT_OK(object->SetI32(SamplerI32Tag, 1));
        Replicate();
        const _GUID original = IDOf(*object);
        EXPECT_OK(object->SetI32(SamplerI32Tag, 2));
        ASSERT_OK(object->SetGuid(HwObjectIDTag, renamed));
        EXPECT_OK(object->SetString(SamplerStringTag, u"after"));
        const auto changes = TakeChanges();
        const auto loaded = SavedAndLoaded(*changes);

        ASSERT_OK(TryQuery<IhwsAtomicCommit>(m_Replica.get())->CommitChanges(loaded.get(), nullptr));
        EXPECT_EQ(ObjectsOf(*m_Replica), Objects());
        const auto copy = FindObject(*m_Replica, renamed);
        ASSERT_TRUE(copy);
        EXPECT_EQ(I32Of(*copy), 2);
        EXPECT_EQ(StringOf(*copy), u"after");

        EXPECT_OK(loaded->RevertChanges(TryQuery<IhwsChangeTarget>(m_Replica.get()).get()));
        EXPECT_OK(m_Replica->Commit(hwsCommitWithoutNotifying, nullptr));
        ReopenReplica();
        ASSERT_TRUE(FindObject(*m_Replica, original));
        EXPECT_EQ(I32Of(*FindObject(*m_Replica, original)), 1);
        EXPECT_FALSE(FindObject(*m_Replica, renamed));

        EXPECT_OK(changes->RevertChanges(As<IhwsChangeTarget>().get()));
        EXPECT_OK(m_Store->Commit(hwsCommitWithoutNotifying, nullptr));
        EXPECT_EQ(IDOf(*object), original);
        EXPECT_EQ(I32Of(*object), 1);
        EXPECT_OK(m_Store->RemoveObject(original, nullptr));
        Replicate();
    }
}

// A list that takes in the list of a later rename makes the object arrive as well, whichever GUID sorts first.
TEST_F(ChangeTarget, AWriteAndALaterListThatRenamesTheObjectArriveTogether) {
    const struct {
        const char* name;
        std::function<Ref<IhwsChangeList>(const Ref<IhwsChangeList>&, const Ref<IhwsChangeList>&)> combine;
    } ways[] = {
        {"nested",
         [](const Ref<IhwsChangeList>& write, const Ref<IhwsChangeList>& rename) {
             const auto both = MakeRef<ChwsChangeList>();
             EXPECT_OK(both->AppendChanges(write.get()));
             EXPECT_OK(both->AppendChanges(rename.get()));
             return Ref<IhwsChangeList>(both);
         }},
        {"compacted",
         [](const Ref<IhwsChangeList>& write, const Ref<IhwsChangeList>& rename) {
             const auto both = MakeRef<ChwsChangeList>();
             EXPECT_OK(both->AppendChanges(write.get()));
             EXPECT_OK(both->AppendChanges(rename.get()));
             EXPECT_OK(both->Compact());
             return Ref<IhwsChangeList>(both);
         }},
        {"merged",
         [](const Ref<IhwsChangeList>& write, const Ref<IhwsChangeList>& rename) {
             EXPECT_OK(write->MergeChanges(rename.get()));
             return write;
         }},
    };
    const _GUID renames[] = {{2, 0, 0, {}}, {0xFFFFFFF2, 0, 0, {}}};
    for (const auto& way : ways) {
        for (const _GUID& renamed : renames) {
            SCOPED_TRACE(testing::Message() << way.name << " " << renamed.Data1);
            const auto object = New();
            EXPECT_OK(object->SetI32(SamplerI32Tag, 1));
            Replicate();
            const _GUID original = IDOf(*object);
            EXPECT_OK(object->SetI32(SamplerI32Tag, 2));
            const auto write = TakeChanges();
            ASSERT_OK(object->SetGuid(HwObjectIDTag, renamed));
            EXPECT_OK(object->SetString(SamplerStringTag, u"after"));
            const auto both = way.combine(write, TakeChanges());

            ASSERT_OK(Apply(*both));
            const auto copy = FindObject(*m_Replica, renamed);
            ASSERT_TRUE(copy);
            EXPECT_EQ(I32Of(*copy), 2);
            EXPECT_EQ(StringOf(*copy), u"after");
            EXPECT_FALSE(FindObject(*m_Replica, original));
            EXPECT_OK(m_Store->RemoveObject(renamed, nullptr));
            Replicate();
        }
    }
}

TEST_F(ChangeTarget, ADeepCloneArrivesWithEveryCopyAndItsValues) {
    const auto inArray = New();
    const auto target = New();
    const auto source = New();
    EXPECT_OK(target->SetI32(SamplerI32Tag, 5));
    EXPECT_OK(target->AddToReferenceArray(SamplerReferenceArrayTag, inArray.get()));
    EXPECT_OK(source->SetI32(SamplerI32Tag, 6));
    EXPECT_OK(source->SetReference(SamplerReferenceTag, target.get()));
    Replicate();
    for (const int32_t deepArrays : {0, 1}) {
        SCOPED_TRACE(deepArrays);
        Ref<IhwsObject> clone;
        ASSERT_OK(TryQuery<IhwsObject3>(source.get())->Clone3(1, deepArrays, clone.put()));
        Replicate();
        EXPECT_EQ(ObjectsOf(*m_Replica), Objects());
        EXPECT_EQ(I32Of(*Replicated(clone)), 6);
        const auto copy = Find(TargetOf(*clone));
        EXPECT_EQ(TargetOf(*Replicated(clone)), IDOf(*copy));
        EXPECT_EQ(I32Of(*Replicated(copy)), 5);
        EXPECT_EQ(TargetsOf(*Replicated(copy)), TargetsOf(*copy));
    }
}

TEST_F(ChangeTarget, TheChildrenOfAnInitialiserGetTheirIDsAlongTheirPaths) {
    const auto parent = New(kParentID);
    const auto list = MakeRef<ChwsChangeList>();
    EXPECT_OK(list->AppendAddObject(parent.get(), /*initialise=*/true));
    const auto addChild = [&](const _GUID& id, _hwsChildPathEntry step) {
        EXPECT_OK(list->AppendAddChildObject(parent.get(), Find(id).get(), 1, &step));
    };
    const auto others = TargetsOf(*parent, kOthersTag);
    addChild(TargetOf(*parent, kEldestTag), {kEldestTag, hwsSingleReference});
    addChild(others[0], {kOthersTag, 0});
    addChild(others[1], {kOthersTag, 1});
    Modify(*list, Find(others[1]), kAgeTag, ChwsValue(3));

    ASSERT_OK(Apply(*list));
    EXPECT_EQ(ObjectsOf(*m_Replica), Objects());
    EXPECT_EQ(TargetsOf(*Replicated(parent), kOthersTag), others);
    EXPECT_EQ(I32Of(*FindObject(*m_Replica, others[1]), kAgeTag), 3);
}

TEST_F(ChangeTarget, AListThatFailsChangesNothingEvenThroughItsNestedLists) {
    const auto kept = New();
    const auto doomed = New();
    Replicate();
    const auto fresh = New(kParentID);
    const auto stranger = New();
    const Ref<IhwsObject> unknown = MakeRef<UnknownTarget>(ClassOf(*m_Store, SamplerID));
    const auto held = Replicated(kept);

    const auto addChild = [&](IhwsObject* child, std::vector<_hwsChildPathEntry> path) {
        return [=](IhwsChangeList& list) { list.AppendAddChildObject(fresh.get(), child, path.size(), path.data()); };
    };
    const auto modify = [&](const Ref<IhwsObject>& object, uint32_t attribute, const ChwsValue& value) {
        return [=](IhwsChangeList& list) { Modify(list, object, attribute, value); };
    };
    const _hwsReference nowhere = MakeReference(IDOf(*stranger));
    const struct {
        const char* name;
        std::function<void(IhwsChangeList&)> fault;
        HRESULT result;
    } cases[] = {
        {"an id that exists", [&](auto& list) { list.AppendAddObject(kept.get(), false); }, HWS_E_INVALID_REQUEST},
        {"the id of a class", [&](auto& list) { list.AppendAddObject(ClassOf(*m_Store, ModuleID).get(), false); },
         HWS_E_INVALID_REQUEST},
        // A saved list names every target that was not in memory so, which must never bind to an object.
        {"the id of an unknown target", [&](auto& list) { list.AppendAddObject(unknown.get(), false); },
         HWS_E_INVALID_REQUEST},
        {"a missing removal", [&](auto& list) { list.AppendRemoveObject(stranger.get()); }, HWS_E_OBJECT_NOT_FOUND},
        {"a missing object", modify(stranger, SamplerI32Tag, ChwsValue(1)), HWS_E_OBJECT_NOT_FOUND},
        {"a removed object", modify(doomed, SamplerI32Tag, ChwsValue(1)), HWS_E_OBJECT_NOT_FOUND},
        {"another type", modify(kept, SamplerI32Tag, ChwsValue(1.5)), HWS_E_ATTRIBUTE_NOT_FOUND},
        {"no type", modify(kept, SamplerI32Tag, ChwsValue()), E_FAIL},
        {"a missing target", modify(kept, SamplerReferenceTag, ChwsValue(nowhere)), HWS_E_OBJECT_NOT_FOUND},
        {"a missing element", modify(kept, SamplerReferenceArrayTag, ChwsValue(BorrowedValue(1, &nowhere))),
         HWS_E_OBJECT_NOT_FOUND},
        {"a stolen id", modify(kept, HwObjectIDTag, ChwsValue(IDOf(*fresh))), HWS_E_INVALID_REQUEST},
        {"another class", modify(kept, HwClassIDTag, ChwsValue(ModuleID)), HWS_E_INVALID_REQUEST},
        {"the unknown target's id", modify(kept, HwObjectIDTag, ChwsValue(hwsUnknownReference)), HWS_E_INVALID_REQUEST},
        {"a child with a stolen id", addChild(kept.get(), {{kOthersTag, 0}}), HWS_E_INVALID_REQUEST},
        {"an empty path", addChild(stranger.get(), {}), HWS_E_INVALID_REQUEST},
        {"a path past the end", addChild(stranger.get(), {{kOthersTag, 2}}), HWS_E_OBJECT_NOT_FOUND},
        {"a negative index", addChild(stranger.get(), {{kOthersTag, -2}}), HWS_E_OBJECT_NOT_FOUND},
    };

    const auto objects = ObjectsOf(*m_Replica);
    const std::string bytes = m_Root.Read(kOtherStorePath);
    for (const auto& [name, fault, result] : cases) {
        SCOPED_TRACE(name);
        const auto sound = MakeRef<ChwsChangeList>();
        EXPECT_OK(sound->AppendAddObject(fresh.get(), /*initialise=*/true));
        Modify(*sound, kept, SamplerI32Tag, ChwsValue(7));
        EXPECT_OK(sound->AppendRemoveObject(doomed.get()));
        const auto faulty = MakeRef<ChwsChangeList>();
        fault(*faulty);
        const auto whole = MakeRef<ChwsChangeList>();
        EXPECT_OK(whole->AppendChanges(sound.get()));
        EXPECT_OK(whole->AppendChanges(faulty.get()));

        EXPECT_EQ(Apply(*whole), result);
        EXPECT_FALSE(g_DBGuard.isLockedByCurrentThread());
        EXPECT_OK(TryQuery<IhwsAtomicCommit>(m_Replica.get())->FinalizeChanges());
        EXPECT_EQ(ObjectsOf(*m_Replica), objects);
        EXPECT_EQ(I32Of(*held), 0);
        EXPECT_EQ(m_Root.Read(kOtherStorePath), bytes);
    }
}

TEST_F(ChangeTarget, AListThatFailsGivesAnArrayBackTheTargetsThatWereNeverFetched) {
    const auto holder = New();
    const auto target = New();
    EXPECT_OK(holder->AddToReferenceArray(SamplerReferenceArrayTag, target.get()));
    Replicate();
    ReopenReplica();

    const auto list = MakeRef<ChwsChangeList>();
    const _hwsReference itself = MakeReference(IDOf(*holder));
    Modify(*list, holder, SamplerReferenceArrayTag, BorrowedValue(1, &itself));
    Modify(*list, New(), SamplerI32Tag, ChwsValue(1));
    EXPECT_EQ(Apply(*list), HWS_E_OBJECT_NOT_FOUND);
    EXPECT_THAT(TargetsOf(*Replicated(holder)), ElementsAre(IDOf(*target)));
}

TEST_F(ChangeTarget, AListThatCannotBeWrittenIsTakenBack) {
    const auto object = New();
    const auto changes = TakeChanges();
    {
        const FileFaultInjector fault(1, FileFault::FullDisk);
        EXPECT_EQ(Apply(*changes), E_FAIL);
    }
    EXPECT_FALSE(Replicated(object));
    EXPECT_OK(Apply(*changes));
    EXPECT_TRUE(Replicated(object));
}

TEST_F(ChangeTarget, AListIsRefusedWhileATransactionIsOpen) {
    const auto remote = New();
    const auto changes = TakeChanges();
    const _GUID local = IDOf(*NewObject(*m_Replica));

    EXPECT_EQ(Apply(*changes), HWS_E_INVALID_REQUEST);
    EXPECT_THAT(ObjectsOf(*m_Replica), ElementsAre(local));
    EXPECT_OK(m_Replica->Revert());
    EXPECT_OK(Apply(*changes));
    EXPECT_THAT(ObjectsOf(*m_Replica), ElementsAre(IDOf(*remote)));
}

TEST_F(ChangeTarget, AFailedModificationNamesItsAttributeAndRestoresTheEarlierOnes) {
    const _GUID id = CommitSampler(1);
    const uint32_t attributes[] = {SamplerI32Tag, ModuleSlotTag, SamplerU32Tag};
    const ChwsValue newValues[] = {ChwsValue(2), ChwsValue(3u), ChwsValue(4u)};
    ChwsValue oldValues[3];
    uint32_t targetWord = UINT32_MAX;
    Ref<IhwsObject> object = Find(id);
    IhwsObject* recordObject = object.detach();

    const auto target = As<IhwsChangeTarget>();
    ASSERT_OK(target->BeginChanges());
    EXPECT_EQ(
        target->DoModifyObjectChange(id, SamplerID, 3, attributes, newValues, oldValues, &targetWord, &recordObject),
        HWS_E_ATTRIBUTE_NOT_FOUND);
    EXPECT_EQ(targetWord, 1u);
    EXPECT_EQ(recordObject, nullptr);
    EXPECT_EQ(I32Of(*Find(id)), 1);
    EXPECT_EQ(m_Store->Commit(0, nullptr), E_UNEXPECTED);
    EXPECT_EQ(target->EndChanges(E_FAIL), E_FAIL);
    EXPECT_EQ(target->EndChanges(S_OK), E_UNEXPECTED);
}

// This is how a configuration rolls back a cascade whose steps it has committed one by one.
TEST_F(ChangeTarget, ACommittedListCanBeUndoneWithAllThatItsCreationsMade) {
    const auto parent = New(kParentID);
    const _GUID eldest = TargetOf(*parent, kEldestTag);
    const _GUID parentID = IDOf(*parent);
    Commit();
    const auto objects = Objects();
    {
        Ref<IhwsObject> clone;
        ASSERT_OK(TryQuery<IhwsObject3>(parent.get())->Clone3(true, true, clone.put()));
    }
    EXPECT_OK(New(kParentID)->SetReference(kEldestTag, parent.get()));
    EXPECT_OK(m_Store->RemoveObject(eldest, nullptr));
    EXPECT_OK(parent->SetReference(kEldestTag, nullptr));
    const auto changes = TakeChanges();
    EXPECT_THAT(Objects(), SizeIs(3 * kFamilySize - 1));

    EXPECT_OK(changes->RevertChanges(As<IhwsChangeTarget>().get()));
    EXPECT_OK(m_Store->Commit(hwsCommitWithoutNotifying, nullptr));
    EXPECT_OK(As<IhwsAtomicCommit>()->FinalizeChanges());

    EXPECT_OK(As<IhwsStorageRelease>()->ReleaseDatabase());
    const auto restarted = OpenStore();
    EXPECT_EQ(ObjectsOf(*restarted), objects);
    EXPECT_EQ(TargetOf(*FindObject(*restarted, parentID), kEldestTag), eldest);
}

// Only what the initialiser made goes with it: the objects that it has come to refer to are somebody else's.
TEST_F(ChangeTarget, UndoingAnInitialisedAdditionLeavesTheChainThatItRefersTo) {
    constexpr int kLength = 20'000;
    const auto head = New();
    Ref<IhwsObject> last = head;
    for (int i = 1; i < kLength; ++i) {
        Ref<IhwsObject> next = New();
        EXPECT_OK(last->SetReference(SamplerReferenceTag, next.get()));
        last = next;
    }
    EXPECT_OK(last->SetReference(SamplerReferenceTag, head.get()));

    EXPECT_OK(As<IhwsChangeTarget>()->UndoAddObjectChange(head.get(), /*initialise=*/true));
    EXPECT_THAT(Objects(), SizeIs(kLength - 1));
}

// A list from elsewhere may set one attribute twice in a record; undone, the attribute has the value from before both.
TEST_F(ChangeTarget, ARecordThatSetsAnAttributeTwiceIsUndoneToTheValueBeforeIt) {
    const auto object = New();
    EXPECT_OK(object->SetI32(SamplerI32Tag, 1));
    Replicate();
    EXPECT_OK(object->SetI32(SamplerI32Tag, 2));
    MemoryOutputStream output;
    ASSERT_OK(TakeChanges()->Save(&output));

    const std::vector<uint8_t> bytes = RepeatI32Modification(output.Bytes(), SamplerI32Tag, 2, 3);
    ASSERT_FALSE(bytes.empty());

    MemoryInputStream input(bytes);
    const auto loaded = MakeRef<ChwsChangeList>();
    ASSERT_OK(loaded->Load(&input));
    ASSERT_OK(TryQuery<IhwsAtomicCommit>(m_Replica.get())->CommitChanges(loaded.get(), nullptr));
    EXPECT_EQ(I32Of(*Replicated(object)), 3);

    EXPECT_OK(loaded->RevertChanges(TryQuery<IhwsChangeTarget>(m_Replica.get()).get()));
    EXPECT_OK(m_Replica->Commit(hwsCommitWithoutNotifying, nullptr));
    EXPECT_EQ(I32Of(*Replicated(object)), 1);
    ReopenReplica();
    EXPECT_EQ(I32Of(*Replicated(object)), 1);
}

}  // namespace

// Two objects under one GUID would leave the younger one out of every lookup, here and where the list is applied,
// and an object under a class's GUID would be found by nobody. The id that a saved list gives a target that it did
// not hold is nobody's either.
TEST_F(ChangeTarget, AnObjectKeepsItsIDWhenTheNewOneIsTaken) {
    const auto kept = New();
    const auto renamed = New();
    EXPECT_OK(renamed->SetI32(SamplerI32Tag, 2));
    Replicate();
    const _GUID own = IDOf(*renamed);
    for (const _GUID& taken : {IDOf(*kept), SamplerID, ModuleID, hwsUnknownReference}) {
        EXPECT_EQ(renamed->SetGuid(HwObjectIDTag, taken), HWS_E_INVALID_REQUEST);
        EXPECT_EQ(IDOf(*renamed), own);
    }
    EXPECT_OK(renamed->SetGuid(HwObjectIDTag, own));
    EXPECT_OK(renamed->SetI32(SamplerI32Tag, 3));
    Replicate();
    EXPECT_EQ(I32Of(*Replicated(renamed)), 3);

    constexpr _GUID kFreeID{0x12345678, 0, 0, {}};
    EXPECT_OK(renamed->SetGuid(HwObjectIDTag, kFreeID));
    Commit();
    Reopen();
    EXPECT_THAT(Objects(), SizeIs(2));
    EXPECT_EQ(I32Of(*Find(kFreeID)), 3);
    EXPECT_EQ(I32Of(*Find(IDOf(*kept))), 0);
}

// Its own revert and a store's give an object back the id that it had, unless another object has taken it since.
TEST_F(ChangeTarget, ARevertGivesBackTheIDThatAnObjectHadIfItIsFree) {
    const auto object = New();
    const auto other = New();
    Commit();
    const _GUID own = IDOf(*object);
    const _GUID others = IDOf(*other);
    constexpr _GUID kFreeID{0x12345678, 0, 0, {}};
    for (const bool ownRevert : {true, false}) {
        ASSERT_OK(object->SetGuid(HwObjectIDTag, kFreeID));
        ASSERT_OK(ownRevert ? object->Revert() : m_Store->Revert());
        EXPECT_EQ(IDOf(*object), own);
        EXPECT_EQ(IDOf(*Find(own)), own);
    }

    ASSERT_OK(object->SetGuid(HwObjectIDTag, kFreeID));
    ASSERT_OK(other->SetGuid(HwObjectIDTag, own));
    EXPECT_EQ(object->Revert(), HWS_E_INVALID_REQUEST);
    EXPECT_EQ(IDOf(*object), kFreeID);
    ASSERT_OK(other->Revert());
    ASSERT_OK(object->Revert());
    EXPECT_EQ(IDOf(*object), own);
    EXPECT_EQ(IDOf(*other), others);

    ASSERT_OK(object->SetGuid(HwObjectIDTag, kFreeID));
    ASSERT_OK(other->SetGuid(HwObjectIDTag, own));
    Commit();
    Reopen();
    EXPECT_OK(Find(own)->Revert());  // The id is its own since the commit.
    EXPECT_THAT(Objects(), SizeIs(2));
}
