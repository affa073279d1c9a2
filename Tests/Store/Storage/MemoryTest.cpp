/*
 * Makes store operations run out of memory at one allocation after another and checks that a
 * failed one leaves the store as it was. RefuseEachAllocation drives this: it repeats an
 * operation, moves the refused allocation further along each time and runs the test's check after
 * each failure. The loop normally ends with a try that succeeds, so the lines after it check the
 * finished effect, which must have happened once. The last test refuses nothing and compares block
 * counts instead.
 */
#include <functional>

#include "Changes/ChangeList.h"
#include "Common/DatabaseGuard.h"
#include "Common/ScopeExit.h"
#include "FamilyFixture.h"
#include "Kit/Environment.h"
#include "Support/Allocations.h"
#include "Values/ChwsValue.h"
#include "Values/ObjectValue.h"

namespace {

class StoreMemory : public FamilyFixture {
protected:
    // Refuses each allocation of `operation` in turn, and calls `check` whenever that has made it fail.
    void RefuseEachAllocation(const std::function<HRESULT()>& operation, const std::function<void()>& check) {
        int failures = 0;
        // If an operation allocates five times and survives no refusal, tries 1 to 5 fail and try
        // 6 succeeds unstruck. A failed expectation also ends the loop, so a broken check is
        // reported for one allocation only.
        for (int allocation = 1; !HasFailure(); allocation += m_Stride) {
            SCOPED_TRACE(allocation);
            g_Allocations.Refuse(allocation);
            // Stays in place when the operation throws, so an exception counts as a failure below.
            HRESULT result = E_OUTOFMEMORY;
            try {
                result = operation();
            } catch (const std::exception&) {
                // It is as good an answer as the code. A lock that cannot be made throws an error of the system.
            }
            // Refusing must end before the expectations and `check`, which need memory of their
            // own.
            const bool hasStruck = g_Allocations.StopRefusing();
            EXPECT_FALSE(g_DBGuard.isLockedByCurrentThread());
            // With m_IsRepeatable set, a success that was struck goes on to `check` as well, and
            // only an unstruck success ends the loop.
            if (Succeeded(result) && (!hasStruck || !m_IsRepeatable)) break;

            // A failure without a refusal has some other cause, and trying further allocations
            // would never end it.
            ASSERT_TRUE(hasStruck) << std::hex << result;
            ++failures;
            check();
        }
        // Without this, an operation that never met a refusal would pass with `check` never
        // called.
        EXPECT_GT(failures, 0);
    }

    // Nothing has changed, and the next change is recorded.
    void ExpectUntouched(const std::vector<_GUID>& objects) {
        // `objects` must not be empty, because its first entry serves as the probe below.
        EXPECT_EQ(Objects(), objects);
        EXPECT_EQ(TakeChanges()->IsDirty(), S_FALSE);
        const auto probe = Find(objects.front());
        // Writes the object's own id back, which is recorded as a change but leaves the id as it
        // was. TakeChanges then has to clear it, since the next call expects a clean store again.
        EXPECT_OK(probe->SetGuid(HwObjectIDTag, IDOf(*probe)));
        EXPECT_OK(TakeChanges()->IsDirty());
    }

