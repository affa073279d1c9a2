// References and reference arrays.
#include "ObjectFixture.h"

namespace {

class Reference : public ObjectFixture {
protected:
    // The owner refers to b, and lists a, b and c. All is committed.
    void SetUp() override {
        owner = New(SamplerID);
        a = New(SamplerID);
        b = New(ChassisID);
        c = New(ModuleID);
        ASSERT_OK(owner->SetReference(SamplerReferenceTag, b.get()));
        ASSERT_OK(SetTargets(owner, {a, b, c}));
        // Makes this the state that Revert returns to. Without it, a revert in a test would undo
        // the objects above as well.
        Commit();
    }

    // A removal goes through three stages, and the tests stop at each: pending after this, then
    // committed, then final after Finalize.
    void Remove(const Ref<IhwsObject>& object) { ASSERT_OK(m_Store->RemoveObject(IDOf(*object), nullptr)); }
    void Finalize() { ASSERT_OK(As<IhwsAtomicCommit>()->FinalizeChanges()); }

    Ref<IhwsObject> owner, a, b, c;
};

TEST_F(Reference, AnEmptyOneIsToldFromOneWhoseTargetHasGone) {
    Ref<IhwsObject> target;
    // Nothing was ever set on a, so this is a success without a target. A target that has gone is
    // an error, the same one before and after its removal is final.
    EXPECT_EQ(a->GetReference(SamplerReferenceTag, target.put()), S_FALSE);

    Remove(b);
    EXPECT_EQ(owner->GetReference(SamplerReferenceTag, target.put()), HWS_E_OBJECT_NOT_FOUND);
    Commit();
    Finalize();
    EXPECT_EQ(owner->GetReference(SamplerReferenceTag, target.put()), HWS_E_OBJECT_NOT_FOUND);
    EXPECT_FALSE(target);
}

TEST_F(Reference, RevertRestoresReferencesToAnObjectThatWasRemovedFirst) {
    // The target goes first, so the two writes below take out references to an object that is
    // already removed. The revert must bring back both, with b in its old place between a and c.
    Remove(b);
    ASSERT_OK(owner->SetReference(SamplerReferenceTag, nullptr));
    ASSERT_OK(owner->RemoveFromReferenceArray(SamplerReferenceArrayTag, b.get()));
    ASSERT_OK(m_Store->Revert());

    EXPECT_EQ(TargetOf(*owner), IDOf(*b));
    EXPECT_EQ(TargetsOf(*owner), IDsOf({a, b, c}));
}

TEST_F(Reference, TheOldValuesNameATargetWhoseRemovalIsNotFinal) {
    // Taken while b is still there, as the values that the change list must report later.
    const Values before = ValuesOf(owner);
    Remove(b);
    ASSERT_OK(owner->SetReference(SamplerReferenceTag, nullptr));
    ASSERT_OK(owner->RemoveFromReferenceArray(SamplerReferenceArrayTag, b.get()));

    const Values old = TakeModifications().before;
    EXPECT_EQ(old.at(SamplerReferenceTag), before.at(SamplerReferenceTag));
    EXPECT_EQ(old.at(SamplerReferenceArrayTag), before.at(SamplerReferenceArrayTag));
}

TEST_F(Reference, RevertRestoresReferencesAroundAnObjectThatAnEarlierCommitRemoved) {
    Remove(b);
    Commit();

    // The first pass runs with the removal committed, the second with it final; the outcome must
    // be the same.
    for (const bool isFinal : {false, true}) {
        if (isFinal) Finalize();
        ASSERT_OK(owner->SetReference(SamplerReferenceTag, a.get()));
        ASSERT_OK(SetTargets(owner, {owner}));
        ASSERT_OK(m_Store->Revert());

        // The revert returns to the last commit, in which b was already removed. The reference to
        // it is restored but leads nowhere, and the array shows only a and c.
        EXPECT_FALSE(Follow(owner)) << isFinal;
        EXPECT_EQ(TargetsOf(*owner), IDsOf({a, c})) << isFinal;
    }
}

TEST_F(Reference, ATargetThatWasGivenAnotherIDIsReportedByThatOne) {
    constexpr _GUID kOtherID{0x12345678, 0, 0, {}};
    ASSERT_OK(b->SetGuid(HwObjectIDTag, kOtherID));
    // Committed apart, so that the change list below holds only the owner's write. Its old value
    // must name b by the new id, though the reference was set under the former one.
    Commit();

    ASSERT_OK(owner->SetReference(SamplerReferenceTag, nullptr));
    EXPECT_EQ(TakeModifications().before.at(SamplerReferenceTag), ChwsValue(MakeReference(kOtherID)));
}

TEST_F(Reference, ATargetIsReportedByTheIDThatItHasAgainAfterItsRevert) {
    const _GUID id = IDOf(*b);
    ASSERT_OK(b->SetGuid(HwObjectIDTag, _GUID{0x12345678, 0, 0, {}}));
    // Reverts this one object, which gives b its first id back before the owner's writes are
    // recorded.
    ASSERT_OK(b->Revert());

    ASSERT_OK(owner->SetReference(SamplerReferenceTag, nullptr));
    ASSERT_OK(owner->RemoveFromReferenceArray(SamplerReferenceArrayTag, a.get()));
    const Modifications modified = TakeModifications();
    EXPECT_EQ(modified.before.at(SamplerReferenceTag), ChwsValue(MakeReference(id)));
    const _hwsReference after[] = {MakeReference(id), MakeReference(IDOf(*c))};
    EXPECT_EQ(modified.after.at(SamplerReferenceArrayTag), ChwsValue(BorrowedValue(2, after)));
}

TEST_F(Reference, ATargetWithoutAnIDStaysListedAndIsReportedAsItIs) {
    ASSERT_OK(b->SetGuid(HwObjectIDTag, GUID_NULL));
    ASSERT_OK(owner->SetReference(SamplerReferenceTag, nullptr));
    // Any change to the array will do, since the change list reports it whole. The owner is added
    // at the end, and b keeps the second place under its null id.
    ASSERT_OK(owner->AddToReferenceArray(SamplerReferenceArrayTag, owner.get()));

    const Modifications modified = TakeModifications();
    EXPECT_EQ(modified.before.at(SamplerReferenceTag), ChwsValue(MakeReference(GUID_NULL)));
    const _hwsReference after[] = {MakeReference(IDOf(*a)), MakeReference(GUID_NULL), MakeReference(IDOf(*c)),
                                   MakeReference(IDOf(*owner))};
    EXPECT_EQ(modified.after.at(SamplerReferenceArrayTag), ChwsValue(BorrowedValue(4, after)));
}

TEST_F(Reference, RemovedTargetsAreLeftOutOfAnArray) {
    Remove(b);
    Ref<IhwsObject> first;
    uint32_t count = 0;
    // Asking with no room answers the stored length, which still counts b: an upper bound for what
    // can be read.
    EXPECT_OK(owner->GetReferenceArray(SamplerReferenceArrayTag, 0, nullptr, &count));
    EXPECT_EQ(count, 3u);
    EXPECT_OK(owner->GetReferenceArray(SamplerReferenceArrayTag, 1, first.put(), &count));
    EXPECT_EQ(IDOf(*first), IDOf(*a));

    IhwsObject* two[2] = {};
    // Two entries are read, a and b, and b is left out without c moving up. So the count is 1, and
    // the success code says that something is missing.
    EXPECT_EQ(owner->GetReferenceArray(SamplerReferenceArrayTag, 2, two, &count), HWS_S_OBJECT_NOT_FOUND);
    EXPECT_EQ(count, 1u);
    // The call handed out a reference of its own, which Adopt takes over and releases.
    EXPECT_EQ(IDOf(*Ref<IhwsObject>::Adopt(two[0])), IDOf(*a));

    Ref<IhwsEnumID> ids;
    EXPECT_EQ(owner->GetReferenceArrayAsEnum(nullptr, SamplerReferenceArrayTag, ids.put()), HWS_S_OBJECT_NOT_FOUND);
    EXPECT_EQ(Drain<_GUID>(ids), IDsOf({a, c}));
}

TEST_F(Reference, TheFastReadersKeepToAClass) {
    const Ref<IhwsFastObject2> fast = TryQuery<IhwsFastObject2>(owner.get());
    // The owner lists a Sampler, a chassis and a module. DeviceID lets through the two that derive
    // from it, ChannelID none, and the id of the dictionary, in place of a class, all three.
    const std::pair<_GUID, std::vector<_GUID>> cases[] = {
        {DeviceID, IDsOf({b, c})}, {ModuleID, IDsOf({c})}, {ChannelID, {}}, {RackDictionaryID, IDsOf({a, b, c})}};

    for (const auto& [classID, expected] : cases) {
        IhwsObject* targets[3] = {};
        uint32_t count = 0;
        EXPECT_OK(fast->GetReferenceArray(SamplerReferenceArrayTag, 3, classID, targets, &count));
        std::vector<_GUID> found;
        for (uint32_t i = 0; i < count; ++i) found.push_back(IDOf(*Ref<IhwsObject>::Adopt(targets[i])));
        EXPECT_EQ(found, expected);

        Ref<IhwsEnumID> ids;
        EXPECT_OK(fast->GetReferenceArrayAsEnum(nullptr, SamplerReferenceArrayTag, classID, ids.put()));
        EXPECT_EQ(Drain<_GUID>(ids), expected);
    }
}

TEST_F(Reference, AddingAndRemovingChangeOnlyWhatTheyMust) {
    // b is listed already, and the owner, in the next line, is not. Both calls succeed, but there
    // is nothing to change and so nothing to record.
    EXPECT_OK(owner->AddToReferenceArray(SamplerReferenceArrayTag, b.get()));
    EXPECT_OK(owner->RemoveFromReferenceArray(SamplerReferenceArrayTag, owner.get()));
    EXPECT_THAT(TakeModifications().after, IsEmpty());

    ASSERT_OK(SetTargets(owner, {a, b, a}));
    // Takes out only the first of the two: {a, b, a} becomes {b, a}, and c is then added at the
    // end.
    EXPECT_OK(owner->RemoveFromReferenceArray(SamplerReferenceArrayTag, a.get()));
    // The attribute is named by its internal id here, and yet the change is reported under the
    // external one.
    EXPECT_OK(owner->AddToReferenceArray(hwsAttributeIDExternalToInternal(SamplerReferenceArrayTag), c.get()));
    EXPECT_EQ(TargetsOf(*owner), IDsOf({b, a, c}));
    // The three writes come out as a single modified attribute.
    EXPECT_THAT(TakeModifications().after, ElementsAre(testing::Key(SamplerReferenceArrayTag)));
}

TEST_F(Reference, ARefusedWriteChangesAndRecordsNothing) {
    const Ref<IhwsStorage> otherStore = CreateStore(kOtherStoreURL);
    const Ref<IhwsObject> foreign = NewObject(*otherStore);
    // The revert undoes the creation, which leaves a held object that the store no longer has.
    const Ref<IhwsObject> undone = New(SamplerID);
    ASSERT_OK(m_Store->Revert());

    // An object of another store and a class object are refused alike, even by the call that would
    // only take them out.
    for (const Ref<IhwsObject>& target : {foreign, Ref<IhwsObject>(Class(SamplerID))}) {
        EXPECT_EQ(owner->SetReference(SamplerReferenceTag, target.get()), HWS_E_INVALID_REQUEST);
        EXPECT_EQ(SetTargets(owner, {a, target}), HWS_E_INVALID_REQUEST);
        EXPECT_EQ(owner->AddToReferenceArray(SamplerReferenceArrayTag, target.get()), HWS_E_INVALID_REQUEST);
        EXPECT_EQ(owner->RemoveFromReferenceArray(SamplerReferenceArrayTag, target.get()), HWS_E_INVALID_REQUEST);
    }
    EXPECT_EQ(owner->SetReference(SamplerReferenceTag, undone.get()), HWS_E_OBJECT_NOT_FOUND);
    EXPECT_EQ(owner->SetReference(ChannelModuleTag, nullptr), HWS_E_ATTRIBUTE_NOT_FOUND);
    // The valid first entry is not written either: the list is taken whole or not at all.
    EXPECT_EQ(SetTargets(owner, {a, nullptr}), E_INVALIDARG);
    EXPECT_EQ(owner->SetReferenceArray(SamplerReferenceArrayTag, 1, nullptr), E_POINTER);
    EXPECT_EQ(owner->AddToReferenceArray(SamplerReferenceArrayTag, nullptr), E_POINTER);
    EXPECT_EQ(owner->AddToReferenceArray(SamplerI32ArrayTag, a.get()), HWS_E_TYPE_MISMATCH);

    EXPECT_EQ(TargetOf(*owner), IDOf(*b));
    EXPECT_EQ(TargetsOf(*owner), IDsOf({a, b, c}));
    EXPECT_THAT(TakeModifications().after, IsEmpty());
}

TEST_F(Reference, AnAttributeThatIsNoArrayIsAMismatch) {
    for (const uint32_t attribute : {SamplerI32Tag, SamplerReferenceTag, ChassisModulesTag}) {
        Ref<IhwsObject> target;
        Ref<IhwsEnumID> ids;
        // Starts at 1, so that the 0 expected below shows that the failing call has set it.
        uint32_t count = 1;
        EXPECT_EQ(owner->GetReferenceArray(attribute, 1, target.put(), &count), HWS_E_TYPE_MISMATCH);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(owner->GetReferenceArray(attribute, 0, nullptr, &count), HWS_E_TYPE_MISMATCH);
        EXPECT_EQ(owner->GetReferenceArrayAsEnum(nullptr, attribute, ids.put()), HWS_E_TYPE_MISMATCH);
    }
}

}  // namespace
