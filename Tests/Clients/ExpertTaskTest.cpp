// Experts whose work waits for other tasks: tasks that a commit must not wait for in turn.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ScriptedExperts.h"
#include "Support/FileFaultInjector.h"
#include "Support/RecordingObserver.h"
#include "Support/Signal.h"
#include "Tasks.h"

namespace {

constexpr std::chrono::seconds kTimeout(30);

// A staged root that also has the two experts, and `more` registered.
class ExpertTask : public ServerFixture {
protected:
    void InstallExperts(const std::string& more = "") { InstallScriptedExperts(m_Root, more); }
};

using ExpertCreation = ExpertTask;
using ExpertHelper = ExpertTask;
using ExpertRunThroughClient = ExpertTask;

// Whether the calling task is the one that exports.
thread_local bool t_IsExporting = false;

// An expert that the exporting task makes waits in its Initialize until `other` is under way, and then writes.
bool InitializeWaitsFor(const ExpertCall& call, Signal& initialising, Signal& other) {
    if (call.expert != kChassisExpert || call.name != "Initialize" || !t_IsExporting) return false;
    initialising.Set();
    other.Wait();
    CommitSampler(*call.configuration);
    return true;
}

std::future<HRESULT> ExportOnAnotherTask(IhwsStorage& client, const _GUID& id) {
    return OnAnotherTask([&client, id] {
        t_IsExporting = true;
        return client.ExportToFile(1, &id, kOtherStoreURL);
    });
}

// An object expert of samplers, with hooks around each write.
constexpr const char* kSamplerObjectExpert =
    "[ObjectExpert]\nModule = scripted.out\nID = {7C000A03-2222-4333-8401-020304050607}\n"
    "Classes = {3C641C82-255B-4EB4-BC8A-CAA6222BF099}\nAttributeHooks = yes\n";

// Whether the calling task is an expert's helper whose write has not yet reached the object expert.
thread_local bool t_IsHelper = false;

bool IsHelpersAfterSet(const ExpertCall& call) {
    return call.name == "AfterSet" && std::exchange(t_IsHelper, false);
}

// An expert's task of its own writes 0.5 to the sampler through the experts' configuration, after it has written and
// committed there once if `hasCommitted`.
std::future<HRESULT> HelperWrites(IhwsConfiguration& forExperts, const _GUID& sampler, bool hasCommitted = false) {
    return OnAnotherTask([&forExperts, sampler, hasCommitted] {
        if (hasCommitted) {
            HWS_RETURN_IF_FAILED(FindObject(forExperts, sampler)->SetU32(SamplerU32Tag, 4));
            HWS_RETURN_IF_FAILED(forExperts.Commit(0, nullptr));
        }
        t_IsHelper = true;
        return FindObject(forExperts, sampler)->SetF64(SamplerF64Tag, 0.5);
    });
}

TEST_F(ExpertCreation, ACommitThatNeedsTheExpertDoesNotWaitForItsInitialize) {
    SharedValue<_GUID> chassis;
    RunBoot([&] {
        const auto client = NewClient();
        *chassis = IDOf(*NewObject(*client, ChassisID));
        RequireOK(client->Commit(0, nullptr), "Commit");
    });
    InstallExperts();

    RunBoot(
        [&] {
            Reactions experts;
            Signal initialising;
            Signal committing;
            std::atomic<bool> asked{false};
            experts.react = [&](const ExpertCall& call) {
                if (InitializeWaitsFor(call, initialising, committing)) return S_OK;
                asked = asked || (call.expert == kChassisExpert && call.name == "Export");

                // The commit owns the configuration now, and needs the chassis expert next.
                if (call.expert == kSamplerExpert && call.name == "Add" && !committing.IsSet()) {
                    NewObject(*call.configuration, ChassisID);
                    committing.Set();
                }
                return S_OK;
            };

            const auto client = NewClient(hwsOptionNoInitialExpertRun);
            auto exporting = ExportOnAnotherTask(*client, *chassis);
            initialising.Wait();
            const _GUID sampler = CommitSampler(*client);
            EXPECT_EQ(exporting.get(), E_FAIL);  // The store writes no files, once the filter has let the chassis out.
            EXPECT_TRUE(asked);
            EXPECT_TRUE(FindObject(*client, sampler));
            EXPECT_EQ(AllObjects(*client).size(), 4u);  // and the chassis and the sampler that the experts made
        },
        kTimeout);
}

TEST_F(ExpertHelper, WritesThroughTheCommittingClientAndItsWriteIsCommitted) {
    InstallExperts();
    RunBoot(
        [&] {
            Reactions experts;
            const auto client = NewClient(hwsOptionNoInitialExpertRun);
            const _GUID counter = CommitSampler(*client, 1);
            const auto object = FindObject(*client, counter);

            // While the expert is told of the next sampler, a task of its own writes the counter.
            experts.react = [&](const ExpertCall& call) {
                if (call.name != "Add" || IDOf(*call.object) == counter) return S_OK;
                return OnAnotherTask([&] { return object->SetI32(SamplerI32Tag, 2); }).get();
            };
            CommitSampler(*client);

            EXPECT_OK(client->Revert());
            EXPECT_EQ(I32Of(*FindObject(*NewClient(), counter)), 2);
        },
        kTimeout);
}

// An expert lets go of a store of its own, in a call under the committing client's transaction, while that store's
// observer writes through another client and so waits for the transaction.
TEST_F(ExpertHelper, MayLetGoOfAStoreWhoseObserverWaitsForTheCommittingClient) {
    InstallExperts();
    RunBoot(
        [&] {
            Reactions experts;
            const auto client = NewClient(hwsOptionNoInitialExpertRun);
            const _GUID counter = CommitSampler(*client, 1);
            const auto other = NewClient();
            const auto object = FindObject(*other, counter);
            std::future<HRESULT> written;
            experts.react = [&](const ExpertCall& call) {
                if (call.name != "Add" || IDOf(*call.object) == counter) return S_OK;
                Ref<IhwsStorage> store;
                HWS_RETURN_IF_FAILED(HWS_SERVER(hwsinCreateStorage)(kOtherStoreURL, 0, store.put()));
                auto done = std::make_shared<std::promise<HRESULT>>();
                written = done->get_future();
                const auto observer = MakeRef<RecordingObserver>(
                    [done, &object](const RecordingObserver::Event& event, IhwsStorage*, IhwsObject*) {
                        if (event.kind == RecordingObserver::kAdded) done->set_value(object->SetI32(SamplerI32Tag, 2));
                    });
                HWS_RETURN_IF_FAILED(store->AddObserver(hwsObserveAll, GUID_NULL, observer.get()));
                NewObject(*store);
                return store->Commit(0, nullptr);
            };
            CommitSampler(*client);
            EXPECT_OK(written.get());
        },
        std::chrono::seconds(20));
}

// An expert's task writes a sampler, whose object expert then waits for a client that is about to commit; also when
// that task has committed through the experts' configuration before.
TEST_F(ExpertHelper, IsRevokedWhileItsObjectExpertWaitsForTheCommittingClient) {
    InstallExperts(kSamplerObjectExpert);
    for (const bool hasCommitted : {false, true}) {
        SCOPED_TRACE(hasCommitted);
        RunBoot(
            [&] {
                Reactions experts;
                Ref<IhwsConfiguration> forExperts;
                Ref<IhwsConfiguration> waiting;
                _GUID id = GUID_NULL;
                Signal inHook;
                experts.react = [&](const ExpertCall& call) {
                    if (call.name == "Initialize") forExperts = Ref<IhwsConfiguration>(call.configuration);
                    if (!IsHelpersAfterSet(call)) return S_OK;
                    inHook.Set();
                    return FindObject(*waiting, id)->SetI32(SamplerI32Tag, 3);
                };
                const auto committing = NewClient(hwsOptionNoInitialExpertRun);
                waiting = NewClient();
                id = CommitSampler(*committing, 1);
                ASSERT_TRUE(forExperts);

                ASSERT_OK(FindObject(*committing, id)->SetI32(SamplerI32Tag, 2));
                auto helper = HelperWrites(*forExperts, id, hasCommitted);
                inHook.Wait();
                EXPECT_OK(committing->Commit(0, nullptr));
                EXPECT_OK(helper.get());
                EXPECT_OK(waiting->Commit(0, nullptr));

                const auto sampler = FindObject(*NewClient(), id);
                EXPECT_EQ(I32Of(*sampler), 3);
                double number = 0;
                EXPECT_OK(sampler->GetF64(SamplerF64Tag, &number));
                EXPECT_EQ(number, 0.5);  // The helper's write went into the commit that revoked it.
            },
            kTimeout);
    }
}

// The client's Revert waits for the expert run, whose expert waits for a task that writes through that client.
TEST_F(ExpertHelper, WritesThroughAClientWhoseRevertWaitsForTheRun) {
    InstallExperts();
    RunBoot(
        [&] {
            Reactions experts;
            const auto client = NewClient(hwsOptionNoInitialExpertRun);
            const auto object = FindObject(*client, CommitSampler(*client, 1));
            Signal reverting;
            std::future<HRESULT> revert;
            experts.react = [&](const ExpertCall& call) {
                if (call.expert != kSamplerExpert || call.name != "Synchronize" || call.numbers.at(0) != 0) return S_OK;
                revert = OnAnotherTask([&] {
                    reverting.Set();
                    return client->Revert();
                });
                reverting.Wait();
                StaysBlocked(revert);  // so that the revert waits for the run if it is going to
                return OnAnotherTask([&] { return object->SetI32(SamplerI32Tag, 2); }).get();
            };
            ASSERT_OK(object->SetI32(SamplerI32Tag, 3));
            EXPECT_TRUE(Succeeded(SharedConfiguration()->RunResourceExperts(0, nullptr)));
            EXPECT_OK(revert.get());
            EXPECT_EQ(I32Of(*object), 2);  // The run took the helper's write as its expert's, before the revert.
        },
        kTimeout);
}

// The same, when the client's last Release reverts what it left and so waits for the run. The helper's write is let
// in, and finds the client gone.
TEST_F(ExpertHelper, WritesThroughAClientWhoseLastReleaseWaitsForTheRun) {
    InstallExperts();
    RunBoot(
        [&] {
            Reactions experts;
            auto client = NewClient(hwsOptionNoInitialExpertRun);
            const _GUID id = CommitSampler(*client, 1);
            const auto object = FindObject(*client, id);
            Signal releasing;
            std::future<void> release;
            HRESULT helpersWrite = S_OK;
            experts.react = [&](const ExpertCall& call) {
                if (call.expert != kSamplerExpert || call.name != "Synchronize" || call.numbers.at(0) != 0) return S_OK;
                release = OnAnotherTask([&] {
                    releasing.Set();
                    client = nullptr;
                });
                releasing.Wait();
                StaysBlocked(release);
                helpersWrite = OnAnotherTask([&] { return object->SetI32(SamplerI32Tag, 2); }).get();
                return S_OK;
            };
            ASSERT_OK(object->SetI32(SamplerI32Tag, 3));
            EXPECT_TRUE(Succeeded(SharedConfiguration()->RunResourceExperts(0, nullptr)));
            release.get();
            EXPECT_EQ(helpersWrite, E_UNEXPECTED);
            EXPECT_EQ(I32Of(*FindObject(*NewClient(), id)), 3);  // the run made the client's write durable
        },
        kTimeout);
}

// While the first client's configuration is first built, its initial run hands work to a task that asks for a client
// of its own. That one reads at once, but its write waits for the run, which does not take it.
TEST_F(ExpertHelper, GetsAClientWhileTheConfigurationIsFirstBuilt) {
    SharedValue<_GUID> sampler;
    RunBoot([&] { *sampler = CommitSampler(*NewClient(), 1); });
    InstallExperts();

    RunBoot(
        [&] {
            Reactions experts;
            Ref<IhwsConfiguration> helpers;
            std::future<HRESULT> writing;
            experts.react = [&](const ExpertCall& call) {
                if (call.expert != kSamplerExpert || call.name != "Synchronize" || helpers) return S_OK;
                EXPECT_EQ(OnAnotherTask([&] {
                              helpers = NewClient();
                              return I32Of(*FindObject(*helpers, *sampler));
                          }).get(),
                          1);
                writing = OnAnotherTask([&] { return FindObject(*helpers, *sampler)->SetI32(SamplerI32Tag, 2); });
                EXPECT_TRUE(StaysBlocked(writing));
                return S_OK;
            };

            const auto client = NewClient();
            ASSERT_TRUE(helpers);
            EXPECT_OK(writing.get());
            EXPECT_OK(helpers->Revert());
            EXPECT_EQ(I32Of(*FindObject(*client, *sampler)), 1);
        },
        kTimeout);
}

// The group name and change number of each list that the configuration hands on.
class StampCollector final : public Implements<IhwsChangeListNotifier> {
public:
    HRESULT NotifyChanges(IhwsChangeList* changes) override {
        Owned<char16_t> name;
        uint32_t number = 0;
        changes->GetGroupName(name.put());
        changes->GetChangeNumber(&number);
        const std::lock_guard lock(m_Mutex);
        m_Stamps.emplace_back(name ? name.get() : u"", number);
        m_Arrived.notify_all();
        return S_OK;
    }

