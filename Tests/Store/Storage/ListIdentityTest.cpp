// Who is who within a list: renames, freed ids, class objects and child records, applied elsewhere and undone.
#include <functional>

#include "Common/DatabaseGuard.h"
#include "ReplicaFixture.h"
#include "Values/ChwsValue.h"
#include "Values/ObjectValue.h"

namespace {

using testing::ElementsAre;
using testing::SizeIs;

constexpr _GUID kLow{0x00000010, 0, 0, {}};
constexpr _GUID kMiddle{0x80000000, 0, 0, {}};
constexpr _GUID kHigh{0xFFFFFF00, 0, 0, {}};

class ListIdentity : public ChangeTarget {
protected:
    // A committed sampler with that id, on both stores.
    Ref<IhwsObject> NewAt(const _GUID& id) {
        auto object = New();
        EXPECT_OK(object->SetGuid(HwObjectIDTag, id));
        return object;
    }

    Ref<IhwsChangeTarget> Target() { return As<IhwsChangeTarget>(); }

    // Undoes a committed list on the default store, and commits that.
    HRESULT Undo(IhwsChangeList& changes) {
        const HRESULT result = changes.RevertChanges(Target().get());
        if (Succeeded(result)) {
            EXPECT_OK(m_Store->Commit(hwsCommitWithoutNotifying, nullptr));
        } else {
            EXPECT_OK(m_Store->Revert());
        }
        return result;
    }

    // The list as the replica takes it, which it can later undo there.
    Ref<IhwsChangeList> ApplyLoaded(IhwsChangeList& changes) {
        auto loaded = SavedAndLoaded(changes);
        EXPECT_OK(TryQuery<IhwsAtomicCommit>(m_Replica.get())->CommitChanges(loaded.get(), nullptr));
        return loaded;
    }

    void UndoLoaded(IhwsChangeList& loaded) {
        ASSERT_OK(loaded.RevertChanges(TryQuery<IhwsChangeTarget>(m_Replica.get()).get()));
        ASSERT_OK(m_Replica->Commit(hwsCommitWithoutNotifying, nullptr));
    }

    Ref<IhwsObject> ClassObject(IhwsStorage& store, const _GUID& classID) {
        Ref<IhwsObject> object;
        EXPECT_OK(TryQuery<IhwsFastStorage>(&store)->GetObject(classID, classID, object.put()));
        return object;
    }

