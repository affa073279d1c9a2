/*
 * Drives commits, reverts, finalisation and compaction through the fixture's m_Store, and judges
 * each by what can be found afterwards in memory, in the bytes of the file or after Reopen(). What
 * matters throughout is whether a change is pending, committed to the file or, for a removal, made
 * final by FinalizeChanges(). Tests with a failing disk keep the FileFaultInjector in an inner
 * scope, since the disk must work again for the restart. Tests that race a compaction recognise it
 * by a write to a ".rewrite" path, and start the second task from inside that write.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "FamilyFixture.h"
#include "Support/FileFaultInjector.h"
#include "Support/ScopedFileObserver.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

using Transaction = FamilyFixture;

TEST_F(Transaction, OnlyWhatIsCommittedSurvivesARestart) {
    const _GUID id = CommitSampler(42);
    // This 43 and the new object both stay pending, so the restart must drop them and bring back
    // the 42.
    EXPECT_OK(Find(id)->SetI32(SamplerI32Tag, 43));
    New();

    Reopen();
    ASSERT_THAT(AllObjects(*m_Store), ElementsAre(id));
    EXPECT_EQ(I32Of(*Find(id)), 42);
}

TEST_F(Transaction, AnInitialiserMakesChildrenOnlyWhenAskedAndARefusalLeavesNothing) {
    const auto parent = New(kParentID);
    EXPECT_EQ(I32Of(*Find(TargetOf(*parent, kEldestTag)), kAgeTag), kEldestAge);
    EXPECT_THAT(TargetsOf(*parent, kOthersTag), SizeIs(2));
    EXPECT_EQ(TargetOf(*NewObject(*m_Store, kParentID, /*initialise=*/false), kEldestTag), GUID_NULL);

    Ref<IhwsObject> refused;
    EXPECT_EQ(m_Store->CreateInstance(kRefuserID, true, refused.put()), kRefusal);
    EXPECT_FALSE(refused);
    // The family of the first parent, plus the one parent made without initialising; the refused
    // creation adds nothing.
    EXPECT_THAT(Objects(), SizeIs(kFamilySize + 1));
}

TEST_F(Transaction, RevertUndoesAllThatACreationOrACloneMadeWithoutWriting) {
    // A class's first lookup makes its class object, which a revert keeps; the list of a clone looks up the classes of
    // all its copies.
    AllClasses(*m_Store);
    const auto parent = New(kParentID);
    Commit();
    const auto objects = Objects();
    const std::string bytes = FileBytes();

    Ref<IhwsObject> clone;
    ASSERT_OK(TryQuery<IhwsObject3>(parent.get())->Clone3(true, true, clone.put()));
    const auto shortLived = New(kParentID);
    EXPECT_EQ(m_Store->RemoveObject(IDOf(*shortLived), nullptr), S_FALSE);
    // Three families were made, by New(), Clone3() and New() again. Only the last parent itself
    // was removed and its children stay, hence the minus one.
    EXPECT_THAT(Objects(), SizeIs(3 * kFamilySize - 1));

    ASSERT_OK(m_Store->Revert());
    // Nothing is pending after the revert, so this commit must leave the file as it was, byte for
    // byte.
    Commit();
    EXPECT_EQ(Objects(), objects);
    EXPECT_EQ(FileBytes(), bytes);

    // What is still held of them cannot get back into a transaction.
    EXPECT_EQ(clone->SetReference(kEldestTag, nullptr), HWS_E_OBJECT_NOT_FOUND);
    EXPECT_EQ(As<IhwsFastStorage>()->RemoveObject(clone.get()), HWS_E_OBJECT_NOT_FOUND);
    EXPECT_EQ(TakeChanges()->IsDirty(), S_FALSE);
}