    std::pair<std::u16string, uint32_t> WaitFor(size_t count) {
        std::unique_lock lock(m_Mutex);
        m_Arrived.wait(lock, [&] { return m_Stamps.size() >= count; });
        return m_Stamps[count - 1];
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Arrived;
    std::vector<std::pair<std::u16string, uint32_t>> m_Stamps;
};

// Whether the run's write fails or not, the client's edit that it made durable goes out with the group's next number.
TEST_F(ExpertRunThroughClient, NumbersTheCallersChangesWhetherTheRunSucceedsOrFails) {
    InstallExperts();
    RunBoot(
        [&] {
            Reactions experts;
            const auto client = NewClient(hwsOptionGroupCommits | hwsOptionNoInitialExpertRun, u"group");
            const auto collector = MakeRef<StampCollector>();
            const auto lists = TryQuery<IhwsChangeListSource>(SharedConfiguration().get());
            ASSERT_OK(lists->AddNotifier(collector.get()));
            int32_t granted = 0;
            ASSERT_OK(TryQuery<IhwsSynchronizedConfiguration>(client.get())->CanClientTransact(&granted));
            ASSERT_TRUE(granted);

            std::optional<FileFaultInjector> fault;
            bool isFailing = false;
            experts.react = [&](const ExpertCall& call) {
                if (call.expert != kSamplerExpert || call.name != "Synchronize" || call.numbers.at(0) != 1) return S_OK;
                if (isFailing) fault.emplace(1, FileFault::IoError);
                NewObject(*call.configuration);
                return S_OK;
            };
            for (const bool fails : {false, true}) {
                SCOPED_TRACE(fails);
                isFailing = fails;
                NewObject(*client);
                const HRESULT run = client->RunResourceExperts(0, nullptr);
                fault.reset();
                EXPECT_EQ(Failed(run), fails);
                const uint32_t expected = fails ? 2 : 1;
                EXPECT_EQ(collector->WaitFor(expected), std::pair(std::u16string(u"group"), expected));
            }
            // The failed run left the client's transaction open; a removal in it would not wait for a call under way.
            EXPECT_OK(client->Revert());
            EXPECT_OK(lists->RemoveNotifier(collector.get()));
        },
        kTimeout);
}

// The object expert refuses a helper's write only after a commit has revoked the helper and made the write durable:
// what another client has written since stays.
TEST_F(ExpertHelper, WhoseWriteIsRefusedAfterItsRevocationLeavesLaterWrites) {
    InstallExperts(kSamplerObjectExpert);
    RunBoot(
        [&] {
            Reactions experts;
            Ref<IhwsConfiguration> forExperts;
            Signal inHook;
            Signal refuse;
            experts.react = [&](const ExpertCall& call) {
                if (call.name == "Initialize") forExperts = Ref<IhwsConfiguration>(call.configuration);
                if (!IsHelpersAfterSet(call)) return S_OK;
                inHook.Set();
                refuse.Wait();
                return E_FAIL;
            };
            const auto committing = NewClient(hwsOptionNoInitialExpertRun);
            const _GUID id = CommitSampler(*committing, 1);
            ASSERT_TRUE(forExperts);

            ASSERT_OK(FindObject(*committing, id)->SetI32(SamplerI32Tag, 2));
            auto helper = HelperWrites(*forExperts, id);
            inHook.Wait();
            EXPECT_OK(committing->Commit(0, nullptr));
            const auto later = NewClient();
            EXPECT_OK(FindObject(*later, id)->SetF64(SamplerF64Tag, 0.75));
            refuse.Set();
            EXPECT_EQ(helper.get(), HWS_E_TRANSACTION_REVOKED);  // its write went into the commit that revoked it
            EXPECT_OK(later->Commit(0, nullptr));

            double number = 0;
            EXPECT_OK(FindObject(*NewClient(), id)->GetF64(SamplerF64Tag, &number));
            EXPECT_EQ(number, 0.75);
        },
        kTimeout);
}

}  // namespace
