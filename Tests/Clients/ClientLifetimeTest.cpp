// What the objects, classes, blobs and enumerators of a client do when the client goes before them, or while one of
// their calls is under way.
#include <atomic>
#include <functional>
#include <future>
#include <vector>

#include "Support/CallTable.h"
#include "Support/Server.h"
#include "Tasks.h"

namespace {

using ClientLifetime = ServerFixture;

// Everything is taken from the client while it lives, its last reference is then dropped, and each
// thing taken is called once more. The second client stays to supply a foreign target and to check
// the store afterwards.
TEST_F(ClientLifetime, WhatAClientHandedOutAnswersACodeOnceTheClientHasGone) {
    RunBoot([] {
        auto client = NewClient();
        const auto other = NewClient();
        const auto target = NewObject(*other);
        // Committed before the first client edits anything: a write waits while another client
        // holds the lock, and with both clients on this one task nothing would ever free it.
        ASSERT_OK(other->Commit(0, nullptr));
        const auto object = NewObject(*client);
        // The object is its own target, so its reference, its array and the enumerator of its
        // targets all have something to give.
        ASSERT_OK(object->SetReference(SamplerReferenceTag, object.get()));
        IhwsObject* const targets[] = {object.get()};
        ASSERT_OK(object->SetReferenceArray(SamplerReferenceArrayTag, 1, targets));
        // The sampler has to be in the store before the client goes, since the other client looks
        // it up by this ID at the end.
        const _GUID id = CommitSampler(*client);

        Ref<IhwsClass> type;
        Ref<IhwsClass> ownClass;
        Ref<IhwsBlob> blob;
        Ref<IhwsEnumObject> objects;
        Ref<IhwsEnumID> ids;
        Ref<IhwsEnumID> targetIDs;
        ASSERT_OK(client->GetClass(SamplerID, type.put()));
        ASSERT_OK(object->GetClass(ownClass.put()));
        ASSERT_OK(object->GetBlob(SamplerBlobTag, blob.put()));
        ASSERT_OK(TryQuery<IhwsFastStorage>(client.get())->EnumObjects(nullptr, objects.put()));
        ASSERT_OK(client->EnumObjects(nullptr, ids.put()));
        ASSERT_OK(object->GetReferenceArrayAsEnum(nullptr, SamplerReferenceArrayTag, targetIDs.put()));
        const auto object2 = TryQuery<IhwsObject2>(object.get());
        const auto object3 = TryQuery<IhwsObject3>(object.get());
        const auto fast = TryQuery<IhwsFastObject2>(object.get());
        const auto bothWays = TryQuery<IhwsEnumObjectBiDirectional>(objects.get());
        ASSERT_TRUE(object2 && object3 && fast && bothWays);

        // detach() hands over the pointer without releasing it, so this is the last Release and
        // its count can be read. Zero shows that the object, classes, blob and enumerators above
        // hold no counted reference to the client; if they did, the rows below would test a living
        // one.
        EXPECT_EQ(client.detach()->Release(), 0u);

        Ref<IhwsObject> made;
        Ref<IhwsClass> madeClass;
        Ref<IhwsBlob> madeBlob;
        Ref<IhwsStorage> storage;
        Ref<IhwsEnumObject> madeObjects;
        Ref<IhwsEnumID> madeIDs;
        IhwsObject* some[2] = {};
        _GUID someIDs[2] = {};
        uint32_t count = 0;
        int32_t value = 0;
        uint8_t bytes[4] = {};
        // Rows run in order and share their outputs: "clone Next" needs the enumerator that
        // "objects Clone" has put into madeObjects. In the rows that name a code, writes and calls
        // that would make another object, class or blob for the client answer E_UNEXPECTED, while
        // plain values and ID enumerators can still be read. A class refuses SetI32 as read-only
        // even now, so that refusal comes ahead of the one for a client that has gone.
        const std::vector<Call> calls = {
            {"SetI32", E_UNEXPECTED, [&] { return object->SetI32(SamplerI32Tag, 1); }},
            {"SetReference", E_UNEXPECTED, [&] { return object->SetReference(SamplerReferenceTag, target.get()); }},
            {"SetReferenceArray", E_UNEXPECTED,
             [&] { return object->SetReferenceArray(SamplerReferenceArrayTag, 1, targets); }},
            {"AddToReferenceArray", E_UNEXPECTED,
             [&] { return object->AddToReferenceArray(SamplerReferenceArrayTag, target.get()); }},
            {"RemoveFromReferenceArray", E_UNEXPECTED,
             [&] { return object->RemoveFromReferenceArray(SamplerReferenceArrayTag, object.get()); }},
            {"Clone", E_UNEXPECTED, [&] { return object->Clone(true, made.put()); }},
            {"Clone2", E_UNEXPECTED, [&] { return object2->Clone2(true, made.put()); }},
            {"Clone3", E_UNEXPECTED, [&] { return object3->Clone3(true, true, made.put()); }},
            {"GetStorage", E_UNEXPECTED, [&] { return object->GetStorage(storage.put()); }},
            {"GetClass", E_UNEXPECTED, [&] { return object->GetClass(madeClass.put()); }},
            {"GetReference", E_UNEXPECTED, [&] { return object->GetReference(SamplerReferenceTag, made.put()); }},
            {"GetReference by class", E_UNEXPECTED,
             [&] { return fast->GetReference(SamplerReferenceTag, SamplerID, made.put()); }},
            {"GetReferenceArray", E_UNEXPECTED,
             [&] { return object->GetReferenceArray(SamplerReferenceArrayTag, 2, some, &count); }},
            {"GetReferenceArray by class", E_UNEXPECTED,
             [&] { return fast->GetReferenceArray(SamplerReferenceArrayTag, 2, SamplerID, some, &count); }},
            {"GetBlob", E_UNEXPECTED, [&] { return object->GetBlob(SamplerBlobTag, madeBlob.put()); }},
            {"GetI32 of the class's", S_OK, [&] { return object->GetI32(SamplerRevisionTag, &value); }},
            {"GetI32", S_OK, [&] { return object->GetI32(SamplerI32Tag, &value); }},
            {"GetReferenceArrayAsEnum", S_OK,
             [&] { return object->GetReferenceArrayAsEnum(nullptr, SamplerReferenceArrayTag, madeIDs.put()); }},
            {"Commit", kAnyCode, [&] { return object->Commit(nullptr); }},
            {"Revert", kAnyCode, [&] { return object->Revert(); }},

            {"class GetBaseClass", E_UNEXPECTED, [&] { return type->GetBaseClass(madeClass.put()); }},
            {"class GetBlob", kAnyCode, [&] { return type->GetBlob(SamplerBlobTag, madeBlob.put()); }},
            {"class GetReference", kAnyCode, [&] { return type->GetReference(SamplerReferenceTag, made.put()); }},
            {"class GetReferenceArray", kAnyCode,
             [&] { return type->GetReferenceArray(SamplerReferenceArrayTag, 2, some, &count); }},
            {"class SetI32", HWS_E_READ_ONLY, [&] { return type->SetI32(SamplerI32Tag, 1); }},
            {"class GetI32", S_OK, [&] { return type->GetI32(SamplerRevisionTag, &value); }},
            {"class GetClass", S_OK, [&] { return type->GetClass(madeClass.put()); }},
            {"object's class GetBaseClass", E_UNEXPECTED, [&] { return ownClass->GetBaseClass(madeClass.put()); }},

            {"blob SetBytes", E_UNEXPECTED, [&] { return blob->SetBytes(sizeof bytes, bytes); }},
            {"blob AppendBytes", E_UNEXPECTED, [&] { return blob->AppendBytes(sizeof bytes, bytes); }},
            {"blob GetBytes", kAnyCode, [&] { return blob->GetBytes(sizeof bytes, bytes, &count); }},

            {"objects Next", E_UNEXPECTED, [&] { return objects->Next(2, some, &count); }},
            {"objects Clone", S_OK, [&] { return objects->Clone(madeObjects.put()); }},
            {"clone Next", E_UNEXPECTED, [&] { return madeObjects->Next(1, some, &count); }},
            {"objects SkipReverse", kAnyCode, [&] { return bothWays->SkipReverse(1); }},
            {"objects Reset", S_OK, [&] { return objects->Reset(); }},
            {"ids Next", S_OK, [&] { return ids->Next(1, someIDs, &count); }},
            {"targets Next", S_OK, [&] { return targetIDs->Next(1, someIDs, &count); }},
        };
        for (const Call& row : calls) {
            ExpectAnswer(row);
        }
        // The rows that fetch objects into an array share this one, and nothing here would release
        // a pointer left in it.
        EXPECT_THAT(some, testing::Each(testing::IsNull()));

        // The client gave up its transaction as it went, and none of the calls began another.
        const auto seen = FindObject(*other, id);
        // A lock left behind by the first client would make this write wait, as the next test
        // shows.
        ASSERT_OK(seen->SetI32(SamplerI32Tag, 5));
        EXPECT_OK(other->Commit(0, nullptr));
        EXPECT_EQ(I32Of(*seen), 5);
    });
}

// The waiting write keeps its client in memory, and the client's last Release does not wait for it: that Release runs
// on the task whose client holds the lock that the write waits for. Once the write has the lock, it finds its client
// gone and says so.
TEST_F(ClientLifetime, AWriteThatWaitsForTheLockOutlivesItsClientsRelease) {
    RunBoot(
        [] {
            auto leaving = NewClient();
            const auto holder = NewClient();
            const _GUID id = CommitSampler(*holder, 1);
            const auto object = FindObject(*leaving, id);
            // The edit stays uncommitted, so the holder has the lock from here until its Revert.
            // The store still says 1.
            ASSERT_OK(FindObject(*holder, id)->SetI32(SamplerI32Tag, 2));

            // The write would block the task that makes it, and this task has to go on to release
            // one client and revert the other.
            auto waiting = OnAnotherTask([&] { return object->SetI32(SamplerI32Tag, 3); });
            // Makes sure that the write has reached the lock before the Release; otherwise it
            // might find the client gone at once and never wait.
            EXPECT_TRUE(StaysBlocked(waiting));
            // Zero although the write is still under way, so whatever keeps the client in memory
            // for it is not part of this count.
            EXPECT_EQ(leaving.detach()->Release(), 0u);
            // The Release does not cut the wait short either: only the lock coming free ends it.
            EXPECT_TRUE(StaysBlocked(waiting));

            // Drops the 2 and frees the lock, which lets the waiting write go on to its answer.
            EXPECT_OK(holder->Revert());
            EXPECT_EQ(waiting.get(), E_UNEXPECTED);

            // That write did nothing, and the lock went with its client.
            const auto after = NewClient();
            // 1 is the value first committed: the holder's 2 was reverted and the waiting 3 was
            // refused.
            EXPECT_EQ(I32Of(*FindObject(*after, id)), 1);
            EXPECT_OK(FindObject(*after, id)->SetI32(SamplerI32Tag, 4));
            EXPECT_OK(after->Commit(0, nullptr));
            // The object outlives the wait and still answers for its missing client, now without a
            // lock in the way.
            EXPECT_EQ(object->SetI32(SamplerI32Tag, 5), E_UNEXPECTED);
        },
        std::chrono::seconds(20));
}

// Every call finds the client whole, or answers that it has gone.
TEST_F(ClientLifetime, CallsThatRaceTheClientsLastReleaseFindItWholeOrGone) {
    RunBoot([] {
        // Where the release falls among the calls is up to chance, so the race is run many times.
        constexpr int kRounds = 50;
        const auto other = NewClient();
        const _GUID id = CommitSampler(*other);
        for (int round = 0; round < kRounds; ++round) {
            auto client = NewClient();
            const auto object = FindObject(*client, id);
            // Set by the task as it starts. Without it the client could be gone before the first
            // call, and there would be no race.
            std::promise<void> started;
            auto calling = OnAnotherTask([&] {
                started.set_value();
                // Only an answer other than S_OK ends the loop: true for E_UNEXPECTED, false for
                // any other code. It therefore runs until the other task has let go of the client.
                for (;;) {
                    Ref<IhwsStorage> storage;
                    Ref<IhwsClass> type;
                    // A braced list is evaluated from left to right, so a storage handed out by
                    // the first call holds the client through the next two.
                    const HRESULT results[] = {object->GetStorage(storage.put()), object->GetClass(type.put()),
                                               object->SetI32(SamplerI32Tag, round)};
                    // The storage is a counted reference to the client. If the other task has let
                    // go in the meantime, this is the last Release, so either task may be the one
                    // that ends the client.
                    storage.reset();
                    for (const HRESULT result : results) {
                        if (result == E_UNEXPECTED) return true;
                        if (result != S_OK) return false;
                    }
                }
            });
            started.get_future().wait();
            client.reset();
            // Waits for the task to end as well, which it must before the round's locals go, since
            // it uses them by reference.
            EXPECT_TRUE(calling.get());
        }
        // No round commits what it wrote. This write gets the lock only if the last client gave it
        // up, and each round's writes need the same of the client before.
        ASSERT_OK(FindObject(*other, id)->SetI32(SamplerI32Tag, -1));
        EXPECT_OK(other->Commit(0, nullptr));
    });
}

// A task that asks one of the client's objects for the client as another lets go of the last reference is either
// handed the client, and is a user whose write and commit stay, or refused.
TEST_F(ClientLifetime, AClientHandedOutAsItsLastReleaseRunsKeepsWhatItsNewUserWrites) {
    RunBoot([] {
        constexpr int kRounds = 100;
        const auto other = NewClient();
        const _GUID id = CommitSampler(*other);
        // Rounds count from 1 because the task returns 0 for a refusal and -1 for a wrong answer.
        for (int round = 1; round <= kRounds; ++round) {
            auto client = NewClient();
            const auto object = FindObject(*client, id);
            std::promise<void> started;
            auto asking = OnAnotherTask([&] {
                started.set_value();
                Ref<IhwsStorage> storage;
                const HRESULT handed = object->GetStorage(storage.put());
                if (handed != S_OK) return handed == E_UNEXPECTED ? 0 : -1;
                // The storage now makes this task a user of the client, so the write and the
                // commit must both succeed even if the other reference has gone. In round 7 that
                // stores 7 and returns 7.
                const HRESULT written = object->SetI32(SamplerI32Tag, round);
                return written == S_OK && storage->Commit(0, nullptr) == S_OK ? round : -1;
            });
            started.get_future().wait();
            // Races with GetStorage on the other task. This is the last reference only if that
            // call has not been given one.
            client.reset();
            const int kept = asking.get();
            ASSERT_NE(kept, -1) << "round " << round;
            // After a refusal the store keeps the value of some earlier round, so there is nothing
            // to compare.
            if (kept != 0) {
                // Read through the other client, which sees the value only if the commit reached
                // the store.
                EXPECT_EQ(I32Of(*FindObject(*other, id)), round);
            }
        }
    });
}

}  // namespace