    // Every id names one object.
    static void ExpectDistinct(IhwsStorage& store) {
        auto ids = AllObjects(store);
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    }
};

// A reference to an object that the list renames reaches it elsewhere, whether it was written before the rename or
// after, and whichever of the three ids sorts first.
TEST_F(ListIdentity, AReferenceToARenamedObjectArrivesWhateverTheOrderOfTheIDs) {
    const struct {
        _GUID owner, target, renamed;
    } orders[] = {
        {kLow, kMiddle, kHigh}, {kLow, kHigh, kMiddle}, {kMiddle, kLow, kHigh},
        {kMiddle, kHigh, kLow}, {kHigh, kLow, kMiddle}, {kHigh, kMiddle, kLow},
    };
    for (const bool referAfter : {false, true}) {
        for (const auto& order : orders) {
            SCOPED_TRACE(testing::Message() << referAfter << " " << order.owner.Data1 << " " << order.target.Data1
                                            << " " << order.renamed.Data1);
            const auto owner = NewAt(order.owner);
            const auto target = NewAt(order.target);
            Replicate();
            if (!referAfter) {
                ASSERT_OK(owner->SetReference(SamplerReferenceTag, target.get()));
                ASSERT_OK(owner->AddToReferenceArray(SamplerReferenceArrayTag, target.get()));
            }
            ASSERT_OK(target->SetGuid(HwObjectIDTag, order.renamed));
            if (referAfter) {
                ASSERT_OK(owner->SetReference(SamplerReferenceTag, target.get()));
                ASSERT_OK(owner->AddToReferenceArray(SamplerReferenceArrayTag, target.get()));
            }
            const auto changes = TakeChanges();
            const auto loaded = ApplyLoaded(*changes);
            EXPECT_EQ(TargetOf(*Replicated(owner)), order.renamed);
            EXPECT_THAT(TargetsOf(*Replicated(owner)), ElementsAre(order.renamed));

            // Undone, on either store, the references are gone and the target has its id again.
            UndoLoaded(*loaded);
            ASSERT_OK(Undo(*changes));
            for (IhwsStorage* store : {m_Store.get(), m_Replica.get()}) {
                const auto held = FindObject(*store, order.owner);
                ASSERT_TRUE(held);
                EXPECT_EQ(TargetOf(*held), GUID_NULL);
                EXPECT_THAT(TargetsOf(*held), SizeIs(0));
                EXPECT_TRUE(FindObject(*store, order.target));
                EXPECT_FALSE(FindObject(*store, order.renamed));
            }
            EXPECT_OK(m_Store->RemoveObject(order.owner, nullptr));
            EXPECT_OK(m_Store->RemoveObject(order.target, nullptr));
            Replicate();
        }
    }
}

// Undoing goes back through the writes in the opposite order, so that each id is free again when it is given back.
TEST_F(ListIdentity, UndoingAListThatMovedIDsAroundGivesEveryObjectItsOwnAgain) {
    const struct {
        const char* name;
        std::function<void(IhwsObject& a, IhwsObject& b, IhwsObject& holder)> write;
    } cases[] = {
        {"a reference cleared after its target's rename",
         [](IhwsObject& a, IhwsObject&, IhwsObject& holder) {
             ASSERT_OK(a.SetGuid(HwObjectIDTag, kHigh));
             ASSERT_OK(holder.SetReference(SamplerReferenceTag, nullptr));
         }},
        {"an id given up and taken",
         [](IhwsObject& a, IhwsObject& b, IhwsObject&) {
             ASSERT_OK(a.SetGuid(HwObjectIDTag, kHigh));
             ASSERT_OK(b.SetGuid(HwObjectIDTag, kLow));
         }},
        {"a swap",
         [](IhwsObject& a, IhwsObject& b, IhwsObject&) {
             ASSERT_OK(a.SetGuid(HwObjectIDTag, kHigh));
             ASSERT_OK(b.SetGuid(HwObjectIDTag, kLow));
             ASSERT_OK(a.SetGuid(HwObjectIDTag, kMiddle));
         }},
    };
    ASSERT_OK(NewAt(kLow)->SetI32(SamplerI32Tag, 1));
    ASSERT_OK(NewAt(kMiddle)->SetI32(SamplerI32Tag, 2));
    const _GUID holderID = IDOf(*New());
    ASSERT_OK(Find(holderID)->SetReference(SamplerReferenceTag, Find(kLow).get()));
    Commit();
    for (const auto& [name, write] : cases) {
        SCOPED_TRACE(name);
        write(*Find(kLow), *Find(kMiddle), *Find(holderID));
        const auto changes = TakeChanges();
        ASSERT_OK(Undo(*changes));
        Reopen();
        EXPECT_EQ(I32Of(*Find(kLow)), 1);
        EXPECT_EQ(I32Of(*Find(kMiddle)), 2);
        EXPECT_EQ(TargetOf(*Find(holderID)), kLow);
        EXPECT_FALSE(Find(kHigh));
    }
}

// The list being merged into knows the object by the id it had; the other list may hold another wrapper of it.
TEST_F(ListIdentity, AMergedRenameThroughAnotherWrapperArrives) {
    for (const _GUID& renamed : {kLow, kHigh}) {
        SCOPED_TRACE(renamed.Data1);
        const auto object = NewAt(kMiddle);
        Replicate();
        ASSERT_OK(object->SetI32(SamplerI32Tag, 2));
        const auto first = TakeChanges();
        const auto other = Find(kMiddle);
        ASSERT_NE(other.get(), object.get());
        ASSERT_OK(other->SetGuid(HwObjectIDTag, renamed));
        ASSERT_OK(other->SetString(SamplerStringTag, u"after"));
        ASSERT_OK(first->MergeChanges(TakeChanges().get()));

        ASSERT_OK(Apply(*first));
        const auto copy = FindObject(*m_Replica, renamed);
        ASSERT_TRUE(copy);
        EXPECT_EQ(I32Of(*copy), 2);
        EXPECT_EQ(StringOf(*copy), u"after");
        EXPECT_FALSE(FindObject(*m_Replica, kMiddle));
        EXPECT_OK(m_Store->RemoveObject(renamed, nullptr));
        Replicate();
    }
}

// Two objects that swap ids meet under one id on the way, wherever the list is applied: another store refuses the
// list whole, and the undo here gives both their own ids back.
TEST_F(ListIdentity, ASwapIsRefusedElsewhereWholeAndUndoneHere) {
    const auto a = NewAt(kLow);
    const auto b = NewAt(kMiddle);
    Replicate();
    ASSERT_OK(a->SetGuid(HwObjectIDTag, kHigh));
    ASSERT_OK(b->SetGuid(HwObjectIDTag, kLow));
    ASSERT_OK(a->SetGuid(HwObjectIDTag, kMiddle));
    ASSERT_OK(a->SetI32(SamplerI32Tag, 9));
    const auto changes = TakeChanges();
    const auto before = ObjectsOf(*m_Replica);
    EXPECT_EQ(Apply(*changes), HWS_E_INVALID_REQUEST);
    ReopenReplica();
    EXPECT_EQ(ObjectsOf(*m_Replica), before);
    EXPECT_EQ(I32Of(*FindObject(*m_Replica, kLow)), 0);

    ASSERT_OK(Undo(*changes));
    EXPECT_EQ(Objects(), before);
    EXPECT_EQ(IDOf(*a), kLow);
    EXPECT_EQ(I32Of(*a), 0);
}

// A string written as none is the empty string, in the store and in the list that another store applies.
TEST_F(ListIdentity, AStringWrittenAsNoneArrivesEmpty) {
    const auto object = New();
    ASSERT_OK(object->SetString(SamplerStringTag, u"was"));
    Replicate();
    ASSERT_OK(object->SetString(SamplerStringTag, nullptr));
    const auto changes = TakeChanges();
    ASSERT_OK(Apply(*changes));
    EXPECT_EQ(StringOf(*object), u"");
    EXPECT_EQ(StringOf(*Replicated(object)), u"");
    ASSERT_OK(Undo(*changes));
    EXPECT_EQ(StringOf(*object), u"was");
}

// The id of an object that the list removes is free for another object of the same list, here and elsewhere.
TEST_F(ListIdentity, AnIDThatTheListFreesCanBeTakenByAnotherObjectElsewhere) {
    for (const _GUID& removedID : {kLow, kHigh}) {
        SCOPED_TRACE(removedID.Data1);
        const auto removed = NewAt(removedID);
        const auto taker = NewAt(kMiddle);
        Replicate();
        ASSERT_OK(m_Store->RemoveObject(removedID, nullptr));
        ASSERT_OK(taker->SetGuid(HwObjectIDTag, removedID));
        ASSERT_OK(taker->SetI32(SamplerI32Tag, 5));
        const auto changes = TakeChanges();
        const auto loaded = ApplyLoaded(*changes);
        EXPECT_EQ(ObjectsOf(*m_Replica), Objects());
        EXPECT_EQ(I32Of(*FindObject(*m_Replica, removedID)), 5);

        UndoLoaded(*loaded);
        ASSERT_OK(Undo(*changes));
        EXPECT_EQ(ObjectsOf(*m_Replica), Objects());
        EXPECT_EQ(IDOf(*taker), kMiddle);
        EXPECT_EQ(IDOf(*Find(removedID)), removedID);
        EXPECT_EQ(I32Of(*Find(removedID)), 0);
        EXPECT_OK(m_Store->RemoveObject(removedID, nullptr));
        EXPECT_OK(m_Store->RemoveObject(kMiddle, nullptr));
        Replicate();
    }
}

// A removal names the object by its key, like its modification: a list that renames an object and then removes it
// arrives elsewhere, whoever holds the ids in between, and is undone on both stores.
TEST_F(ListIdentity, AnObjectRenamedAndThenRemovedArrivesRemoved) {
    const struct {
        const char* name;
        std::function<void(IhwsObject& x, IhwsObject& y)> edit;
    } cases[] = {
        {"renamed, then removed",
         [&](IhwsObject& x, IhwsObject&) {
             ASSERT_OK(x.SetGuid(HwObjectIDTag, kHigh));
             ASSERT_OK(m_Store->RemoveObject(kHigh, nullptr));
         }},
        {"given a removed object's id, then removed",
         [&](IhwsObject& x, IhwsObject&) {
             ASSERT_OK(m_Store->RemoveObject(kMiddle, nullptr));
             ASSERT_OK(x.SetGuid(HwObjectIDTag, kMiddle));
             ASSERT_OK(m_Store->RemoveObject(kMiddle, nullptr));
         }},
        {"renamed, its id taken, then removed",
         [&](IhwsObject& x, IhwsObject& y) {
             ASSERT_OK(x.SetGuid(HwObjectIDTag, kHigh));
             ASSERT_OK(y.SetGuid(HwObjectIDTag, kLow));
             ASSERT_OK(m_Store->RemoveObject(kHigh, nullptr));
         }},
    };
    for (const auto& [name, edit] : cases) {
        SCOPED_TRACE(name);
        NewAt(kLow)->SetI32(SamplerI32Tag, 1);
        NewAt(kMiddle)->SetI32(SamplerI32Tag, 2);
        Replicate();
        const auto before = Objects();
        edit(*Find(kLow), *Find(kMiddle));
        const auto changes = TakeChanges();
        const auto loaded = ApplyLoaded(*changes);
        EXPECT_EQ(ObjectsOf(*m_Replica), Objects());

        UndoLoaded(*loaded);
        ASSERT_OK(Undo(*changes));
        for (IhwsStorage* store : {m_Store.get(), m_Replica.get()}) {
            EXPECT_EQ(ObjectsOf(*store), before);
            EXPECT_EQ(I32Of(*FindObject(*store, kLow)), 1);
            EXPECT_EQ(I32Of(*FindObject(*store, kMiddle)), 2);
        }
        EXPECT_OK(m_Store->RemoveObject(kLow, nullptr));
        EXPECT_OK(m_Store->RemoveObject(kMiddle, nullptr));
        Replicate();
    }
}

// The class of an object is read, never written: by a setter, by a value or by a list.
TEST_F(ListIdentity, NoWayRewritesTheClassOfAnObject) {
    const auto object = New();
    Commit();
    const std::function<HRESULT(const _GUID&)> writes[] = {
        [&](const _GUID& id) { return object->SetGuid(HwClassIDTag, id); },
        [&](const _GUID& id) {
            const ChwsValue value(id);
            return hwsSetObjectValue(object.get(), HwClassIDTag, &value);
        },
    };
    for (const auto& write : writes) {
        for (const _GUID& classID : {ModuleID, GUID_NULL, kLow}) {
            EXPECT_EQ(write(classID), HWS_E_INVALID_REQUEST);
        }
    }
    Commit();
    for (const _GUID& classID : {ModuleID, GUID_NULL}) {
        const auto list = MakeRef<ChwsChangeList>();
        Modify(*list, object, HwClassIDTag, ChwsValue(classID));
        EXPECT_EQ(As<IhwsAtomicCommit>()->CommitChanges(SavedAndLoaded(*list).get(), nullptr), HWS_E_INVALID_REQUEST);
    }
    Reopen();
    _GUID classID{};
    ASSERT_OK(Find(IDOf(*object))->GetGuid(HwClassIDTag, &classID));
    EXPECT_EQ(classID, SamplerID);
}

// A class object stays where its class finds it, and its class-level values with it.
TEST_F(ListIdentity, AClassObjectKeepsItsID) {
    const auto holder = New();
    auto type = ClassObject(*m_Store, SamplerID);
    ASSERT_TRUE(type);
    EXPECT_EQ(type->SetGuid(HwObjectIDTag, kLow), HWS_E_INVALID_REQUEST);
    EXPECT_EQ(type->SetGuid(HwObjectIDTag, GUID_NULL), HWS_E_INVALID_REQUEST);

    // Nor can a list's child record reach it through a reference.
    ASSERT_OK(holder->SetReference(SamplerReferenceTag, type.get()));
    Commit();
    const auto list = MakeRef<ChwsChangeList>();
    const auto renamed = MakeRef<StubObject>(kLow);
    const _hwsChildPathEntry step{SamplerReferenceTag, hwsSingleReference};
    ASSERT_OK(list->AppendAddChildObject(holder.get(), renamed.get(), 1, &step));
    EXPECT_EQ(As<IhwsAtomicCommit>()->CommitChanges(list.get(), nullptr), HWS_E_INVALID_REQUEST);
    type.reset();
    Reopen();
    EXPECT_EQ(IDOf(*ClassObject(*m_Store, SamplerID)), SamplerID);
    EXPECT_FALSE(Find(kLow));
}

// A child record names what an addition of its list made. One that reaches an object from before would rename it
// beyond the reach of any undo.
TEST_F(ListIdentity, AChildRecordCannotRenameAnObjectThatWasThereBefore) {
    const auto parent = New(kParentID);
    Commit();
    const _GUID eldest = TargetOf(*parent, kEldestTag);
    const auto list = MakeRef<ChwsChangeList>();
    const auto renamed = MakeRef<StubObject>(kLow);
    const _hwsChildPathEntry step{kEldestTag, hwsSingleReference};
    ASSERT_OK(list->AppendAddChildObject(parent.get(), renamed.get(), 1, &step));
    Modify(*list, parent, kBuildTag, ChwsValue(77));

    EXPECT_EQ(As<IhwsAtomicCommit>()->CommitChanges(list.get(), nullptr), HWS_E_INVALID_REQUEST);
    Reopen();
    EXPECT_TRUE(Find(eldest));
    EXPECT_FALSE(Find(kLow));
}

// A class-level value is filed under the class object, which the other store has too.
TEST_F(ListIdentity, AClassLevelWriteArrivesElsewhere) {
    New();
    Replicate();
    ASSERT_OK(ClassObject(*m_Store, SamplerID)->SetI32(SamplerRevisionTag, 12));
    const auto changes = TakeChanges();
    ASSERT_OK(Apply(*changes));
    ReopenReplica();
    EXPECT_EQ(I32Of(*ClassObject(*m_Replica, SamplerID), SamplerRevisionTag), 12);
    EXPECT_EQ(I32Of(*NewObject(*m_Replica), SamplerRevisionTag), 12);
}

// A removal and a rename can be undone only while their ids are free: the undo says so, and changes nothing.
TEST_F(ListIdentity, AnUndoThatWouldGiveTwoObjectsOneIDIsRefused) {
    const auto removed = NewAt(kLow);
    const auto renamed = NewAt(kMiddle);
    const auto taker = NewAt(kHigh);
    Commit();
    ASSERT_OK(m_Store->RemoveObject(kLow, nullptr));
    const auto removal = TakeChanges();
    ASSERT_OK(renamed->SetGuid(HwObjectIDTag, {0x90000000, 0, 0, {}}));
    const auto rename = TakeChanges();
    ASSERT_OK(taker->SetGuid(HwObjectIDTag, kLow));
    Commit();
    ASSERT_OK(NewAt(kMiddle)->SetI32(SamplerI32Tag, 4));
    Commit();

    EXPECT_EQ(Undo(*removal), HWS_E_INVALID_REQUEST);
    EXPECT_EQ(Undo(*rename), HWS_E_INVALID_REQUEST);
    EXPECT_EQ(IDOf(*renamed), (_GUID{0x90000000, 0, 0, {}}));
    Reopen();
    ExpectDistinct(*m_Store);
    EXPECT_THAT(Objects(), SizeIs(3));
    EXPECT_EQ(I32Of(*Find(kMiddle)), 4);
}

}  // namespace