TEST_F(Transaction, RevertBringsBackAnObjectThatWasRemovedTwiceAndTheReferencesToIt) {
    const auto holder = New();
    const auto target = New();
    const _GUID id = IDOf(*target);
    EXPECT_OK(holder->SetReference(SamplerReferenceTag, target.get()));
    Commit();

    EXPECT_OK(As<IhwsFastStorage>()->RemoveObject(target.get()));
    // Removing an object that is already removed succeeds too, and must not make the revert forget
    // the first removal.
    EXPECT_OK(As<IhwsFastStorage>()->RemoveObject(target.get()));
    EXPECT_OK(holder->SetReference(SamplerReferenceTag, nullptr));
    EXPECT_FALSE(Find(id));

    ASSERT_OK(m_Store->Revert());
    // Finalising after the revert must find no removal left to make final, or the target would be
    // lost after all.
    EXPECT_OK(As<IhwsAtomicCommit>()->FinalizeChanges());
    EXPECT_TRUE(Find(id));
    EXPECT_EQ(TargetOf(*holder), id);
}

TEST_F(Transaction, ARemovalIsHiddenUntilItIsFinalAndDurableOnceItIsCommitted) {
    const _GUID finalised = CommitSampler();
    const _GUID merelyCommitted = CommitSampler();
    // Looks past the hiding of a removed object: it succeeds until the removal is final, and
    // answers HWS_E_OBJECT_NOT_FOUND from then on.
    const auto findHidden = [&](const _GUID& id) {
        Ref<IhwsObject> object;
        return As<IhwsStorageForDowngrade>()->GetObjectNoTemporaryChecking(id, object.put());
    };

    EXPECT_OK(m_Store->RemoveObject(finalised, nullptr));
    Commit();
    // The removal is committed by now, so a revert does not bring the object back, though the
    // hidden lookup still finds it.
    EXPECT_OK(m_Store->Revert());
    EXPECT_EQ(m_Store->RemoveObject(finalised, nullptr), HWS_E_OBJECT_NOT_FOUND);
    EXPECT_OK(findHidden(finalised));
    EXPECT_OK(As<IhwsAtomicCommit>()->FinalizeChanges());
    EXPECT_EQ(findHidden(finalised), HWS_E_OBJECT_NOT_FOUND);

    EXPECT_OK(m_Store->RemoveObject(merelyCommitted, nullptr));
    Commit();
    Reopen();
    EXPECT_EQ(findHidden(merelyCommitted), HWS_E_OBJECT_NOT_FOUND);
}

TEST_F(Transaction, NothingButACommitMakesItDurable) {
    const _GUID id = CommitSampler(1);
    // Leaves a removal that is committed but not final, the state in which FinalizeChanges() is
    // called below.
    EXPECT_OK(m_Store->RemoveObject(CommitSampler(), nullptr));
    Commit();
    const std::string bytes = FileBytes();

    EXPECT_OK(Find(id)->SetI32(SamplerI32Tag, 2));
    ClassOf(*m_Store, ChassisID);
    AllClasses(*m_Store);
    EXPECT_EQ(As<IhwsAtomicCommit>()->FinalizeChanges(), S_FALSE);
    EXPECT_EQ(FileBytes(), bytes);
}

TEST_F(Transaction, AClassObjectThatWasMadeDuringItOutlivesARevert) {
    New();
    const auto type = ClassOf(*m_Store, kParentID);
    const auto classes = AllClasses(*m_Store);

    ASSERT_OK(m_Store->Revert());
    EXPECT_EQ(AllClasses(*m_Store), classes);
    EXPECT_EQ(ClassOf(*m_Store, kParentID).get(), type.get());
    // The object from New() is gone. The one left is the pattern that the surviving class object
    // refers to.
    EXPECT_THAT(AllObjects(*m_Store), ElementsAre(TargetOf(*type, kPatternTag)));
}

