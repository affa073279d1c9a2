/*
 * The tests check the transaction lock that the clients of one store share: a client's first write
 * takes it, and Commit, Revert or the client's last Release gives it up. Several of them open a
 * transaction on one client, start another client's call with OnAnotherTask, see that it stays
 * blocked, and then end the transaction and compare the values. Reads do not take part in this and
 * show even uncommitted changes. The client transaction of a named group is a separate hold, taken
 * with CanTransact and given back with Complete, and it belongs to the task that asked.
 */
#include <exception>
#include <functional>
#include <vector>

#include "Support/Allocations.h"
#include "Support/FileFaultInjector.h"
#include "Support/Server.h"
#include "Tasks.h"

namespace {

using ClientTransaction = ServerFixture;

constexpr const char16_t* kGroup = u"group";

// The call runs on a task of its own, so the caller can watch it wait for the lock. The caller has
// to keep the client until the future is ready.
std::future<HRESULT> CommitOnAnotherTask(IhwsStorage& client) {
    return OnAnotherTask([&] { return client.Commit(0, nullptr); });
}

// This is more than a question: a yes takes the group's transaction for the calling task, or nests
// it one level deeper, and each yes needs its own Complete.
bool CanTransact(IhwsStorage& client) {
    int32_t granted = false;
    RequireOK(TryQuery<IhwsSynchronizedConfiguration>(&client)->CanClientTransact(&granted), "CanClientTransact");
    return granted != 0;
}

// The result goes back unchecked, because tests also expect refusals such as E_FAIL from a task
// that is not the holder.
HRESULT Complete(IhwsStorage& client) {
    return TryQuery<IhwsSynchronizedConfiguration>(&client)->ClientTransactionComplete();
}

TEST_F(ClientTransaction, EveryKindOfWriteWaitsForTheOtherClientAndNoReadDoes) {
    RunBoot([] {
        const auto first = NewClient();
        const auto second = NewClient();
        const auto fast = TryQuery<IhwsFastStorage>(second.get());
        const _GUID id = CommitSampler(*first);
        const auto mine = FindObject(*first, id);
        const auto theirs = FindObject(*second, id);
        Ref<IhwsBlob> blob;
        ASSERT_OK(theirs->GetBlob(SamplerBlobTag, blob.put()));

        Ref<IhwsObject> made;
        const std::function<HRESULT()> writes[] = {
            [&] { return theirs->SetI32(SamplerI32Tag, -1); },
            [&] { return theirs->AddToReferenceArray(SamplerReferenceArrayTag, theirs.get()); },
            [&] { return theirs->Clone(true, made.put()); },
            [&] { return blob->SetBytes(0, nullptr); },
            [&] { return second->CreateInstance(SamplerID, true, made.put()); },
            [&] { return second->RemoveObject(id, nullptr); },
            [&] { return fast->RemoveObject(theirs.get()); },
            [&] {
                const HRESULT run = second->RunResourceExperts(0, nullptr);  // S_FALSE: it ran every expert
                return run == S_FALSE ? S_OK : run;
            },
            [&] { return second->Revert(); },
        };
        int32_t round = 0;
        for (const auto& write : writes) {
            SCOPED_TRACE(++round);
            ASSERT_OK(mine->SetI32(SamplerI32Tag, round));
            auto waiting = OnAnotherTask(write);
            EXPECT_TRUE(StaysBlocked(waiting));
            // The read returns at once while the other client's transaction is open, and it shows
            // that client's uncommitted value.
            EXPECT_EQ(I32Of(*FindObject(*second, id)), round);

            // Odd rounds commit and even ones revert, so both ways of freeing the lock wake a
            // waiting writer. Round 1 leaves 1, round 2 falls back to 1, and round 3 leaves 3.
            EXPECT_OK(round % 2 != 0 ? first->Commit(0, nullptr) : first->Revert());
            EXPECT_OK(waiting.get());
            // The write that has just got through is undone, so that a removal or a clone does not
            // carry over into the next round, and the lock is free again.
            EXPECT_OK(second->Revert());
            EXPECT_EQ(I32Of(*mine), round % 2 != 0 ? round : round - 1);
        }
    });
}

TEST_F(ClientTransaction, EightClientsAddingToOneCounterLoseNoUpdate) {
    constexpr int32_t kClients = 8;
    constexpr int32_t kAdditions = 25;
    SharedValue<_GUID> id;
    RunBoot([&] {
        *id = CommitSampler(*NewClient());
        const auto add = [&] {
            const auto client = NewClient();
            const auto counter = FindObject(*client, *id);
            for (int32_t i = 0; i < kAdditions; ++i) {
                // The lock has to be taken before the read, since reads do not wait. Without it
                // two clients could both read 5 and both write 6, and one addition would be lost.
                EXPECT_OK(TryQuery<IhwsTransactionLockCfg>(client.get())->GetTransactionLock(GUID_NULL));
                EXPECT_OK(counter->SetI32(SamplerI32Tag, I32Of(*counter) + 1));
                EXPECT_OK(client->Commit(0, nullptr));
            }
        };
        std::vector<std::future<void>> tasks(kClients);
        for (auto& task : tasks) task = OnAnotherTask(add);
        for (auto& task : tasks) task.get();
    });
    // Eight clients with 25 additions each must have left 200 in the store, read here by a new
    // boot.
    RunBoot([&] { EXPECT_EQ(I32Of(*FindObject(*NewClient(), *id)), kClients * kAdditions); });
}

TEST_F(ClientTransaction, TasksOfOneClientNeverLeaveAWriteToAnotherClientsRevert) {
    RunBoot([] {
        constexpr int32_t kRounds = 200;
        const auto shared = NewClient();
        // Each task changes an object of its own, but all three share one client and so one
        // transaction. A commit by one task may take another's write along, and a write that
        // follows it must open a new transaction. Otherwise the spoiler's Revert could undo it
        // before the check.
        const auto write = [&] {
            const auto object = FindObject(*shared, CommitSampler(*shared));
            for (int32_t round = 1; round <= kRounds; ++round) {
                ASSERT_OK(object->SetI32(SamplerI32Tag, round));
                ASSERT_OK(shared->Commit(0, nullptr));
                ASSERT_EQ(I32Of(*object), round);
            }
        };
        const std::future<void> writers[] = {OnAnotherTask(write), OnAnotherTask(write), OnAnotherTask(write)};

        const auto spoiler = NewClient();
        // The spoiler keeps reverting until the last of the three writers is done. It has no
        // changes of its own, so a Revert that alters anything has touched the shared client's
        // work.
        for (const auto& writer : writers) {
            while (writer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) EXPECT_OK(spoiler->Revert());
        }
    });
}

TEST_F(ClientTransaction, AReleasedClientGivesUpItsChangesTheLockAndItsGroup) {
    RunBoot([] {
        auto leaving = NewClient(0, kGroup);
        const auto staying = NewClient(0, kGroup);
        const _GUID id = CommitSampler(*leaving, 1);
        // The group's transaction is taken twice and never completed, by a task that then ends.
        // The client's release has to clear both levels.
        EXPECT_TRUE(OnAnotherTask([&] { return CanTransact(*leaving) && CanTransact(*leaving); }).get());
        EXPECT_FALSE(CanTransact(*staying));
        ASSERT_OK(FindObject(*leaving, id)->SetI32(SamplerI32Tag, 2));

        // Neither a bystander's Release nor its unlocking may touch the transaction.
        EXPECT_OK(TryQuery<IhwsTransactionLockCfg>(NewClient().get())->ReleaseTransactionLock(GUID_NULL));
        auto waiting = CommitOnAnotherTask(*staying);
        EXPECT_TRUE(StaysBlocked(waiting));
        EXPECT_EQ(I32Of(*FindObject(*staying, id)), 2);

        // Calling Release on the detached pointer gives the count that is left. Zero means that
        // the client has ended, which must undo the open 2 and let the waiting commit through.
        EXPECT_EQ(leaving.detach()->Release(), 0u);
        EXPECT_OK(waiting.get());
        EXPECT_EQ(I32Of(*FindObject(*staying, id)), 1);
        EXPECT_TRUE(CanTransact(*staying));
    });
}

TEST_F(ClientTransaction, LastsWhileAnyInterfaceOfTheClientIsHeld) {
    RunBoot([] {
        auto client = NewClient();
        const _GUID id = IDOf(*NewObject(*client));
        const auto notify = TryQuery<IhwsChangeNotify>(client.get());
        // One reference is left, held by the other interface. The new object is still uncommitted
        // here, and the commit through that interface proves that the transaction lived on.
        EXPECT_EQ(client.detach()->Release(), 1u);
        EXPECT_OK(TryQuery<IhwsStorage>(notify.get())->Commit(0, nullptr));
        EXPECT_THAT(AllObjects(*NewClient()), testing::ElementsAre(id));
    });
}

TEST_F(ClientTransaction, AFailedImportFreesTheLockOnlyIfItTookIt) {
    RunBoot([] {
        const auto client = NewClient();
        const auto other = NewClient();
        // The client has no transaction yet, so the failed import has to free whatever it took. If
        // it did not, the next commit by other would hang.
        EXPECT_EQ(client->ImportFromFile(kOtherStoreURL), E_FAIL);
        const _GUID id = CommitSampler(*other);

        ASSERT_OK(FindObject(*client, id)->SetI32(SamplerI32Tag, 1));
        // This time the transaction was open before the import. The failure must leave both the
        // lock and the pending 1 alone, and the commit below then stores that 1.
        EXPECT_EQ(client->ImportFromFile(kOtherStoreURL), E_FAIL);
        auto waiting = OnAnotherTask([&] { return other->Revert(); });
        EXPECT_TRUE(StaysBlocked(waiting));
        EXPECT_OK(client->Commit(0, nullptr));
        EXPECT_OK(waiting.get());
        EXPECT_EQ(I32Of(*FindObject(*other, id)), 1);
    });
}

TEST_F(ClientTransaction, AnExpertRunAnswersWhatTheSharedConfigurationsRunAnswers) {
    RunBoot([] {
        const auto client = NewClient();
        const auto shared = SharedConfiguration();
        const _GUID unknown = {0x5eed0001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
        const struct {
            uint32_t count;
            const _GUID* ids;
        } cases[] = {{0, nullptr}, {1, &unknown}};
        for (const auto& [count, ids] : cases) {
            const HRESULT expected = shared->RunResourceExperts(count, ids);
            EXPECT_NE(expected, S_OK);
            EXPECT_EQ(client->RunResourceExperts(count, ids), expected);
            // The new object opens a transaction. The answer has to be the same with pending
            // changes as without them.
            NewObject(*client);
            EXPECT_EQ(client->RunResourceExperts(count, ids), expected);
        }
    });
}

TEST_F(ClientTransaction, WhatTheDiskRefusedIsNotCommittedByTheNextClient) {
    SharedValue<_GUID> id;
    RunBoot([&] {
        const auto client = NewClient();
        const auto next = NewClient();
        *id = CommitSampler(*client, 1);
        ASSERT_OK(FindObject(*client, *id)->SetI32(SamplerI32Tag, 2));
        // The refused commit carries a changed value and a new object, so undoing only one kind of
        // change would be noticed.
        NewObject(*client);
        {
            const FileFaultInjector fault(1, FileFault::FullDisk);
            EXPECT_TRUE(Failed(client->Commit(0, nullptr)));
        }
        EXPECT_EQ(I32Of(*FindObject(*next, *id)), 1);
        // Anything that the failed commit left behind would reach the store with this one. The
        // next boot expects just the two samplers and the value 1.
        CommitSampler(*next);
    });
    RunBoot([&] {
        const auto client = NewClient();
        EXPECT_EQ(I32Of(*FindObject(*client, *id)), 1);
        EXPECT_EQ(AllObjects(*client).size(), 2u);
    });
}

TEST_F(ClientTransaction, RunningOutOfMemoryLeavesNoLockAndNoChangeToAnotherClient) {
    RunBoot([] {
        const auto client = NewClient(hwsOptionGroupCommits, kGroup);
        const auto next = NewClient();
        const auto object = FindObject(*client, CommitSampler(*client));
        ASSERT_TRUE(CanTransact(*client));

        // Whether the operation threw or answered a failure.
        bool struck = false;
        // The result starts as a failure, so an operation that throws counts as failed. Refusal
        // ends after the try block and thus on either path, before the checks allocate anything
        // themselves.
        const auto fails = [&](int allocation, const std::function<HRESULT()>& operation) {
            g_Allocations.Refuse(allocation);
            HRESULT result = E_OUTOFMEMORY;
            try {
                result = operation();
            } catch (const std::exception&) {
                // It is as good an answer as the code.
            }
            struck |= g_Allocations.StopRefusing();
            return Failed(result);
        };

        // Each round refuses a later allocation than the one before. The loop ends with the first
        // number that none of the three operations reaches, so by then each of their allocations
        // has been refused once.
        int allocation = 0;
        do {
            SCOPED_TRACE(++allocation);
            struck = false;
            const int32_t before = I32Of(*object);
            ASSERT_OK(object->SetI32(SamplerI32Tag, allocation));
            const bool failed = fails(allocation, [&] { return client->Commit(0, nullptr); });
            // The other client's commit would never return if the failed one had kept the lock.
            EXPECT_OK(CommitOnAnotherTask(*next).get());
            // A commit has to take effect wholly or not at all: after a failure the value from
            // before the round is back.
            EXPECT_EQ(I32Of(*object), failed ? before : allocation);

            fails(allocation, [&] { return client->RunResourceExperts(0, nullptr); });
            EXPECT_OK(CommitOnAnotherTask(*next).get());

            // A Revert that could not finish leaves the transaction with its client, who tries again.
            ASSERT_OK(object->SetI32(SamplerI32Tag, -1));
            if (fails(allocation, [&] { return client->Revert(); })) {
                EXPECT_OK(client->Revert());
            }
            EXPECT_OK(CommitOnAnotherTask(*next).get());
            EXPECT_NE(I32Of(*object), -1);
        } while (struck && !HasFailure());
        EXPECT_GT(allocation, 1);
    });
}

TEST_F(ClientTransaction, OneTaskOfAGroupHoldsTheClientTransactionAndMayNest) {
    RunBoot([] {
        const auto client = NewClient(0, kGroup);
        const auto member = NewClient(0, kGroup);
        // A granted request is completed at once on the same task, so the probe leaves no hold
        // behind. A refused one skips Complete.
        const auto elsewhere = [](IhwsStorage& asking) {
            return OnAnotherTask([&] { return CanTransact(asking) && Complete(asking) == S_OK; }).get();
        };

        int32_t granted = false;
        const auto nameless = TryQuery<IhwsSynchronizedConfiguration>(NewClient().get());
        EXPECT_EQ(nameless->CanClientTransact(&granted), HWS_E_INVALID_REQUEST);
        EXPECT_EQ(nameless->ClientTransactionComplete(), HWS_E_INVALID_REQUEST);

        EXPECT_TRUE(CanTransact(*client) && CanTransact(*client));
        EXPECT_FALSE(elsewhere(*client));
        // Group names are compared with their case, so this client belongs to a different group
        // and is not held up.
        EXPECT_TRUE(elsewhere(*NewClient(0, u"Group")));
        EXPECT_OK(Complete(*client));
        // Only the task that holds the transaction may complete it, even if another task uses the
        // same client. The first of the two levels is gone by now and the second still keeps the
        // member out.
        EXPECT_EQ(OnAnotherTask([&] { return Complete(*client); }).get(), E_FAIL);
        EXPECT_FALSE(elsewhere(*member));
        EXPECT_OK(Complete(*client));
        EXPECT_TRUE(elsewhere(*member));
    });
}

TEST_F(ClientTransaction, OnlyTheHolderWhoAskedForItNumbersItsCommitsAndRuns) {
    RunBoot([] {
        const auto numbering = NewClient(hwsOptionGroupCommits, kGroup);
        const auto plain = NewClient(0, kGroup);
        const auto changeNumber = [server =
                                       TryQuery<IhwsServerSynchronizedConfiguration>(SharedConfiguration().get())] {
            uint32_t number = 0;
            server->GetCurrentChangeNumber(kGroup, &number);
            return number;
        };

        // Neither half is enough alone: plain holds the transaction but did not ask for numbers,
        // and numbering asked for them but does not hold it. The number stays 0.
        ASSERT_TRUE(CanTransact(*plain));
        CommitSampler(*plain);
        EXPECT_OK(Complete(*plain));
        CommitSampler(*numbering);
        EXPECT_EQ(changeNumber(), 0u);

        ASSERT_TRUE(CanTransact(*numbering));
        CommitSampler(*numbering);
        // The expert run is counted like a commit, so the two calls made while holding bring the
        // number to 2.
        EXPECT_EQ(numbering->RunResourceExperts(0, nullptr), S_FALSE);
        EXPECT_EQ(changeNumber(), 2u);

        CommitSampler(*plain);
        // The right client on the wrong task does not count either, because the hold belongs to
        // the task that asked for it.
        OnAnotherTask([&] { CommitSampler(*numbering); }).get();
        EXPECT_EQ(changeNumber(), 2u);
    });
}

}  // namespace
