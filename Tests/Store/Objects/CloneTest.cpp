// Copying an object and what it refers to.
#include <pthread.h>

#include <functional>

#include "ObjectFixture.h"

namespace {

// Runs the work on a thread with a stack of 256 KiB and waits for it to end, so the work may refer
// to the caller's locals.
void RunOnSmallStack(std::function<void()> work) {
    constexpr size_t kStackSize = 256 * 1024;
    pthread_attr_t attributes;
    pthread_t thread;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, kStackSize), 0);
    // A lambda without captures converts to the plain function pointer that pthread_create wants;
    // the work itself travels through the void pointer.
    const auto run = [](void* function) -> void* {
        (*static_cast<std::function<void()>*>(function))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
    // The thread uses the parameter of this function, which must not go out of scope before the
    // thread has ended.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

class Clone : public ObjectFixture {
protected:
    static Ref<IhwsObject> CloneOf(const Ref<IhwsObject>& source, bool deep, bool deepArrays) {
        Ref<IhwsObject> clone;
        EXPECT_OK(TryQuery<IhwsObject3>(source.get())->Clone3(deep, deepArrays, clone.put()));
        return clone;
    }

    // Counts the objects in the store itself, so copies that no wrapper refers to are included.
    size_t ObjectCount() { return AllObjects(*m_Store).size(); }

    // A sampler that is told from the others by its number.
    Ref<IhwsObject> Numbered(int32_t number, const Ref<IhwsObject>& target = nullptr) {
        Ref<IhwsObject> object = New(SamplerID);
        EXPECT_OK(object->SetI32(SamplerI32Tag, number));
        EXPECT_OK(object->SetReference(SamplerReferenceTag, target.get()));
        return object;
    }
};

TEST_F(Clone, ItHasTheSameValuesAndAnIdentityOfItsOwn) {
    Ref<IhwsObject> source = New(SamplerID);
    Values values = SampleValues(1);
    // A shallow clone drops its single reference, so with a target here the comparison at the end
    // could not hold.
    values[SamplerReferenceTag] = ChwsValue(MakeReference(GUID_NULL));
    Assign(source, values);

    Ref<IhwsObject> clone;
    ASSERT_OK(source->Clone(0, clone.put()));
    const _GUID id = IDOf(*clone);
    EXPECT_NE(id, IDOf(*source));
    EXPECT_EQ(Read(clone, HwClassIDTag), ChwsValue(SamplerID));
    // Changed after the copy was made: if the two shared any value, the clone would show the new
    // one.
    Assign(source, SampleValues(2));
    Commit();

    source.reset();
    clone.reset();
    Reopen();
    EXPECT_EQ(ValuesOf(Find(id)), values);
}

TEST_F(Clone, TheTwoFlagsSayWhichTargetsAreCopied) {
    const Ref<IhwsObject> listed = Numbered(2);
    const Ref<IhwsObject> source = Numbered(0, Numbered(1));
    ASSERT_OK(SetTargets(source, {listed}));

    for (const bool deep : {false, true}) {
        for (const bool deepArrays : {false, true}) {
            SCOPED_TRACE(testing::Message() << deep << deepArrays);
            const size_t before = ObjectCount();
            const Ref<IhwsObject> clone = CloneOf(source, deep, deepArrays);
            // One object for the shallow copy, two when the single reference is followed, three
            // when the array is followed too. The flag for arrays alone copies no target.
            EXPECT_EQ(ObjectCount() - before, 1u + deep + (deep && deepArrays));

            ASSERT_EQ(bool(Follow(clone)), deep);
            if (deep) {
                EXPECT_NE(TargetOf(*clone), TargetOf(*source));
                EXPECT_EQ(I32Of(*Follow(clone)), 1);
            }

            const std::vector<_GUID> targets = TargetsOf(*clone);
            // With neither flag, or with deep alone, the array keeps the original target. With
            // both it holds a copy, and with the array flag alone it ends up empty.
            ASSERT_EQ(targets.size(), deep || !deepArrays ? 1u : 0u);
            for (const _GUID& target : targets) {
                EXPECT_EQ(target != IDOf(*listed), deepArrays);
                EXPECT_EQ(I32Of(*Find(target)), 2);
            }
        }
    }
}

TEST_F(Clone, CyclesAndSharedTargetsKeepTheirShape) {
    const Ref<IhwsObject> source = Numbered(0);
    const Ref<IhwsObject> partner = Numbered(1, source);
    ASSERT_OK(source->SetReference(SamplerReferenceTag, partner.get()));
    // The source is reached from its partner and from its own array, and the partner three times
    // in all.
    ASSERT_OK(SetTargets(source, {partner, source, partner}));

    const Ref<IhwsObject> clone = CloneOf(source, true, true);
    const Ref<IhwsObject> clonedPartner = Follow(clone);
    // Two originals and one copy of each: a target met again must lead to the copy already made,
    // or the cycle would never end.
    EXPECT_EQ(ObjectCount(), 4u);
    EXPECT_NE(IDOf(*clonedPartner), IDOf(*partner));
    EXPECT_EQ(TargetOf(*clonedPartner), IDOf(*clone));
    EXPECT_EQ(TargetsOf(*clone), IDsOf({clonedPartner, clone, clonedPartner}));
}

TEST_F(Clone, AVeryLongChainNeedsNoStack) {
    constexpr int32_t kLength = 20000;
    Ref<IhwsObject> head;
    // Built from the tail, so the head has number 20000 and each step along the chain lowers it by
    // one, down to 1.
    for (int32_t number = 1; number <= kLength; ++number) head = Numbered(number, head);

    // A task on the controller has a small stack.
    Ref<IhwsObject> clone;
    // A copy that recursed once per link would have 262144 / 20000, or about 13 bytes of stack,
    // for each call.
    RunOnSmallStack([&] { clone = CloneOf(head, true, false); });

    int32_t expected = kLength;
    for (; clone; clone = Follow(clone)) ASSERT_EQ(I32Of(*clone), expected--);
    EXPECT_EQ(expected, 0);
    EXPECT_EQ(ObjectCount(), 2u * kLength);
}

TEST_F(Clone, RevertRemovesEveryCopyAndNoOriginal) {
    const Ref<IhwsObject> source = Numbered(0, Numbered(1, Numbered(2)));
    ASSERT_OK(SetTargets(source, {Numbered(3)}));
    Commit();

    for (const bool deepArrays : {false, true}) {
        const Ref<IhwsObject> clone = CloneOf(source, true, deepArrays);
        // The copy now points at an original, and undoing this write along with the copies must
        // not take the original away.
        ASSERT_OK(clone->SetReference(SamplerReferenceTag, source.get()));
        ASSERT_OK(m_Store->Revert());
        EXPECT_EQ(ObjectCount(), 4u);
    }
}

TEST_F(Clone, UndoingItsChangeListRemovesEveryCopyToo) {
    const Ref<IhwsObject> source = Numbered(0, Numbered(1, Numbered(2)));
    Commit();

    Ref<IhwsChangeList> changes;
    // The returned wrapper is dropped at once, but the copies stay in the store and are committed
    // with the rest.
    CloneOf(source, true, true);
    ASSERT_OK(As<IhwsAtomicCommit>()->CommitChanges(nullptr, changes.put()));
    // The copies are already committed here, so it is the change list and not the store's revert
    // that has to undo them.
    ASSERT_OK(changes->RevertChanges(As<IhwsChangeTarget>().get()));
    EXPECT_EQ(ObjectCount(), 3u);
}

TEST_F(Clone, AnObjectWhoseArrayHasLostATargetIsNotCopiedAndLeavesNothingBehind) {
    const Ref<IhwsObject> lost = Numbered(9);
    const Ref<IhwsObject> broken = Numbered(1, Numbered(2));
    const Ref<IhwsObject> source = Numbered(0, broken);
    ASSERT_OK(SetTargets(broken, {Numbered(3), lost}));
    ASSERT_OK(SetTargets(source, {broken, Numbered(4)}));
    Commit();
    ASSERT_OK(m_Store->RemoveObject(IDOf(*lost), nullptr));
    const size_t before = ObjectCount();

    Ref<IhwsObject> clone;
    // The clone fails as a whole. Copies of its intact targets, numbers 2 and 3, must not be left
    // in the store.
    EXPECT_EQ(TryQuery<IhwsObject3>(broken.get())->Clone3(1, 1, clone.put()), E_FAIL);
    EXPECT_FALSE(clone);
    EXPECT_EQ(ObjectCount(), before);

    // Here the object that cannot be copied is only a target. The clone succeeds without it: the
    // single reference becomes null, and the array shrinks to the copy of number 4.
    clone = CloneOf(source, true, true);
    EXPECT_FALSE(Follow(clone));
    ASSERT_EQ(TargetsOf(*clone).size(), 1u);
    EXPECT_EQ(I32Of(*Find(TargetsOf(*clone).front())), 4);
    // The two new objects are the copy of the source and the copy of number 4.
    EXPECT_EQ(ObjectCount(), before + 2);
}

TEST_F(Clone, ATargetWhoseRemovalIsPendingStaysRemoved) {
    const Ref<IhwsObject> removed = Numbered(1);
    const Ref<IhwsObject> source = Numbered(0, removed);
    Commit();
    ASSERT_OK(m_Store->RemoveObject(IDOf(*removed), nullptr));
    const size_t before = ObjectCount();

    for (const bool deepArrays : {false, true}) {
        const Ref<IhwsObject> clone = CloneOf(source, true, deepArrays);
        Ref<IhwsObject> target;
        // The source still names the removed object and so reports it as not found, while the
        // clone was given a null reference and answers S_FALSE.
        EXPECT_EQ(source->GetReference(SamplerReferenceTag, target.put()), HWS_E_OBJECT_NOT_FOUND);
        EXPECT_EQ(clone->GetReference(SamplerReferenceTag, target.put()), S_FALSE);
    }
    Commit();
    // Each of the two passes added one clone, and neither brought the removed target back.
    EXPECT_EQ(ObjectCount(), before + 2);
}

}  // namespace