TEST_F(Transaction, AFailedCommitCanBeRetriedOrReverted) {
    const _GUID id = CommitSampler(0);
    int32_t committed = 0;
    // Breaks the disk at the commit's first file call, then at its second, and so on, until a
    // commit needs fewer calls than that. Each position is tried with a retry and then with a
    // revert. For call 1 the retry takes the value from 0 to 1 and the revert drops a pending 2,
    // so both restarts read 1.
    for (int call = 1;; ++call) {
        for (const bool retry : {true, false}) {
            SCOPED_TRACE(testing::Message() << "call " << call << ", retry " << retry);
            EXPECT_OK(Find(id)->SetI32(SamplerI32Tag, committed + 1));
            {
                const FileFaultInjector fault(call, FileFault::BrokenDisk);
                const HRESULT result = m_Store->Commit(0, nullptr);
                if (!fault.HasStruck()) {
                    EXPECT_GT(call, 2);
                    return;
                }
                ASSERT_EQ(result, E_FAIL);
            }
            if (retry) {
                // This has to commit as well, since the restart below reads the new value. Its
                // list must still name the object although the first commit failed.
                EXPECT_OK(TakeChanges()->QueryDirtyObject(Find(id).get()));
                ++committed;
            } else {
                EXPECT_OK(m_Store->Revert());
            }
            Reopen();
            EXPECT_EQ(I32Of(*Find(id)), committed);
        }
    }
}

// The file may hold the failed commit until it is written again, so a revert that cannot write says so.
TEST_F(Transaction, RevertNeedsNoWorkingDiskButSaysWhetherTheFileIsBack) {
    {
        const FileFaultInjector fault(1, FileFault::FullDisk);
        New();
        EXPECT_EQ(m_Store->Commit(0, nullptr), E_FAIL);
        EXPECT_EQ(m_Store->Revert(), E_FAIL);
        // The objects in memory are reverted already, although the answer was E_FAIL; only the
        // file lags behind.
        EXPECT_THAT(AllObjects(*m_Store), IsEmpty());
    }
    EXPECT_OK(m_Store->Revert());
    Reopen();
    EXPECT_THAT(AllObjects(*m_Store), IsEmpty());
}

TEST_F(Transaction, ARevertThatAnswersSuccessOutlivesARestart) {
    const _GUID id = CommitSampler(0);
    // The fault spans both the commit and the revert, so the revert meets a disk that is already
    // broken. The pending value is never 0, so a failed commit that came back with the restart
    // would show.
    for (int call = 1;; ++call) {
        SCOPED_TRACE(testing::Message() << "call " << call);
        EXPECT_OK(Find(id)->SetI32(SamplerI32Tag, call));
        HRESULT reverted = S_OK;
        {
            const FileFaultInjector fault(call, FileFault::BrokenDisk);
            if (Succeeded(m_Store->Commit(0, nullptr))) return;
            reverted = m_Store->Revert();
        }
        // A revert that answered success is not repeated, so the restart below puts that answer to
        // the test.
        if (Failed(reverted)) {
            EXPECT_OK(m_Store->Revert());  // The disk works again, and this one finishes it.
        }
        Reopen();
        EXPECT_EQ(I32Of(*Find(id)), 0);
    }
}

