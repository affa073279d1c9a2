/*
 * The tests let one client commit while observers on another client of the same store listen, and
 * then release, block or remove the parties at awkward moments. A body runs inside RunBoot, and a
 * second RunBoot in the same test reads what the first one stored. Callbacks run on other tasks,
 * so promises and futures fix the order: a callback signals that it has started, waits until the
 * test has taken the lock or released a client, and goes on. OnAdded yields a future that becomes
 * ready when the client drops its observer, which makes a leaked client or observer show up as a
 * wait that never ends.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "Support/RecordingObserver.h"
#include "Support/Server.h"
#include "Tasks.h"

namespace {

using testing::ElementsAre;
using Event = RecordingObserver::Event;

using ClientObserver = ServerFixture;

// The caller's Ref is a second reference beside the client's. Whoever ignores the result leaves
// the client as the only owner, so that the observer dies as soon as the client lets go of it.
Ref<RecordingObserver> Observe(IhwsStorage& client, RecordingObserver::Reaction reaction = nullptr) {
    auto observer = MakeRef<RecordingObserver>(std::move(reaction));
    RequireOK(client.AddObserver(hwsObserveAll, GUID_NULL, observer.get()), "AddObserver");
    return observer;
}

// Calls react(source, object) for each added object. The future is ready once the client has let go of the observer.
[[nodiscard]] std::future<void> OnAdded(IhwsStorage& client,
                                        const std::function<void(IhwsStorage&, IhwsObject&)>& react) {
    // Nobody fulfils this promise. The observer's reaction holds the last pointer to it once this
    // function returns, and a promise that dies without a value makes its future ready with a
    // broken_promise error. Callers must therefore use wait(), as get() would throw.
    const auto alive = std::make_shared<std::promise<void>>();
    Observe(client, [alive, react](const Event& event, IhwsStorage* source, IhwsObject* object) {
        if (event.kind == RecordingObserver::kAdded) react(*source, *object);
    });
    return alive->get_future();
}

TEST_F(ClientObserver, HearsOfOtherClientsCommitsInItsOwnClientsObjects) {
    RunBoot([] {
        const auto writer = NewClient();
        const auto client = NewClient();
        EXPECT_EQ(client->AddObserver(hwsObserveAll, GUID_NULL, nullptr), E_FAIL);
        const auto observer = Observe(*client, [&](const Event&, IhwsStorage* source, IhwsObject* object) {
            // An event may come without an object, and then there is no storage to ask for.
            if (!object) return;
            Ref<IhwsStorage> storage;
            EXPECT_OK(object->GetStorage(storage.put()));
            EXPECT_EQ(storage.get(), client.get());
            EXPECT_EQ(source, client.get());
        });

        // This object is reverted before any commit. The later check for exactly one added id
        // proves that the observer never heard of it.
        NewObject(*writer);
        ASSERT_OK(writer->Revert());
        const _GUID id = CommitSampler(*writer);
        ASSERT_OK(FindObject(*writer, id)->SetI32(SamplerI32Tag, 1));
        ASSERT_OK(writer->Commit(0, nullptr));
        ASSERT_OK(writer->RemoveObject(id, nullptr));
        // No Commit follows the removal: the expert run itself publishes it. That makes the third
        // list, after the added sampler and the changed value.
        ASSERT_EQ(writer->RunResourceExperts(0, nullptr), S_FALSE);
        ASSERT_TRUE(observer->WaitForLists(3));
        EXPECT_THAT(observer->Ids(RecordingObserver::kAdded), ElementsAre(id));
        EXPECT_THAT(observer->Events(), testing::Contains(Event{RecordingObserver::kModified, id, {SamplerI32Tag}}));
        EXPECT_THAT(observer->Ids(RecordingObserver::kRemoved), ElementsAre(id));

        EXPECT_OK(client->RemoveObserver(observer.get()));
        // The successor serves as a clock. Once it has heard the next commit, that commit has been
        // delivered to this client, so an unchanged id list in the removed observer means that it
        // was left out and not merely that it is late.
        const auto successor = Observe(*client);
        CommitSampler(*writer);
        ASSERT_TRUE(successor->WaitForLists(1));
        EXPECT_THAT(observer->Ids(RecordingObserver::kAdded), ElementsAre(id));
    });
}

TEST_F(ClientObserver, MayReadWriteCommitAndMakeAndReleaseClientsWhileOthersCommit) {
    RunBoot([] {
        constexpr int kWriters = 3;
        constexpr int kCommits = 10;
        constexpr uint32_t kMarks[] = {SamplerU32Tag, SamplerU32ArrayTag};
        const Ref<IhwsConfiguration> watchers[] = {NewClient(), NewClient()};

        // Three writers with ten commits each add 30 objects, and both watchers hear of each one,
        // which makes 60 callbacks. The commits that the callbacks make only modify objects, and
        // OnAdded ignores those, so they do not disturb the count.
        std::atomic<int> left{2 * kWriters * kCommits};
        std::promise<void> done;
        // Each watcher writes a property of its own on the same object. If one transaction
        // overwrote or dropped the other's, one of the two marks would be missing at the end.
        const auto react = [&](bool first, IhwsStorage& source, IhwsObject& object) {
            const uint32_t one = 1;
            EXPECT_NE(I32Of(object), 0);
            EXPECT_OK(first ? object.SetU32(kMarks[0], one) : object.SetU32Array(kMarks[1], 1, &one));
            EXPECT_OK(source.Commit(0, nullptr));

            // This one is released while it owns the lock, and perhaps while it is being told.
            const auto passing = NewClient();
            Observe(*passing);
            // The write opens a transaction that is not committed. When passing goes out of scope
            // its release has to undo the -1 and free the lock, or the remaining writers would
            // wait forever and the final check for 1 would fail.
            EXPECT_OK(FindObject(*passing, IDOf(object))->SetI32(SamplerI32Tag, -1));
        };
        for (const auto& watcher : watchers) {
            // Comparing the element's address with the array's start is true for the first watcher
            // only, which picks the property that react writes.
            std::ignore = OnAdded(*watcher, [&, first = &watcher == watchers](IhwsStorage& source, IhwsObject& object) {
                react(first, source, object);
                // The count drops after react has finished, so done also means that the last
                // commit is through. The decrement is atomic and only one callback can see zero,
                // which matters because a second set_value would throw.
                if (--left == 0) done.set_value();
            });
        }

        std::vector<std::future<void>> writers(kWriters);
        for (auto& writer : writers) {
            writer = OnAnotherTask([] {
                // The temporary client lives until the end of the statement, so each commit comes
                // from a client that is released right after it.
                for (int i = 0; i < kCommits; ++i) CommitSampler(*NewClient(), 1);
            });
        }
        for (auto& writer : writers) writer.get();
        // A commit does not wait for the observers that hear of it. The writers may be done while
        // callbacks still run, and those use the locals of this body by reference.
        done.get_future().wait();

        const std::vector<_GUID> all = AllObjects(*watchers[0]);
        EXPECT_EQ(all.size(), size_t(kWriters * kCommits));
        for (const _GUID& id : all) {
            const auto object = FindObject(*watchers[0], id);
            uint32_t marks[2] = {};
            uint32_t count = 0;
            object->GetU32(kMarks[0], &marks[0]);
            object->GetU32Array(kMarks[1], 1, &marks[1], &count);
            EXPECT_THAT(marks, ElementsAre(1, 1));
            EXPECT_EQ(I32Of(*object), 1);
        }
    });
}

TEST_F(ClientObserver, MayGiveUpTheLastReferenceOnItsOwnOrAnotherClient) {
    RunBoot([] {
        const auto writer = NewClient();
        const auto shared = SharedConfiguration();
        for (const int teller : {0, 1, 2}) {
            SCOPED_TRACE(teller);
            auto victim = NewClient();
            // This observer does nothing when called. It is there for its future, which tells when
            // the victim has really let go of everything.
            const auto gone = OnAdded(*victim, [](IhwsStorage&, IhwsObject&) {});

            // On the victim's own events task, on another client's, and on the store's.
            IhwsStorage* const tellers[] = {victim.get(), writer.get(), shared.get()};
            // The raw pointers above were taken first, because the move empties victim. The shared
            // holder gives all copies of the reaction the same reference, so a reset in one of
            // them is the end of it.
            const auto held = std::make_shared<Ref<IhwsConfiguration>>(std::move(victim));
            // For teller 0 the victim owns the observer that owns the victim, and only the reset
            // inside the callback breaks the circle. The observers on the other two tellers stay
            // for later rounds and then reset a holder that is already empty.
            std::ignore = OnAdded(*tellers[teller], [held](IhwsStorage&, IhwsObject&) { held->reset(); });
            CommitSampler(*writer);
            gone.wait();
        }
    });
}

// A callback is made to wait for the transaction lock, owned once by another client and once by
// the very client that is being released. In both cases Release has to return while the callback
// is still waiting.
TEST_F(ClientObserver, ThatWaitsForTheLockDoesNotHoldUpItsClientsRelease) {
    RunBoot([] {
        const auto other = NewClient();
        for (const bool dyingClientOwnsLock : {false, true}) {
            SCOPED_TRACE(dyingClientOwnsLock);
            auto dying = NewClient();
            std::promise<void> called;
            std::promise<void> locked;
            std::atomic<int> calls{0};
            const auto gone = OnAdded(*dying, [&](IhwsStorage& source, IhwsObject& object) {
                // The second list must not signal again, since set_value and get_future may each
                // be used only once on a promise. The count also shows at the end whether that
                // list was delivered at all.
                if (++calls > 1) return;
                called.set_value();
                locked.get_future().wait();
                // The callback writes through the client that does not own the lock, so its SetU32
                // has to wait in either round.
                IhwsStorage& writer = dyingClientOwnsLock ? *other : source;
                EXPECT_OK(FindObject(writer, IDOf(object))->SetU32(SamplerU32Tag, 1));
                EXPECT_OK(writer.Commit(0, nullptr));
            });
            const _GUID id = CommitSampler(*other);
            called.get_future().wait();
            // This list queues up behind the callback that is still running. It has to be
            // committed before the next step takes the lock, and it must be dropped with the
            // client, which is why calls stays at 1.
            CommitSampler(*other);

            // The uncommitted write makes its client the owner of the lock. Only after that may
            // the callback go on, or it could write before there is anything to wait for.
            ASSERT_OK(FindObject(dyingClientOwnsLock ? *dying : *other, id)->SetI32(SamplerI32Tag, 2));
            locked.set_value();
            EXPECT_TRUE(StaysBlocked(gone));
            EXPECT_EQ(dying.detach()->Release(), 0u);
            // If the dying client owned the lock, its release has already undone the write and
            // freed the lock. Otherwise other still owns it, and the callback can only go on after
            // this commit.
            if (!dyingClientOwnsLock) {
                EXPECT_OK(other->Commit(0, nullptr));
            }

            gone.wait();
            uint32_t mark = 0;
            EXPECT_OK(other->GetObjectU32Value(id, SamplerU32Tag, &mark));
            EXPECT_EQ(mark, 1u);
            // With the dying client as owner the 2 was never committed and falls back to 0. With
            // other as owner it was committed above and stays 2.
            EXPECT_EQ(I32Of(*FindObject(*other, id)), dyingClientOwnsLock ? 0 : 2);
            EXPECT_EQ(calls, 1);
        }
    });
}

TEST_F(ClientObserver, KeepsTheTransactionThatItBeganWhenItsClientIsReleasedMeanwhile) {
    RunBoot([] {
        const auto other = NewClient();
        auto dying = NewClient();
        std::promise<void> written;
        std::promise<void> released;
        const auto gone = OnAdded(*dying, [&](IhwsStorage& source, IhwsObject& object) {
            // This write opens the transaction that has to outlive the release of the client. The
            // test drops its reference only after written is set.
            EXPECT_OK(object.SetI32(SamplerI32Tag, 1));
            written.set_value();
            released.get_future().wait();
            // The test's own reference is gone by now, yet the source must still answer queries
            // and commit for as long as the callback runs.
            EXPECT_TRUE(TryQuery<IhwsFastStorage>(&source));
            EXPECT_OK(source.Commit(0, nullptr));
            // Written after the commit and never committed itself, this value has to vanish when
            // the client ends. The test therefore expects 1 and not 2.
            EXPECT_OK(object.SetI32(SamplerI32Tag, 2));
        });
        const _GUID id = CommitSampler(*other);
        written.get_future().wait();
        dying.reset();
        released.set_value();

        gone.wait();
        // A commit waits for the lock even when it has nothing to write, so this one returns only
        // if the ended client has freed it.
        EXPECT_OK(other->Commit(0, nullptr));
        EXPECT_EQ(I32Of(*FindObject(*other, id)), 1);
    });
}

TEST_F(ClientObserver, MayUseAnObjectThatItKeptUntilTheClientHasLetGoOfIt) {
    RunBoot([] {
        const auto other = NewClient();
        const _GUID id = CommitSampler(*other);
        auto dying = NewClient();

        // The deleter runs when the last copy of the reaction dies, that is while the client lets
        // go of its observer. It takes over the reference that detach gave up and pays it back
        // with Release after a full round of use: query, write, commit and one more write that
        // must be lost.
        std::shared_ptr<IhwsObject> kept(FindObject(*dying, id).detach(), [](IhwsObject* object) {
            Ref<IhwsStorage> client;
            EXPECT_OK(object->GetStorage(client.put()));
            EXPECT_OK(object->SetI32(SamplerI32Tag, 1));
            EXPECT_OK(client->Commit(0, nullptr));
            EXPECT_OK(object->SetI32(SamplerI32Tag, 2));
            object->Release();
        });
        // Moving kept into the reaction leaves no pointer in this scope. With a copy left here,
        // the deleter would run only at the end of the body, after the checks.
        const auto gone = OnAdded(*dying, [kept = std::move(kept)](IhwsStorage&, IhwsObject&) {});
        dying.reset();
        gone.wait();

        EXPECT_OK(other->Commit(0, nullptr));
        EXPECT_EQ(I32Of(*FindObject(*other, id)), 1);
    });
}

TEST_F(ClientObserver, ClientsComeAndGoUnderASteadyStreamOfCommits) {
    RunBoot([] {
        constexpr int kClients = 100;
        const auto writer = NewClient();
        const auto object = FindObject(*writer, CommitSampler(*writer));
        // Each client is dropped right after its observer was added, so deliveries meet clients in
        // any stage of their short lives. Waiting for gone keeps the releases from piling up and
        // finds one that never completes.
        const auto churn = [] {
            for (int i = 0; i < kClients; ++i) {
                auto client = NewClient();
                const auto gone = OnAdded(*client, [](IhwsStorage&, IhwsObject&) {});
                client.reset();
                gone.wait();
            }
        };
        const std::future<void> tasks[] = {OnAnotherTask(churn), OnAnotherTask(churn)};
        for (const auto& task : tasks) {
            // A wait of zero seconds only polls. The writer commits until the first task is done
            // and then until the second is, so there is traffic for as long as either of them
            // runs.
            for (int32_t value = 1; task.wait_for(std::chrono::seconds(0)) != std::future_status::ready; ++value) {
                ASSERT_OK(object->SetI32(SamplerI32Tag, value));
                ASSERT_OK(writer->Commit(0, nullptr));
            }
        }
    });
}

TEST_F(ClientObserver, AHostMayReturnFromMainWithNotificationsQueued) {
    constexpr size_t kCommits = 20;
    RunBoot([] {
        // The first callback goes on committing until the process has gone, and the other lists queue up behind it.
        static IhwsConfiguration* const client = NewClient().detach();
        // The callback is still running when this body returns, so it must not refer to locals. It
        // shares ownership of the promise, and as it never returns, it sets the value just once.
        const auto called = std::make_shared<std::promise<void>>();
        std::ignore = OnAdded(*client, [called](IhwsStorage& source, IhwsObject& object) {
            called->set_value();
            for (;;) {
                object.SetI32(SamplerI32Tag, I32Of(*FindObject(source, IDOf(object))) + 1);
                source.Commit(0, nullptr);
            }
        });
        const auto writer = NewClient();
        for (size_t i = 0; i < kCommits; ++i) CommitSampler(*writer);
        called->get_future().wait();
    });
    // The endless callback only modifies objects, so the next boot must find exactly the 20 that
    // the writer added, although the process ended in the midst of commits.
    RunBoot([&] { EXPECT_EQ(AllObjects(*NewClient()).size(), kCommits); });
}

// The host's way to g_DBGuard.
Ref<IhwsCriticalSection> ProcessWideLock() {
    Ref<IhwsCriticalSection> lock;
    RequireOK(HWS_SERVER(hwsGetProcessWideDatabaseCriticalSection)(reinterpret_cast<void**>(lock.put())),
              "hwsGetProcessWideDatabaseCriticalSection");
    return lock;
}

// Right after a commit the events tasks still hold the lists that they have delivered, and letting go of them takes the
// lock. A host that holds it for a while meanwhile, and adds an observer or lets go of a client whose observers keep no
// object, must not wait for them.
TEST_F(ClientObserver, MayBeAddedAndItsClientReleasedUnderTheProcessWideLockRightAfterACommit) {
    RunBoot(
        [] {
            const auto lock = ProcessWideLock();
            const auto writer = NewClient();
            for (const bool release : {false, true}) {
                SCOPED_TRACE(release);
                auto client = NewClient();
                std::promise<void> heard;
                std::promise<void> locked;
                const std::shared_future<void> isLocked = locked.get_future();
                std::atomic<int> lists{0};
                const auto observer = Observe(*client, [&](const Event& event, IhwsStorage*, IhwsObject*) {
                    // The count goes up at the end of a list only, as the first condition skips
                    // other events. The first list thus holds the events task here, with the list
                    // still in its hands, until the test has the lock.
                    if (event.kind != RecordingObserver::kEnd || ++lists > 1) return;
                    heard.set_value();
                    isLocked.wait();
                });
                CommitSampler(*writer);
                heard.get_future().wait();

                ASSERT_OK(lock->Lock());
                // From here the events task can finish its callback and goes on to drop its list
                // while the lock is taken.
                locked.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the host's own work under the lock
                const auto late = MakeRef<RecordingObserver>();
                EXPECT_OK(client->AddObserver(hwsObserveAll, GUID_NULL, late.get()));
                if (release) client.reset();
                ASSERT_OK(lock->Unlock());

                CommitSampler(*writer);
                if (!release) {
                    EXPECT_TRUE(late->WaitForLists(1));
                    EXPECT_TRUE(observer->WaitForLists(2));
                    // The late observer was added after the first list had been delivered and must
                    // hear the second one only.
                    EXPECT_EQ(late->Ids(RecordingObserver::kEnd).size(), 1u);
                }
            }
        },
        std::chrono::seconds(20));
}

// The client's end lets go of its observer, and so of the object that the observer kept, on the releasing task. A host
// without an open transaction may release a client under the lock.
TEST_F(ClientObserver, ThatKeepsAnObjectMayLoseItsClientUnderTheProcessWideLock) {
    RunBoot(
        [] {
            const auto lock = ProcessWideLock();
            const auto writer = NewClient();
            const auto heard = Observe(*writer);
            const _GUID id = CommitSampler(*writer);
            // The store has begun to tell of the commit, and so will not tell the next client.
            ASSERT_TRUE(heard->WaitForLists(1));
            auto client = NewClient();
            auto end = std::make_shared<std::promise<void>>();
            std::future<void> ended = end->get_future();
            {
                // The inner scope ends this pointer, so the observer's reaction holds the only one
                // left and the object goes exactly when the client drops the observer.
                const std::shared_ptr<IhwsObject> kept(FindObject(*writer, id).detach(), [end](IhwsObject* last) {
                    // The object is released before the signal, so a ready future means that the
                    // release itself got through.
                    last->Release();
                    end->set_value();
                });
                Observe(*client, [kept](auto&&...) {});
            }
            ASSERT_OK(lock->Lock());
            client.reset();
            // The wait happens with the lock still held. If the client left its end to a task that
            // needs the lock, neither side could go on.
            ended.wait();
            ASSERT_OK(lock->Unlock());
            EXPECT_TRUE(FindObject(*writer, id));
        },
        std::chrono::seconds(20));
}

// A host's notifier of the shared configuration writes through its own client, and so waits for another client's
// transaction. That client makes a client and lets go of one meanwhile.
TEST_F(ClientObserver, ClientsMayComeAndGoWhileANotifierWaitsForTheirTransaction) {
    struct Writing final : Implements<IhwsChangeListNotifier> {
        HRESULT NotifyChanges(IhwsChangeList*) override {
            // The commit below leads to a further list, and so do others. Answering only the first
            // call keeps the notifier from feeding itself and from setting its promises twice.
            if (calls++ != 0) return S_OK;
            called.set_value();
            owned.get_future().wait();
            EXPECT_OK(FindObject(*client, id)->SetU32(SamplerU32Tag, 7));
            EXPECT_OK(client->Commit(0, nullptr));
            written.set_value();
            return S_OK;
        }

        // Members are initialised in the order of their declaration, and id is committed through
        // client, so client has to come first.
        Ref<IhwsConfiguration> client = NewClient();
        _GUID id = CommitSampler(*client);
        std::atomic<int> calls{0};
        std::promise<void> called;
        std::promise<void> owned;
        std::promise<void> written;
    };
    RunBoot(
        [] {
            const auto owner = NewClient();
            auto spare = NewClient();
            const auto notifier = MakeRef<Writing>();
            const auto source = TryQuery<IhwsChangeListSource>(SharedConfiguration().get());
            ASSERT_TRUE(source);
            ASSERT_OK(source->AddNotifier(notifier.get()));

            CommitSampler(*owner);
            notifier->called.get_future().wait();
            // The owner takes the lock first and opens the gate second, so that the notifier's
            // SetU32 is sure to find it taken.
            ASSERT_OK(FindObject(*owner, notifier->id)->SetI32(SamplerI32Tag, 3));
            notifier->owned.set_value();

            // Both steps, making a client and releasing one, run on the task whose commit the
            // notifier waits for. If either waited for the notifier, the commit below would never
            // be reached.
            const auto made = NewClient();
            EXPECT_EQ(spare.detach()->Release(), 0u);
            EXPECT_OK(owner->Commit(0, nullptr));
            notifier->written.get_future().wait();
            EXPECT_OK(source->RemoveNotifier(notifier.get()));

            // The client made in the meantime has to see both transactions: the owner's 3 and the
            // notifier's 7 on the same object.
            const auto object = FindObject(*made, notifier->id);
            EXPECT_EQ(I32Of(*object), 3);
            uint32_t mark = 0;
            EXPECT_OK(object->GetU32(SamplerU32Tag, &mark));
            EXPECT_EQ(mark, 7u);
        },
        std::chrono::seconds(20));
}

// A removed observer's last Release waits for another client's transaction, and that client adds an observer meanwhile.
TEST_F(ClientObserver, MayBeAddedWhileARemovedOneWaitsForTheTransactionOfTheAdder) {
    RunBoot(
        [] {
            const auto owner = NewClient();
            const auto writer = NewClient();
            const auto client = NewClient();
            const _GUID id = CommitSampler(*writer);
            std::promise<void> releasing;
            IhwsStorageObserver* leaving = nullptr;
            {
                // A shared_ptr runs its deleter even for a null pointer, which makes this one a
                // plain hook for the moment when the last copy of the reaction dies.
                const std::shared_ptr<void> farewell(nullptr, [&](void*) {
                    releasing.set_value();
                    EXPECT_OK(FindObject(*writer, id)->SetU32(SamplerU32Tag, 5));
                    EXPECT_OK(writer->Commit(0, nullptr));
                });
                const auto observer = MakeRef<RecordingObserver>([farewell](auto&&...) {});
                // After this scope the client holds the only reference. The bare pointer stays
                // valid until RemoveObserver, which gives that reference up.
                leaving = observer.get();
                ASSERT_OK(client->AddObserver(hwsObserveAll, GUID_NULL, leaving));
            }
            ASSERT_OK(FindObject(*owner, id)->SetI32(SamplerI32Tag, 4));
            // RemoveObserver runs the farewell, and that waits for the owner's transaction. On
            // this task it would block the very commit that ends the wait.
            auto removed = OnAnotherTask([&] { return client->RemoveObserver(leaving); });
            releasing.get_future().wait();

            const auto successor = Observe(*client);
            EXPECT_OK(owner->Commit(0, nullptr));
            EXPECT_OK(removed.get());
            // Two lists are due: the owner's commit, and then the one that the farewell makes once
            // it gets the lock.
            EXPECT_TRUE(successor->WaitForLists(2));
            uint32_t mark = 0;
            EXPECT_OK(owner->GetObjectU32Value(id, SamplerU32Tag, &mark));
            EXPECT_EQ(mark, 5u);
        },
        std::chrono::seconds(20));
}

// A list is on its way to a client through the shared configuration just as the client's last Release lets go of the
// client's observers. Each round holds the events task back in a notifier that is told before the client's, and wakes
// it and the releasing task at once, so that the two meet in many ways: the list may reach the client before, during or
// after its Close, or even while it lets go of everything.
TEST_F(ClientObserver, ALastReleaseThatMeetsADeliveryToItsClientLeavesNothingBehind) {
    // Both counters only grow, under the mutex. The call with number n sleeps until opened reaches
    // n: in round 3 the third call finds opened at 2 and waits, and WaitAndOpen(3) wakes it.
    struct Gate final : Implements<IhwsChangeListNotifier> {
        HRESULT NotifyChanges(IhwsChangeList*) override {
            std::unique_lock lock(mutex);
            ++entered;
            changed.notify_all();
            changed.wait(lock, [&] { return opened >= entered; });
            return S_OK;
        }

        // Waiting for the call first makes sure that the events task is held back here before the
        // round is opened.
        void WaitAndOpen(int round) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return entered >= round; });
            opened = round;
            changed.notify_all();
        }

        // Lets every call through, as the removal waits for one that is under way.
        void OpenForGood() {
            const std::lock_guard lock(mutex);
            opened = std::numeric_limits<int>::max();
            changed.notify_all();
        }

        // The releasing task sleeps on the same condition as NotifyChanges, so one notify_all
        // starts both and lets them race.
        void WaitUntilOpen(int round) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return opened >= round; });
        }

        std::mutex mutex;
        std::condition_variable changed;
        int entered = 0;
        int opened = 0;
    };
    RunBoot(
        [] {
            constexpr int kRounds = 1000;
            const auto writer = NewClient();
            // The object exists before the rounds begin, and these only modify it. The clients'
            // reactions thus have nothing to do, and only their futures count.
            const auto object = FindObject(*writer, CommitSampler(*writer));
            const auto gate = MakeRef<Gate>();
            const auto source = TryQuery<IhwsChangeListSource>(SharedConfiguration().get());
            ASSERT_TRUE(source);
            ASSERT_OK(source->AddNotifier(gate.get()));
            for (int round = 1; round <= kRounds; ++round) {
                auto client = NewClient();
                const auto gone = OnAdded(*client, [](IhwsStorage&, IhwsObject&) {});
                ASSERT_OK(object->SetI32(SamplerI32Tag, round));
                ASSERT_OK(writer->Commit(0, nullptr));
                auto releasing = OnAnotherTask([&] {
                    gate->WaitUntilOpen(round);
                    client.reset();
                });
                gate->WaitAndOpen(round);
                // The task uses client and round by reference, so it has to be finished before the
                // round ends.
                releasing.get();
                gone.wait();
            }
            gate->OpenForGood();
            EXPECT_OK(source->RemoveNotifier(gate.get()));
        },
        std::chrono::seconds(60));
}

}  // namespace