    // The step between refused allocations. With 11, the tries refuse allocations 1, 12, 23 and so
    // on.
    int m_Stride = 1;
    bool m_IsRepeatable = false;  // Whether to go on after a refusal that the operation has survived.
};

TEST_F(StoreMemory, ACreationOrCloneThatRunsOutLeavesNothing) {
    CommitSampler();
    std::vector<_GUID> objects = Objects();
    Ref<IhwsObject> parent;
    RefuseEachAllocation([&] { return m_Store->CreateInstance(kParentID, true, parent.put()); },
                         [&] { ExpectUntouched(objects); });
    Commit();

    // The created family is now part of what a failed clone must leave alone.
    objects = Objects();
    const auto source = TryQuery<IhwsObject3>(parent.get());
    Ref<IhwsObject> clone;
    RefuseEachAllocation([&] { return source->Clone3(true, true, clone.put()); }, [&] { ExpectUntouched(objects); });
    // The sampler, the created family and its clone. Anything left by a failed try would raise the
    // count.
    EXPECT_EQ(Objects().size(), 1 + 2 * kFamilySize);
}

// A store whose kit ids run short renumbers them at the commits in between, so that each try meets other ids.
TEST_F(StoreMemory, ACloneThatRunsOutInAStoreThatRenumbersLeavesNothing) {
    CNeoEnvironment::FEnvironment.idLimit = 64;
    // The limit is static, so it has to be restored on every way out, including the early return
    // of ASSERT_OK.
    const ScopeExit restore([] { CNeoEnvironment::FEnvironment.idLimit = INT32_MAX; });
    CommitSampler();
    Ref<IhwsObject> parent;
    ASSERT_OK(m_Store->CreateInstance(kParentID, true, parent.put()));
    Commit();
    const std::vector<_GUID> objects = Objects();
    const auto source = TryQuery<IhwsObject3>(parent.get());
    Ref<IhwsObject> clone;
    RefuseEachAllocation([&] { return source->Clone3(true, true, clone.put()); }, [&] { ExpectUntouched(objects); });
    EXPECT_EQ(Objects().size(), 1 + 2 * kFamilySize);
}

TEST_F(StoreMemory, AWriteThatCannotBeRecordedIsTakenBack) {
    const auto object = Find(CommitSampler(1));
    const auto target = Find(CommitSampler());
    Ref<IhwsBlob> blob;
    ASSERT_OK(object->GetBlob(SamplerBlobTag, blob.put()));
    const uint8_t bytes[] = {1, 2, 3};
    const double numbers[] = {1.5, 2.5};
    const char16_t* const texts[] = {u"one", u"two"};
    // The writes build on each other, as each one finally succeeds. Setting the null reference
    // changes something only because the entry before it has set a target.
    const std::pair<uint32_t, std::function<HRESULT()>> writes[] = {
        {SamplerI32Tag, [&] { return object->SetI32(SamplerI32Tag, 2); }},
        {SamplerStringTag, [&] { return object->SetString(SamplerStringTag, texts[0]); }},
        {SamplerBlobTag, [&] { return blob->SetBytes(3, bytes); }},
        {SamplerF64ArrayTag, [&] { return object->SetF64Array(SamplerF64ArrayTag, 2, numbers); }},
        {SamplerStringArrayTag, [&] { return object->SetStringArray(SamplerStringArrayTag, 2, texts); }},
        {SamplerReferenceTag, [&] { return object->SetReference(SamplerReferenceTag, target.get()); }},
        {SamplerReferenceTag, [&] { return object->SetReference(SamplerReferenceTag, nullptr); }},
        {SamplerReferenceArrayTag, [&] { return object->AddToReferenceArray(SamplerReferenceArrayTag, target.get()); }},
    };
    for (const auto& [attribute, write] : writes) {
        SCOPED_TRACE(attribute);
        // The init capture is needed because C++17 lambdas cannot capture a structured binding by
        // name.
        const auto read = [&, attribute = attribute] {
            ChwsValue value;
            EXPECT_TRUE(Succeeded(hwsGetObjectValue(object.get(), attribute, &value)));
            return value;
        };
        const ChwsValue before = read();
        RefuseEachAllocation(write, [&] {
            EXPECT_EQ(TakeChanges()->IsDirty(), S_FALSE);
            EXPECT_TRUE(read() == before);
        });
        // Taking the change here also leaves a clean change list for the next write.
        EXPECT_OK(TakeChanges()->IsDirty());
        EXPECT_FALSE(read() == before);
    }
}

TEST_F(StoreMemory, AReferenceWhoseTargetHasGoneForGoodKeepsItWhenAWriteIsTakenBack) {
    const auto object = Find(CommitSampler(1));
    const auto target = Find(CommitSampler(2));
    const _GUID gone = CommitSampler(3);
    ASSERT_OK(object->SetReference(SamplerReferenceTag, Find(gone).get()));
    Commit();
    ASSERT_OK(m_Store->RemoveObject(gone, nullptr));
    Commit();
    // The removal is committed and finalized while the object still refers to the removed one, so
    // the reference has no target left to find.
    ASSERT_OK(As<IhwsAtomicCommit>()->FinalizeChanges());

    Ref<IhwsObject> found;
    ASSERT_EQ(object->GetReference(SamplerReferenceTag, found.put()), HWS_E_OBJECT_NOT_FOUND);
    RefuseEachAllocation([&] { return object->SetReference(SamplerReferenceTag, target.get()); },
                         [&] {
                             EXPECT_EQ(TakeChanges()->IsDirty(), S_FALSE);
                             // The new target would be found, so this answer shows that the old
                             // reference is back.
                             EXPECT_EQ(object->GetReference(SamplerReferenceTag, found.put()), HWS_E_OBJECT_NOT_FOUND);
                         });
    EXPECT_EQ(TargetOf(*object), IDOf(*target));
}

TEST_F(StoreMemory, AnApplicationThatRunsOutChangesNothing) {
    const auto modified = Find(CommitSampler(1));
    const auto removed = Find(CommitSampler());
    const auto list = MakeRef<ChwsChangeList>();
    const auto nested = MakeRef<ChwsChangeList>();
    const ChwsValue two(2);
    EXPECT_OK(list->AppendAddObject(New(kParentID).get(), /*initialise=*/true));
    EXPECT_OK(list->AppendRemoveObject(removed.get()));
    EXPECT_OK(nested->AppendModifyObject(modified.get(), SamplerI32Tag, nullptr, &two, false));
    EXPECT_OK(list->AppendChanges(nested.get()));
    // Takes the new parent out of the store again, so that it can come back only through the list.
    EXPECT_OK(m_Store->Revert());

    const auto objects = Objects();
    RefuseEachAllocation([&] { return As<IhwsAtomicCommit>()->CommitChanges(list.get(), nullptr); },
                         [&] {
                             ExpectUntouched(objects);
                             EXPECT_EQ(I32Of(*modified), 1);
                         });
    EXPECT_EQ(I32Of(*modified), 2);
    // Of the two samplers one is removed, and the list adds a whole family: 2 - 1 + kFamilySize.
    EXPECT_EQ(Objects().size(), 1 + kFamilySize);
}

TEST_F(StoreMemory, ARemovalOrCommitThatRunsOutCanBeRepeated) {
    const _GUID id = CommitSampler();
    RefuseEachAllocation([&] { return m_Store->RemoveObject(id, nullptr); }, [&] { ExpectUntouched({id}); });
    // A failed commit must keep the removal pending, so the object stays hidden between the tries.
    RefuseEachAllocation([&] { return m_Store->Commit(0, nullptr); }, [&] { EXPECT_FALSE(Find(id)); });
    // Reading the file anew shows that the removal was really written.
    Reopen();
    EXPECT_FALSE(Find(id));
}

TEST_F(StoreMemory, AnOpenThatRunsOutLeavesTheStoreFree) {
    const _GUID id = CommitSampler();
    Reopen();
    m_Store.reset();
    // The bytes are read with the store closed, after a full open and close.
    const std::string bytes = FileBytes();
    // An open may succeed in spite of a refusal, which does not yet mean that the later
    // allocations have been tried.
    m_IsRepeatable = true;
    m_Stride = 11;  // An open allocates thousands of times, mostly in the same few loops.
    // The check closes whatever a struck open has produced, so each try starts from a closed
    // store. The last, unstruck one stays open for the lines below.
    RefuseEachAllocation([&] { return hwsinOpenStorage(kDefaultStoreURL, 0, m_Store.put()); },
                         [&] { m_Store.reset(); });
    EXPECT_TRUE(Find(id));
    EXPECT_EQ(FileBytes(), bytes);
}

TEST_F(StoreMemory, AStoreThatIsReleasedLeavesNothingAllocated) {
    const auto blocksAfterALife = [&] {
        Reopen();
        EXPECT_OK(m_Store->RemoveObject(CommitSampler(), nullptr));
        AllClasses(*m_Store);
        Commit();
        // This object is never committed, so the release has to free pending changes too.
        New(kParentID);
        m_Store.reset();
        return g_Allocations.blocks;
    };
    // The first life may allocate things that are kept for the whole process. Only the later two
    // are compared, so those do not count as a leak.
    blocksAfterALife();
    const int blocks = blocksAfterALife();
    EXPECT_EQ(blocksAfterALife(), blocks);
}

}  // namespace