// The commit that leaves the file mostly dead bytes compacts it. Meanwhile another task reads and commits, or closes
// the store's file and commits through another store on it, without waiting for the new file to be written. Its commit
// outlives a restart, and the file is compacted.
TEST_F(Transaction, AReaderAndACommitterDoNotWaitForACompaction) {
    const auto readAndCommit = [&](const _GUID& id) {
        EXPECT_EQ(I32Of(*Find(id)), 1);
        EXPECT_OK(Find(id)->SetI32(SamplerI32Tag, 2));
        EXPECT_OK(m_Store->Commit(0, nullptr));
    };
    const auto closeAndCommitElsewhere = [&](const _GUID& id) {
        EXPECT_OK(As<IhwsStorageRelease>()->ReleaseDatabase());
        const Ref<IhwsStorage> other = OpenStore();
        EXPECT_OK(FindObject(*other, id)->SetI32(SamplerI32Tag, 2));
        EXPECT_OK(other->Commit(0, nullptr));
    };
    using Meanwhile = std::function<void(const _GUID&)>;
    for (const Meanwhile& meanwhile : {Meanwhile(readAndCommit), Meanwhile(closeAndCommitElsewhere)}) {
        Reopen();
        const _GUID id = CommitSampler(1);
        Ref<IhwsBlob> blob;
        ASSERT_OK(Find(id)->GetBlob(SamplerBlobTag, blob.put()));
        // Once the blob shrinks to one byte below, these 256 KiB are dead and make up most of the
        // file, which sets off the compaction.
        const std::vector<uint8_t> ballast(256 * 1024, 7);
        ASSERT_OK(blob->SetBytes(static_cast<uint32_t>(ballast.size()), ballast.data()));
        Commit();
        const auto grown = FileBytes().size();

        int writes = 0;
        std::future_status waited = std::future_status::deferred;
        std::future<void> other;
        {
            const ScopedFileObserver observer([&](const FileCall& call) {
                const bool writesSuccessor =
                    call.operation == FileOperation::Write && call.path.find(".rewrite") != std::string::npos;
                if (writesSuccessor && writes++ == 0) {
                    other = std::async(std::launch::async, [&] { meanwhile(id); });
                    // This wait runs inside a file call of the compacting commit. If the other
                    // task had to wait for that commit, the wait would time out after five seconds
                    // instead of hanging the test.
                    waited = other.wait_for(std::chrono::seconds(5));
                }
                return FileVerdict::Pass();
            });
            ASSERT_OK(blob->SetBytes(1, ballast.data()));
            EXPECT_OK(m_Store->Commit(0, nullptr));
            ASSERT_GT(writes, 0) << "no compaction";
            other.get();
        }
        EXPECT_EQ(waited, std::future_status::ready);

        blob.reset();
        Reopen();
        // The other task committed this 2 while the new file was being written, so the compaction
        // must not have lost it.
        EXPECT_EQ(I32Of(*Find(id)), 2);
        EXPECT_LT(FileBytes().size(), grown / 2);
        EXPECT_FALSE(m_Root.Exists(std::string(kDefaultStorePath) + ".rewrite"));
    }
}

// A task may commit several stores in one hold of the process-wide lock, each of them leaving its file mostly dead
// bytes. Each is compacted once the task lets go, so no file grows beyond what a compaction promises.
TEST_F(Transaction, EveryStoreThatOneHoldOfTheLockLeftWorthCompactingIsCompacted) {
    const Ref<IhwsStorage> other = CreateStore(kOtherStoreURL);
    Ref<IhwsCriticalSection> lock;
    ASSERT_OK(hwsGetProcessWideDatabaseCriticalSection(reinterpret_cast<void**>(lock.put())));
    std::vector<std::pair<Ref<IhwsStorage>, Ref<IhwsBlob>>> stores;
    for (const Ref<IhwsStorage>& store : {m_Store, other}) {
        Ref<IhwsBlob> blob;
        // The qualified name is needed because the fixture's own CommitSampler() hides the free
        // one, which takes a store.
        ASSERT_OK(FindObject(*store, ::CommitSampler(*store, 1))->GetBlob(SamplerBlobTag, blob.put()));
        stores.emplace_back(store, blob);
    }

    const std::vector<uint8_t> ballast(256 * 1024, 7);
    for (int round = 0; round < 4; ++round) {
        ASSERT_OK(lock->Lock());
        for (const auto& [store, blob] : stores) {
            // Each round leaves another 256 KiB dead in each file. Without compaction four rounds
            // would add up to 1 MiB, well above the 256 KiB that the last check allows.
            for (const uint32_t size : {static_cast<uint32_t>(ballast.size()), 1U}) {
                EXPECT_OK(blob->SetBytes(size, ballast.data()));
                EXPECT_OK(store->Commit(0, nullptr));
            }
        }
        ASSERT_OK(lock->Unlock());
    }
    for (const char* path : {kDefaultStorePath, kOtherStorePath}) {
        EXPECT_LT(m_Root.Read(path).size(), ballast.size()) << path;
    }
}

