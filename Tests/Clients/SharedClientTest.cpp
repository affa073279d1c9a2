// One client shared by several tasks, with plug-ins that hand work to tasks of their own and releases at awkward
// moments: no write is lost or filed under another's name, and nobody waits for ever.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "ScriptedExperts.h"
#include "Support/RecordingObserver.h"
#include "Support/Signal.h"
#include "Tasks.h"

namespace {

constexpr std::chrono::seconds kTimeout(30);

class SharedClient : public ServerFixture {
protected:
    void InstallExperts(const std::string& more = "") { InstallScriptedExperts(m_Root, more); }
};

// An object expert of samplers, with hooks around each write.
constexpr const char* kSamplerHooks =
    "[ObjectExpert]\nModule = scripted.out\nID = {7C000A03-2222-4333-8401-020304050607}\n"
    "Classes = {3C641C82-255B-4EB4-BC8A-CAA6222BF099}\nAttributeHooks = yes\n";

// The ids that the sampler expert was asked to add resources for.
class Additions {
public:
    void Note(const _GUID& id) {
        const std::lock_guard lock(m_Mutex);
        m_Ids.push_back(id);
    }
    bool Has(const _GUID& id) {
        const std::lock_guard lock(m_Mutex);
        return std::find(m_Ids.begin(), m_Ids.end(), id) != m_Ids.end();
    }

private:
    std::mutex m_Mutex;
    std::vector<_GUID> m_Ids;
};

// Task A commits; while the sampler expert's slow Add is under way, task B adds a sampler through the same client. That
// sampler is the client's, not the expert's: its expert is asked about it too, before it is durable or by the next
// commit.
TEST_F(SharedClient, AWriteFromAnotherTaskDuringACommitIsTheClientsOwn) {
    InstallExperts();
    RunBoot(
        [&] {
            Reactions experts;
            Additions added;
            Signal inAdd;
            Signal written;
            experts.react = [&](const ExpertCall& call) {
                if (call.expert != kSamplerExpert || call.name != "Add") return S_OK;
                added.Note(IDOf(*call.object));
                if (!inAdd.IsSet()) {
                    inAdd.Set();
                    written.Wait();
                }
                return S_OK;
            };
            const auto client = NewClient(hwsOptionNoInitialExpertRun);

            auto committing = OnAnotherTask([&] {
                NewObject(*client);
                return client->Commit(0, nullptr);
            });
            inAdd.Wait();
            const _GUID late = IDOf(*NewObject(*client));
            written.Set();
            EXPECT_OK(committing.get());
            EXPECT_TRUE(Succeeded(client->Commit(0, nullptr)));

            EXPECT_TRUE(added.Has(late));
            EXPECT_TRUE(FindObject(*NewClient(), late));
        },
        kTimeout);
}

// Task A runs the experts, and the sampler expert's slow Synchronize fails; meanwhile task B adds a sampler through the
// same client. B's write answered S_OK: the expert's failure must not undo it.
TEST_F(SharedClient, AWriteFromAnotherTaskDuringAFailingExpertRunStays) {
    InstallExperts();
    RunBoot(
        [&] {
            Reactions experts;
            Signal inRun;
            Signal written;
            experts.react = [&](const ExpertCall& call) {
                if (call.expert != kSamplerExpert || call.name != "Synchronize" || inRun.IsSet()) return S_OK;
                inRun.Set();
                written.Wait();
                return E_FAIL;
            };
            const auto client = NewClient(hwsOptionNoInitialExpertRun);

            auto running = OnAnotherTask([&] { return client->RunResourceExperts(0, nullptr); });
            inRun.Wait();
            const _GUID late = IDOf(*NewObject(*client));
            written.Set();
            EXPECT_TRUE(Succeeded(running.get()));
            EXPECT_TRUE(Succeeded(client->Commit(0, nullptr)));

            EXPECT_TRUE(FindObject(*NewClient(), late));
        },
        kTimeout);
}

// Only the first sampler write of the main task is hooked.
thread_local bool t_Hooked = false;

// As before, but task B's write is still under way, in an AfterSet hook, when the expert's call returns and the commit
// takes what that expert changed. B's change is still the client's: the object expert commits it, as any of the
// client's own.
TEST_F(SharedClient, AWriteThatStraddlesTheEndOfAnExpertsCallIsTheClientsOwn) {
    InstallExperts(kSamplerHooks);
    RunBoot(
        [&] {
            Reactions experts;
            const auto client = NewClient(hwsOptionNoInitialExpertRun);
            const _GUID id = CommitSampler(*client, 1);
            const auto object = FindObject(*client, id);
            std::atomic<bool> told{false};
            Signal inAdd;
            Signal written;
            experts.react = [&](const ExpertCall& call) {
                if (call.name == "AfterSet" && std::exchange(t_Hooked, false)) {
                    written.Set();
                    // The expert's call returns meanwhile, and the commit goes on with what it changed.
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    return S_OK;
                }
                if (call.name == "Commit" && IDOf(*call.object) == id) told = true;
                if (call.expert == kSamplerExpert && call.name == "Add" && !inAdd.IsSet()) {
                    inAdd.Set();
                    written.Wait();
                }
                return S_OK;
            };
            const auto watcher = NewClient();
            const auto observer = MakeRef<RecordingObserver>();
            ASSERT_OK(watcher->AddObserver(hwsObserveAll, GUID_NULL, observer.get()));

            auto committing = OnAnotherTask([&] {
                NewObject(*client);
                return client->Commit(0, nullptr);
            });
            inAdd.Wait();
            t_Hooked = true;
            EXPECT_OK(object->SetI32(SamplerI32Tag, 2));
            EXPECT_OK(committing.get());
            EXPECT_TRUE(Succeeded(client->Commit(0, nullptr)));

            EXPECT_TRUE(told);
            EXPECT_EQ(I32Of(*FindObject(*NewClient(), id)), 2);

            // The other clients hear of it in a list of the client's, not of the expert's.
            ASSERT_TRUE(observer->WaitForLists(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::vector<_GUID> sources;
            bool heard = false;
            for (const auto& event : observer->Events()) {
                if (event.kind == RecordingObserver::kBegin) sources.push_back(event.id);
                if (event.kind == RecordingObserver::kEnd && !sources.empty()) sources.pop_back();
                if (event.kind == RecordingObserver::kModified && event.id == id) {
                    heard = true;
                    EXPECT_FALSE(!sources.empty() && sources.back() == kSamplerExpert);
                }
            }
            EXPECT_TRUE(heard);
        },
        kTimeout);
}

// A hook of a write that joined another task's commit commits, reverts or lets go of the lock of that client. The
// commit waits for the write, so each of these does nothing and answers at once, as from inside the commit.
TEST_F(SharedClient, AHookOfAWriteThatJoinedACommitMayNotEndIt) {
    InstallExperts(kSamplerHooks);
    RunBoot(
        [&] {
            Reactions experts;
            const auto client = NewClient(hwsOptionNoInitialExpertRun);
            const _GUID id = CommitSampler(*client, 1);
            const auto object = FindObject(*client, id);
            Signal inAdd;
            Signal written;
            HRESULT committed = E_FAIL;
            HRESULT reverted = E_FAIL;
            experts.react = [&](const ExpertCall& call) {
                if (call.name == "AfterSet" && std::exchange(t_Hooked, false)) {
                    written.Set();
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    committed = client->Commit(0, nullptr);
                    reverted = client->Revert();
                    TryQuery<IhwsTransactionLockCfg>(client.get())->ReleaseTransactionLock(GUID_NULL);
                    return S_OK;
                }
                if (call.expert == kSamplerExpert && call.name == "Add" && !inAdd.IsSet()) {
                    inAdd.Set();
                    written.Wait();
                }
                return S_OK;
            };

            auto committing = OnAnotherTask([&] {
                NewObject(*client);
                return client->Commit(0, nullptr);
            });
            inAdd.Wait();
            t_Hooked = true;
            EXPECT_OK(object->SetI32(SamplerI32Tag, 2));
            EXPECT_OK(committing.get());
            EXPECT_EQ(committed, HWS_S_COMMIT_IN_PROGRESS);
            EXPECT_OK(reverted);
            EXPECT_TRUE(Succeeded(client->Commit(0, nullptr)));
            EXPECT_EQ(I32Of(*FindObject(*NewClient(), id)), 2);
        },
        kTimeout);
}
// The object whose next write, on this task, the stress test's hook hands on.
thread_local IhwsObject* t_HookTarget = nullptr;

// An AfterSet hook hands work to a task of its own that writes through the same client, and waits for it.
TEST_F(SharedClient, AHookMayWaitForATaskThatWritesThroughTheSameClient) {
    InstallExperts(kSamplerHooks);
    RunBoot(
        [&] {
            Reactions experts;
            const auto client = NewClient(hwsOptionNoInitialExpertRun);
            const _GUID id = CommitSampler(*client, 1);
            const auto object = FindObject(*client, id);
            HRESULT helpers = E_FAIL;
            experts.react = [&](const ExpertCall& call) {
                if (call.name != "AfterSet" || !std::exchange(t_Hooked, false)) return S_OK;
                helpers = OnAnotherTask([&] { return object->SetU32(SamplerU32Tag, 7); }).get();
                return S_OK;
            };
            t_Hooked = true;
            EXPECT_OK(object->SetI32(SamplerI32Tag, 2));
            EXPECT_OK(helpers);
            EXPECT_OK(client->Commit(0, nullptr));

            const auto seen = FindObject(*NewClient(), id);
            EXPECT_EQ(I32Of(*seen), 2);
            uint32_t mark = 0;
            EXPECT_OK(seen->GetU32(SamplerU32Tag, &mark));
            EXPECT_EQ(mark, 7u);
        },
        kTimeout);
}

// An AfterSet hook hands the client's last Release to a task of its own and waits for it. That Release does not wait
// for the write under way, which keeps the client in memory; the client closes once the write has returned, and undoes
// it.
TEST_F(SharedClient, ALastReleaseOnAnotherTaskDoesNotWaitForAWriteUnderWay) {
    InstallExperts(kSamplerHooks);
    RunBoot(
        [&] {
            Reactions experts;
            const auto other = NewClient(hwsOptionNoInitialExpertRun);
            const _GUID id = CommitSampler(*other, 1);
            Ref<IhwsConfiguration> client = NewClient(hwsOptionNoInitialExpertRun);
            const auto object = FindObject(*client, id);
            experts.react = [&](const ExpertCall& call) {
                if (call.name != "AfterSet" || !std::exchange(t_Hooked, false)) return S_OK;
                OnAnotherTask([&] { client = nullptr; }).wait();
                return S_OK;
            };
            t_Hooked = true;
            object->SetI32(SamplerI32Tag, 2);
            EXPECT_FALSE(client);
            EXPECT_EQ(object->SetI32(SamplerI32Tag, 3), E_UNEXPECTED);
            EXPECT_EQ(I32Of(*FindObject(*other, id)), 1);
            ASSERT_OK(FindObject(*other, id)->SetI32(SamplerI32Tag, 4));
            EXPECT_OK(other->Commit(0, nullptr));
        },
        kTimeout);
}

// The same while an expert run or a commit of the client is under way on a third task, before its cascade takes writes
// from other tasks, or with none to take: the write from the second task must not hold anything that the hook's own
// task needs.
TEST_F(SharedClient, AHookMayWaitForATaskThatWritesThroughTheSameClientDuringItsOperation) {
    InstallExperts(kSamplerHooks);
    RunBoot(
        [&] {
            Reactions experts;
            const auto client = NewClient(hwsOptionNoInitialExpertRun);
            const _GUID id = CommitSampler(*client, 1);
            const auto object = FindObject(*client, id);
            Signal inRun;
            Signal written;
            HRESULT helpers = E_FAIL;
            experts.react = [&](const ExpertCall& call) {
                if (call.expert == kSamplerExpert && call.name == "Synchronize" && !inRun.IsSet()) {
                    inRun.Set();
                    written.Wait();
                }
                if (call.name != "AfterSet" || !std::exchange(t_Hooked, false)) return S_OK;
                helpers = OnAnotherTask([&] { return object->SetU32(SamplerU32Tag, 7); }).get();
                return S_OK;
            };
            auto running = OnAnotherTask([&] { return client->RunResourceExperts(0, nullptr); });
            inRun.Wait();
            EXPECT_OK(OnAnotherTask([&] {
                          t_Hooked = true;
                          return object->SetI32(SamplerI32Tag, 2);
                      }).get());
            written.Set();
            EXPECT_TRUE(Succeeded(running.get()));
            EXPECT_OK(helpers);
            EXPECT_OK(client->Commit(0, nullptr));

            const auto seen = FindObject(*NewClient(), id);
            EXPECT_EQ(I32Of(*seen), 2);
            uint32_t mark = 0;
            EXPECT_OK(seen->GetU32(SamplerU32Tag, &mark));
            EXPECT_EQ(mark, 7u);
        },
        kTimeout);
}

// An observer whose final Release waits for `go`, after it has set `releasing`.
IhwsStorageObserver* AddSlowToLeave(IhwsStorage& client, std::promise<void>& releasing, std::shared_future<void> go) {
    const std::shared_ptr<void> farewell(nullptr, [&releasing, go](void*) {
        releasing.set_value();
        go.wait();
    });
    const auto observer = MakeRef<RecordingObserver>([farewell](auto&&...) {});
    RequireOK(client.AddObserver(hwsObserveAll, GUID_NULL, observer.get()), "AddObserver");
    return observer.get();
}

// While task A's last Release lets go of the client's observers, task B is handed the client again through one of its
// objects. Its write must not answer S_OK and then be undone.
TEST_F(SharedClient, AWriteDuringTheLastReleaseAnswersUnexpected) {
    RunBoot(
        [] {
            const auto other = NewClient();
            const _GUID id = CommitSampler(*other, 1);
            auto client = NewClient();
            const auto object = FindObject(*client, id);
            std::promise<void> releasing;
            std::promise<void> go;
            AddSlowToLeave(*client, releasing, go.get_future().share());

            auto release = OnAnotherTask([&] { client = nullptr; });
            releasing.get_future().wait();

            Ref<IhwsStorage> storage;
            const HRESULT handed = object->GetStorage(storage.put());
            EXPECT_EQ(handed, E_UNEXPECTED);
            EXPECT_EQ(object->SetI32(SamplerI32Tag, 2), E_UNEXPECTED);
            if (storage) {
                EXPECT_EQ(storage->Commit(0, nullptr), E_UNEXPECTED);
                storage = nullptr;
            }
            go.set_value();
            release.get();
            EXPECT_EQ(I32Of(*FindObject(*other, id)), 1);
        },
        kTimeout);
}

// An expert's call in task A's commit lets go of the client's last reference, so the client closes once the commit has
// ended. Meanwhile task B asks one of the client's objects for its client: nobody uses the client any more, and it is
// not handed out again.
TEST_F(SharedClient, AClientWhoseLastUserHasGoneIsNotHandedOutAgain) {
    InstallExperts();
    RunBoot(
        [&] {
            Reactions experts;
            Signal released;
            Signal asked;
            Ref<IhwsConfiguration> client = NewClient(hwsOptionNoInitialExpertRun);
            IhwsConfiguration* const raw = client.get();
            const auto object = NewObject(*client);
            experts.react = [&](const ExpertCall& call) {
                if (call.expert != kSamplerExpert || call.name != "Add" || released.IsSet()) return S_OK;
                client = nullptr;
                released.Set();
                asked.Wait();
                return S_OK;
            };

            auto committing = OnAnotherTask([&] { return raw->Commit(0, nullptr); });
            released.Wait();
            Ref<IhwsStorage> storage;
            EXPECT_EQ(object->GetStorage(storage.put()), E_UNEXPECTED);
            storage = nullptr;
            asked.Set();
            EXPECT_OK(committing.get());
            EXPECT_EQ(object->GetStorage(storage.put()), E_UNEXPECTED);
        },
        kTimeout);
}

// Task A commits, and the sampler expert's Add hands the client's last Release to a task of its own and waits for it.
// That Release does not wait for the commit under way, which keeps the client in memory; the client closes once the
// commit has ended, and what it committed stays.
TEST_F(SharedClient, ALastReleaseOnAnotherTaskDoesNotWaitForTheClientsCommit) {
    InstallExperts();
    RunBoot(
        [&] {
            Reactions experts;
            Ref<IhwsConfiguration> client = NewClient(hwsOptionNoInitialExpertRun);
            IhwsConfiguration* const raw = client.get();
            const _GUID id = IDOf(*NewObject(*client));
            bool handed = false;
            experts.react = [&](const ExpertCall& call) {
                if (call.expert != kSamplerExpert || call.name != "Add" || std::exchange(handed, true)) return S_OK;
                OnAnotherTask([&] { client = nullptr; }).wait();
                return S_OK;
            };

            EXPECT_OK(raw->Commit(0, nullptr));
            EXPECT_FALSE(client);
            EXPECT_TRUE(FindObject(*NewClient(), id));
        },
        kTimeout);
}

// As before, but task B goes on writing through one of the client's objects as the commit ends and the close that it
// put off begins. Each write either answers S_OK and stays, or is refused: none that answered S_OK is undone.
TEST_F(SharedClient, AWriteAsAPutOffCloseBeginsStaysOrIsRefused) {
    InstallExperts();
    RunBoot(
        [&] {
            constexpr int kRounds = 40;
            Reactions experts;
            const auto other = NewClient(hwsOptionNoInitialExpertRun);
            const _GUID id = CommitSampler(*other, 0);
            int32_t value = 0;
            for (int round = 0; round < kRounds; ++round) {
                Signal released;
                Ref<IhwsConfiguration> client = NewClient(hwsOptionNoInitialExpertRun);
                IhwsConfiguration* const raw = client.get();
                const auto object = FindObject(*client, id);
                NewObject(*client);
                experts.react = [&](const ExpertCall& call) {
                    if (call.expert != kSamplerExpert || call.name != "Add" || released.IsSet()) return S_OK;
                    client = nullptr;
                    released.Set();
                    return S_OK;
                };

                auto committing = OnAnotherTask([&] { return raw->Commit(0, nullptr); });
                released.Wait();
                int32_t kept = -1;
                HRESULT written = S_OK;
                while ((written = object->SetI32(SamplerI32Tag, ++value)) == S_OK) kept = value;
                EXPECT_EQ(written, E_UNEXPECTED);
                EXPECT_OK(committing.get());
                experts.react = nullptr;
                if (kept != -1) {
                    EXPECT_EQ(I32Of(*FindObject(*other, id)), kept) << "round " << round;
                }
            }
        },
        kTimeout);
}

// An observer's final Release, as the client's last Release lets go of it, is handed the client again through an
// object that it kept, and adds an observer to it: that observer would never hear anything, so it is refused.
TEST_F(SharedClient, AnObserverAddedDuringTheLastReleaseIsRefused) {
    RunBoot(
        [] {
            const auto writer = NewClient();
            const _GUID id = CommitSampler(*writer, 1);
            auto client = NewClient();
            HRESULT added = E_FAIL;
            std::promise<void> ended;
            {
                const std::shared_ptr<IhwsObject> kept(FindObject(*client, id).detach(), [&](IhwsObject* last) {
                    Ref<IhwsStorage> storage;
                    added = last->GetStorage(storage.put());
                    if (storage) {
                        added = storage->AddObserver(hwsObserveAll, GUID_NULL, MakeRef<RecordingObserver>().get());
                    }
                    storage = nullptr;
                    last->Release();
                    ended.set_value();
                });
                const auto observer = MakeRef<RecordingObserver>([kept](auto&&...) {});
                ASSERT_OK(client->AddObserver(hwsObserveAll, GUID_NULL, observer.get()));
            }
            client = nullptr;
            ended.get_future().wait();
            EXPECT_EQ(added, E_UNEXPECTED);
        },
        kTimeout);
}

// A task with an open transaction removes an observer from another client; the removal gives up waiting, and the
// observer's final Release, on that client's events task, waits for the transaction. The same task then releases the
// client, and goes on to commit.
TEST_F(SharedClient, ALastReleaseInATransactionDoesNotWaitForAnEventsTaskThatWaitsForIt) {
    RunBoot(
        [] {
            const auto owner = NewClient();
            const auto writer = NewClient();
            auto client = NewClient();
            const _GUID id = CommitSampler(*writer);
            std::promise<void> releasing;
            HRESULT farewellWrite = E_FAIL;
            IhwsStorageObserver* leaving = nullptr;
            {
                const std::shared_ptr<void> farewell(nullptr, [&](void*) {
                    releasing.set_value();
                    farewellWrite = FindObject(*writer, id)->SetU32(SamplerU32Tag, 5);
                    EXPECT_OK(writer->Commit(0, nullptr));
                });
                const auto observer = MakeRef<RecordingObserver>([farewell](auto&&...) {});
                leaving = observer.get();
                ASSERT_OK(client->AddObserver(hwsObserveAll, GUID_NULL, leaving));
            }
            ASSERT_OK(FindObject(*owner, id)->SetI32(SamplerI32Tag, 4));
            EXPECT_OK(client->RemoveObserver(leaving));
            releasing.get_future().wait();
            client = nullptr;

            EXPECT_OK(owner->Commit(0, nullptr));
            const auto later = NewClient();
            for (uint32_t mark = 0; mark != 5;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ASSERT_OK(later->GetObjectU32Value(id, SamplerU32Tag, &mark));
            }
            EXPECT_OK(farewellWrite);
        },
        std::chrono::seconds(20));
}

// A host notifier that records each list through a client of its own, and the host state that it uses.
struct Recorder final : Implements<IhwsChangeListNotifier> {
    struct Host {
        Ref<IhwsConfiguration> client;
        std::atomic<bool> alive{true};
    };

    HRESULT NotifyChanges(IhwsChangeList*) override {
        entered.Set();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!host->alive) misused = true;
        return S_OK;
    }

    std::shared_ptr<Host> host = std::make_shared<Host>();
    Signal entered;
    std::atomic<bool> misused{false};
};

// Once RemoveNotifier has returned on a task that holds none of the server's locks, no call to the notifier is under
// way, so the host may free what the notifier uses.
TEST_F(SharedClient, RemoveNotifierReturnsOnceNoCallToItIsUnderWay) {
    RunBoot(
        [] {
            const auto writer = NewClient();
            const auto shared = SharedConfiguration();
            const auto lists = TryQuery<IhwsChangeListSource>(shared.get());
            const auto recorder = MakeRef<Recorder>();
            recorder->host->client = NewClient();
            ASSERT_OK(lists->AddNotifier(recorder.get()));

            CommitSampler(*writer);
            recorder->entered.Wait();
            EXPECT_OK(OnAnotherTask([&] { return lists->RemoveNotifier(recorder.get()); }).get());
            recorder->host->alive = false;
            recorder->host->client = nullptr;

            CommitSampler(*writer);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(recorder->misused);
        },
        kTimeout);
}

// A task wrote through a client in an earlier transaction of that client, which another task has ended; another task
// has begun the next. The first task holds none of the server's locks now, so its removal of a notifier waits for the
// call under way.
TEST_F(SharedClient, RemoveNotifierOnATaskWhoseTransactionHasEndedWaits) {
    struct Slow final : Implements<IhwsChangeListNotifier> {
        HRESULT NotifyChanges(IhwsChangeList*) override {
            entered.Set();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ended = true;
            return S_OK;
        }
        Signal entered;
        std::atomic<bool> ended{false};
    };
    RunBoot(
        [] {
            const auto writer = NewClient();
            const auto client = NewClient();
            const _GUID id = CommitSampler(*writer, 1);
            const auto object = FindObject(*client, id);
            const auto lists = TryQuery<IhwsChangeListSource>(SharedConfiguration().get());
            const auto slow = MakeRef<Slow>();
            ASSERT_OK(lists->AddNotifier(slow.get()));

            ASSERT_OK(object->SetI32(SamplerI32Tag, 2));
            ASSERT_OK(OnAnotherTask([&] { return client->Commit(0, nullptr); }).get());
            slow->entered.Wait();
            ASSERT_OK(OnAnotherTask([&] { return object->SetI32(SamplerI32Tag, 3); }).get());

            EXPECT_OK(lists->RemoveNotifier(slow.get()));
            EXPECT_TRUE(slow->ended);
            EXPECT_OK(client->Commit(0, nullptr));
        },
        kTimeout);
}

// A host notifier's call on the old store's events task writes through a client of its own, and so waits for the
// transaction of another client. The host sets another store meanwhile, and that other client then commits: nobody
// waits for ever.
TEST_F(SharedClient, SettingTheStoreWhileANotifierWaitsForATransaction) {
    struct Writing final : Implements<IhwsChangeListNotifier> {
        HRESULT NotifyChanges(IhwsChangeList*) override {
            if (entered.IsSet()) return S_OK;
            entered.Set();
            go.Wait();
            Ref<IhwsObject> object;
            written = client->CreateInstance(SamplerID, true, object.put());
            client->Commit(0, nullptr);
            return S_OK;
        }
        Ref<IhwsConfiguration> client;
        Signal entered;
        Signal go;
        std::atomic<HRESULT> written{E_FAIL};
    };
    RunBoot(
        [] {
            const auto writer = NewClient();
            const auto owner = NewClient();
            const _GUID id = CommitSampler(*writer, 1);
            Ref<IhwsStorage> store;
            ASSERT_OK(HWS_SERVER(hwsinCreateStorage)(kOtherStoreURL, 0, store.put()));
            const auto shared = SharedConfiguration();
            const auto lists = TryQuery<IhwsChangeListSource>(shared.get());
            const auto writing = MakeRef<Writing>();
            writing->client = NewClient();
            ASSERT_OK(lists->AddNotifier(writing.get()));

            CommitSampler(*writer);
            writing->entered.Wait();
            ASSERT_OK(FindObject(*owner, id)->SetI32(SamplerI32Tag, 4));
            auto setting = OnAnotherTask([&] { return shared->SetStorage(store.get()); });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            writing->go.Set();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            auto committing = OnAnotherTask([&] { return owner->Commit(0, nullptr); });
            EXPECT_EQ(committing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
            EXPECT_EQ(setting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
            if (committing.wait_for(std::chrono::seconds(0)) != std::future_status::ready) std::_Exit(1);
            EXPECT_OK(committing.get());
            EXPECT_OK(setting.get());
            lists->RemoveNotifier(writing.get());
            writing->client = nullptr;
        },
        kTimeout);
}

// One task reads and writes through a client, outside any commit, while another moves the shared configuration between
// two stores: each call finds one store or the other, never one that is being let go of.
TEST_F(SharedClient, ReadsAndWritesOutsideACommitWhileTheStoreMoves) {
    RunBoot(
        [] {
            const auto client = NewClient();
            const auto shared = SharedConfiguration();
            Ref<IhwsStorage> stores[2];
            ASSERT_OK(HWS_SERVER(hwsinCreateStorage)(kOtherStoreURL, 0, stores[0].put()));
            ASSERT_OK(HWS_SERVER(hwsinCreateStorage)(u"/c/zo-rt/system/third.hws", 0, stores[1].put()));
            std::atomic<bool> moving{true};
            auto user = OnAnotherTask([&] {
                int rounds = 0;
                for (; moving || rounds < 20; ++rounds) {
                    Ref<IhwsObject> object;
                    if (Failed(client->CreateInstance(SamplerID, true, object.put()))) continue;
                    object->SetI32(SamplerI32Tag, rounds);
                    int32_t value = 0;
                    client->GetObjectI32Value(IDOf(*object), SamplerI32Tag, &value);
                    Ref<IhwsObject> again;
                    client->GetObject(IDOf(*object), again.put());
                    if (rounds % 8 == 0) client->Revert();
                }
                return rounds;
            });
            for (int move = 0; move < 40; ++move) EXPECT_OK(shared->SetStorage(stores[move % 2].get()));
            moving = false;
            EXPECT_GE(user.get(), 20);
            EXPECT_OK(client->Revert());
        },
        kTimeout);
}

// Seeded, and brief unless HWS_STRESS_SECONDS says otherwise; HWS_STRESS_SEED replays a run's choices. Three tasks
// write and commit through one client at once, while another makes clients with observers and lets go of them as lists
// reach them, and a notifier that records through a client of its own is added and removed from a task that holds no
// lock, after which its host state is freed. Some of the writers' writes run an AfterSet hook that hands a write
// through the same client to a task of its own, and waits for it. No write that answered S_OK may be lost, and no
// notifier may be called once its removal has answered S_OK.
TEST_F(SharedClient, StressOneClientAmongSeveralTasks) {
    const char* seedText = std::getenv("HWS_STRESS_SEED");
    const char* secondsText = std::getenv("HWS_STRESS_SECONDS");
    const uint64_t seed = seedText ? std::strtoull(seedText, nullptr, 0) : std::random_device()();
    const double seconds = secondsText ? std::atof(secondsText) : 1.0;
    std::printf("HWS_STRESS_SEED=%llu HWS_STRESS_SECONDS=%g\n", static_cast<unsigned long long>(seed), seconds);
    SCOPED_TRACE("HWS_STRESS_SEED=" + std::to_string(seed));
    InstallExperts(kSamplerHooks);
    RunBoot(
        [&] {
            constexpr int kWriters = 3;
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            std::mutex mutex;
            std::vector<_GUID> written;                        // each answered S_OK
            std::vector<std::pair<_GUID, uint32_t>> handedOn;  // what a hook's task wrote, and which answered S_OK
            std::atomic<uint32_t> marks{0};
            std::atomic<bool> misused{false};

            Reactions experts;
            experts.react = [&](const ExpertCall& call) {
                if (call.name != "AfterSet" || !t_HookTarget) return S_OK;
                IhwsObject* const object = std::exchange(t_HookTarget, nullptr);
                const uint32_t mark = ++marks;
                if (OnAnotherTask([&] { return object->SetU32(SamplerU32Tag, mark); }).get() == S_OK) {
                    const std::lock_guard lock(mutex);
                    handedOn.emplace_back(IDOf(*object), mark);
                }
                return S_OK;
            };
            const auto shared = NewClient();

            std::vector<std::future<void>> tasks;
            for (int writer = 0; writer < kWriters; ++writer) {
                tasks.push_back(OnAnotherTask([&, writer] {
                    std::mt19937_64 random(seed + writer);
                    while (std::chrono::steady_clock::now() < end) {
                        Ref<IhwsObject> object;
                        if (Succeeded(shared->CreateInstance(SamplerID, true, object.put()))) {
                            {
                                const std::lock_guard lock(mutex);
                                written.push_back(IDOf(*object));
                            }
                            if (random() % 4 == 0) {
                                t_HookTarget = object.get();
                                EXPECT_OK(object->SetI32(SamplerI32Tag, 1));
                                t_HookTarget = nullptr;
                            }
                        }
                        if (random() % 3 == 0) {
                            EXPECT_OK(shared->Commit(0, nullptr));
                        }
                    }
                }));
            }
            tasks.push_back(OnAnotherTask([&] {
                std::mt19937_64 random(seed + kWriters);
                while (std::chrono::steady_clock::now() < end) {
                    auto client = NewClient();
                    const auto observer = MakeRef<RecordingObserver>();
                    EXPECT_OK(client->AddObserver(hwsObserveAll, GUID_NULL, observer.get()));
                    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 5));
                    if (random() % 2 == 0) client->RemoveObserver(observer.get());
                    client = nullptr;
                }
            }));
            tasks.push_back(OnAnotherTask([&] {
                const auto lists = TryQuery<IhwsChangeListSource>(SharedConfiguration().get());
                std::mt19937_64 random(seed + kWriters + 1);
                while (std::chrono::steady_clock::now() < end) {
                    const auto recorder = MakeRef<Recorder>();
                    recorder->host->client = NewClient();
                    EXPECT_OK(lists->AddNotifier(recorder.get()));
                    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 80));
                    EXPECT_OK(lists->RemoveNotifier(recorder.get()));
                    recorder->host->alive = false;
                    recorder->host->client = nullptr;
                    if (recorder->misused) misused = true;
                }
            }));
            for (auto& task : tasks) task.get();

            EXPECT_OK(shared->Commit(0, nullptr));
            const auto reader = NewClient();
            const std::lock_guard lock(mutex);
            EXPECT_FALSE(written.empty());
            for (const _GUID& id : written) EXPECT_TRUE(FindObject(*reader, id));
            for (const auto& [id, mark] : handedOn) {
                uint32_t value = 0;
                EXPECT_OK(reader->GetObjectU32Value(id, SamplerU32Tag, &value));
                EXPECT_EQ(value, mark);
            }
            std::printf("%zu objects, %zu writes handed on by hooks\n", written.size(), handedOn.size());
            EXPECT_FALSE(misused);
        },
        std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)) + kTimeout);
}

}  // namespace