// A store large enough that the records are read from the compaction's copy in several holds of the lock. Another task
// reads objects, some of them held, and commits changes to others, from the moment the new file is written until a
// while after the commit that compacts has returned: it reads each as committed, and a restart keeps all.
TEST_F(Transaction, ReadsAndCommitsOnAnotherTaskWhileTheCopyIsAdoptedSeeWhatWasCommitted) {
    constexpr int32_t kObjects = 10'000;
    std::vector<_GUID> ids;
    std::vector<Ref<IhwsObject>> held;
    for (int32_t number = 0; number < kObjects; ++number) {
        const Ref<IhwsObject> object = NewObject(*m_Store);
        ASSERT_OK(object->SetI32(SamplerI32Tag, number));
        ids.push_back(IDOf(*object));
        // Keeps 104 of the 10,000 objects referenced, so the other task meets both held objects
        // and ones that only their ids lead to.
        if (number % 97 == 0) held.push_back(object);
    }
    Commit();
    Ref<IhwsBlob> blob;
    ASSERT_OK(Find(ids[0])->GetBlob(SamplerBlobTag, blob.put()));
    const std::vector<uint8_t> ballast(4 * 1024 * 1024, 7);
    ASSERT_OK(blob->SetBytes(static_cast<uint32_t>(ballast.size()), ballast.data()));
    Commit();
    const auto grown = FileBytes().size();

    // Needs no lock: this task fills it before the other one starts, and reads it again only after
    // get() has returned.
    std::vector<int32_t> expected(kObjects);
    for (int32_t number = 0; number < kObjects; ++number) expected[number] = number;
    std::atomic<bool> done{false};
    std::future<int> other;
    {
        const ScopedFileObserver observer([&](const FileCall& call) {
            const bool writesSuccessor =
                call.operation == FileOperation::Write && call.path.find(".rewrite") != std::string::npos;
            if (writesSuccessor && !other.valid()) {
                other = std::async(std::launch::async, [&] {
                    int rounds = 0;
                    // Runs for at least 100 rounds however soon the commit returns, which the
                    // check on other.get() relies on.
                    for (uint32_t step = 1; !done || rounds < 100; ++step, ++rounds) {
                        // Neither 7919 nor 104729 shares a factor with 10,000, so both walks reach
                        // every index in the first 10,000 steps. Step 1 reads 7919 and writes
                        // 4729; step 2 reads 5838 and writes 9458.
                        const int32_t read = static_cast<int32_t>(step * 7919 % kObjects);
                        EXPECT_EQ(I32Of(*Find(ids[read])), expected[read]) << read;
                        const int32_t written = static_cast<int32_t>(step * 104729 % kObjects);
                        // Object 0 is left to the first task, which changes its blob. The round
                        // still counts.
                        if (written == 0) continue;
                        EXPECT_OK(Find(ids[written])->SetI32(SamplerI32Tag, -written));
                        EXPECT_OK(m_Store->Commit(0, nullptr));
                        expected[written] = -written;
                    }
                    return rounds;
                });
            }
            return FileVerdict::Pass();
        });
        EXPECT_OK(blob->SetBytes(1, ballast.data()));
        EXPECT_OK(m_Store->Commit(0, nullptr));
        // Set only once the commit has returned, so the other task keeps reading and committing
        // for as long as that takes.
        done = true;
        ASSERT_TRUE(other.valid()) << "no compaction";
        EXPECT_GE(other.get(), 100);
    }
    // Samples every thirteenth object while the store is still open; the loop after the restart
    // checks them all against the file.
    for (int32_t number = 0; number < kObjects; number += 13) EXPECT_EQ(I32Of(*Find(ids[number])), expected[number]);

    blob.reset();
    held.clear();
    Reopen();
    for (int32_t number = 0; number < kObjects; ++number)
        ASSERT_EQ(I32Of(*Find(ids[number])), expected[number]) << number;
    EXPECT_LT(FileBytes().size(), grown / 2);
}

}  // namespace
