// Calls back into the server from inside a commit, on the committing task: the transaction lock stays with the
// committing client, the client stays in memory, the store stays, and a wait that could never end answers a code.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <utility>

#include "Modules/Presets.h"
#include "ScriptedExperts.h"
#include "Support/SharedValue.h"
#include "Tasks.h"

namespace {

constexpr std::chrono::seconds kTimeout(30);

class CallBack : public ServerFixture {
protected:
    void InstallExperts(const std::string& more = "") { InstallScriptedExperts(m_Root, more); }
};

constexpr const char* kSamplerHooks =
    "[ObjectExpert]\nModule = scripted.out\nID = {7C000A03-2222-4333-8401-020304050607}\n"
    "Classes = {3C641C82-255B-4EB4-BC8A-CAA6222BF099}\nAttributeHooks = yes\n";

// Whether the calling task is the one that commits or runs.
thread_local bool t_IsCommitting = false;

bool IsCommittersCall(const ExpertCall& call, std::string_view name) {
    return t_IsCommitting && call.name == name;
}

// The client's own Commit or Revert from inside its commit or run keeps the transaction lock: another client's write
// waits, and is not undone with a commit that an expert then refuses.
TEST_F(CallBack, CommitOrRevertFromInsideTheirOwnCommitKeepTheLock) {
    InstallExperts();
    for (const bool isRun : {false, true}) {
        for (const bool inner : {false, true}) {
            SCOPED_TRACE(testing::Message() << (isRun ? "run " : "commit ") << (inner ? "Revert" : "Commit"));
            RunBoot(
                [&] {
                    Reactions experts;
                    const auto client = NewClient(hwsOptionNoInitialExpertRun);
                    const auto other = NewClient();
                    const _GUID id = CommitSampler(*other, 1);
                    std::future<HRESULT> othersWrite;
                    HRESULT answer = E_FAIL;
                    experts.react = [&](const ExpertCall& call) {
                        if (!IsCommittersCall(call, isRun ? "Synchronize" : "Add") || othersWrite.valid()) return S_OK;
                        answer = inner ? client->Revert() : client->Commit(0, nullptr);
                        othersWrite = OnAnotherTask([&] { return FindObject(*other, id)->SetI32(SamplerI32Tag, 9); });
                        EXPECT_TRUE(StaysBlocked(othersWrite));
                        return isRun ? S_OK : E_FAIL;
                    };
                    NewObject(*client);
                    t_IsCommitting = true;
                    const HRESULT outer = isRun ? client->RunResourceExperts(0, nullptr) : client->Commit(0, nullptr);
                    t_IsCommitting = false;
                    EXPECT_EQ(Failed(outer), !isRun);
                    EXPECT_EQ(answer, inner ? S_OK : HWS_S_COMMIT_IN_PROGRESS);
                    // The commit that was refused undid its own changes; the run's are durable: the client has no
                    // transaction left, and the other client's write goes in now.
                    ASSERT_TRUE(othersWrite.valid());
                    EXPECT_OK(othersWrite.get());
                    EXPECT_OK(other->Commit(0, nullptr));
                    EXPECT_EQ(I32Of(*FindObject(*NewClient(), id)), 9);
                },
                kTimeout);
        }
    }
}

// The last reference to a client is let go of from inside a callback of that client's own commit or run.
TEST_F(CallBack, TheLastReleaseOfTheCommittingClientFromInsideWaitsForTheCallToEnd) {
    InstallExperts(kSamplerHooks);
    for (const char* name : {"Initialize", "Add", "Synchronize", "Commit"}) {
        SCOPED_TRACE(name);
        RunBoot(
            [&] {
                Reactions experts;
                IhwsConfiguration* client = NewClient(hwsOptionNoInitialExpertRun).detach();
                std::atomic<bool> released{false};
                experts.react = [&](const ExpertCall& call) {
                    if (IsCommittersCall(call, name) && !released.exchange(true)) client->Release();
                    return S_OK;
                };
                // An object expert's Commit is asked about a change to an object that is there already.
                const bool modifies = std::string_view(name) == "Commit";
                const _GUID id = modifies ? CommitSampler(*client, 1) : IDOf(*NewObject(*client));
                if (modifies) RequireOK(FindObject(*client, id)->SetI32(SamplerI32Tag, 2), "SetI32");
                t_IsCommitting = true;
                const HRESULT result = std::string_view(name) == "Synchronize" ? client->RunResourceExperts(0, nullptr)
                                                                               : client->Commit(0, nullptr);
                t_IsCommitting = false;
                EXPECT_TRUE(released);
                EXPECT_EQ(Succeeded(result), bool(FindObject(*NewClient(), id)));
            },
            kTimeout);
    }
}

// A write through another client, from an expert's call on the committing task, would wait for the lock that its own
// commit holds.
TEST_F(CallBack, AWriteThroughAnotherClientFromInsideACommitIsRefused) {
    InstallExperts();
    RunBoot(
        [&] {
            Reactions experts;
            const auto client = NewClient(hwsOptionNoInitialExpertRun);
            const auto other = NewClient();
            const _GUID id = CommitSampler(*other, 1);
            HRESULT write = S_OK;
            experts.react = [&](const ExpertCall& call) {
                if (IsCommittersCall(call, "Add")) write = FindObject(*other, id)->SetI32(SamplerI32Tag, 2);
                return S_OK;
            };
            NewObject(*client);
            t_IsCommitting = true;
            EXPECT_OK(client->Commit(0, nullptr));
            t_IsCommitting = false;
            EXPECT_EQ(write, HWS_E_INVALID_REQUEST);
            EXPECT_OK(other->Commit(0, nullptr));
            EXPECT_EQ(I32Of(*FindObject(*NewClient(), id)), 1);
        },
        kTimeout);
}

// An expert's call writes through the committing client on the committing task. That write is the commit's own, not
// another task's meanwhile: the client gives the transaction lock back as the commit ends.
TEST_F(CallBack, AWriteOfTheCommitterFromInsideLeavesNoTransactionBehind) {
    InstallExperts();
    RunBoot(
        [&] {
            Reactions experts;
            const auto client = NewClient(hwsOptionNoInitialExpertRun);
            const auto other = NewClient();
            const _GUID id = CommitSampler(*other, 1);
            HRESULT write = E_FAIL;
            experts.react = [&](const ExpertCall& call) {
                if (IsCommittersCall(call, "Add") && write == E_FAIL) {
                    write = FindObject(*client, id)->SetI32(SamplerI32Tag, 2);
                }
                return S_OK;
            };
            NewObject(*client);
            t_IsCommitting = true;
            EXPECT_OK(client->Commit(0, nullptr));
            t_IsCommitting = false;
            EXPECT_OK(write);
            auto othersWrite = OnAnotherTask([&] { return FindObject(*other, id)->SetI32(SamplerI32Tag, 3); });
            ASSERT_EQ(othersWrite.wait_for(std::chrono::seconds(5)), std::future_status::ready);
            EXPECT_OK(othersWrite.get());
            EXPECT_OK(other->Commit(0, nullptr));
            EXPECT_EQ(I32Of(*FindObject(*NewClient(), id)), 3);
        },
        kTimeout);
}

// An expert's call sets another store on the shared configuration and then adds an object: the commit stays in one
// store.
TEST_F(CallBack, SettingTheStoreFromInsideACommitIsRefused) {
    InstallExperts();
    SharedValue<_GUID> ids[2];
    RunBoot(
        [&] {
            Reactions experts;
            const auto client = NewClient(hwsOptionNoInitialExpertRun);
            Ref<IhwsStorage> store;
            ASSERT_OK(HWS_SERVER(hwsinCreateStorage)(kOtherStoreURL, 0, store.put()));
            HRESULT set = S_OK;
            experts.react = [&](const ExpertCall& call) {
                if (!IsCommittersCall(call, "Add") || *ids[1] != GUID_NULL) return S_OK;
                set = SharedConfiguration()->SetStorage(store.get());
                *ids[1] = IDOf(*NewObject(*call.configuration, ChassisID));
                return S_OK;
            };
            *ids[0] = IDOf(*NewObject(*client));
            t_IsCommitting = true;
            EXPECT_OK(client->Commit(0, nullptr));
            t_IsCommitting = false;
            EXPECT_EQ(set, E_UNEXPECTED);
        },
        kTimeout);
    RunBoot([&] {
        const Reactions experts;
        const auto client = NewClient();
        EXPECT_TRUE(FindObject(*client, *ids[0]));
        EXPECT_TRUE(FindObject(*client, *ids[1]));
    });
}

// A class initialiser runs under g_DBGuard, on the task that makes the object through a client. From inside it, a read
// works. A write through another client would wait for the lock that this task's client holds, and a Commit or Revert
// would run under g_DBGuard: each answers a code, and the object is made.
TEST_F(CallBack, FromInsideAClassInitialiserAReadWorksAndAWaitForTheLockIsRefused) {
    InstallDictionary(m_Root, "presets", "presetsdd.out");
    static std::function<void()> s_React;
    RunBoot(
        [&] {
            const auto client = NewClient();
            const auto other = NewClient();
            const _GUID id = CommitSampler(*other, 1);
            HRESULT read = E_FAIL;
            HRESULT write = E_FAIL;
            HRESULT commit = E_FAIL;
            HRESULT revert = E_FAIL;
            s_React = [&] {
                int32_t number = 0;
                read = other->GetObjectI32Value(id, SamplerI32Tag, &number);
                write = FindObject(*other, id)->SetI32(SamplerI32Tag, 2);
                commit = client->Commit(0, nullptr);
                revert = client->Revert();
            };
            ASSERT_TRUE(VxLoadLibraryFromPath("presetsdd.out", 0));
            reinterpret_cast<void (*)(void (*)())>(FindServerExport("SetOnNewPreset"))([] { s_React(); });
            const _GUID preset = IDOf(*NewObject(*client, PresetID));
            EXPECT_OK(read);
            EXPECT_EQ(write, HWS_E_INVALID_REQUEST);
            EXPECT_EQ(commit, HWS_E_INVALID_REQUEST);
            EXPECT_EQ(revert, HWS_E_INVALID_REQUEST);
            EXPECT_OK(client->Commit(0, nullptr));
            EXPECT_TRUE(FindObject(*NewClient(), preset));
            EXPECT_EQ(I32Of(*FindObject(*NewClient(), id)), 1);
            EXPECT_OK(FindObject(*other, id)->SetI32(SamplerI32Tag, 3));
            EXPECT_OK(other->Commit(0, nullptr));
        },
        std::chrono::seconds(20));
}

class Silent final : public Implements<IhwsStorageObserver, IhwsChangeListNotifier, IhwsConfigurationObserver> {
public:
    HRESULT OnBeginChange(uint32_t) override { return S_OK; }
    HRESULT OnEndChange(uint32_t) override { return S_OK; }
    HRESULT OnObjectAdded(IhwsStorage*, IhwsObject*) override { return S_OK; }
    HRESULT OnObjectRemoved(IhwsStorage*, _GUID, uint32_t) override { return S_OK; }
    HRESULT OnObjectModified(IhwsStorage*, IhwsObject*, uint32_t, const uint32_t*) override { return S_OK; }
    HRESULT NotifyChanges(IhwsChangeList*) override { return S_OK; }
    HRESULT OnStorageChanging(IhwsConfiguration*, IhwsStorage*) override { return S_OK; }
    HRESULT OnStorageChanged(IhwsConfiguration*) override { return S_OK; }
};

// What a call back in may reach.
struct Parties {
    IhwsConfiguration* client;  // the committing one
    IhwsConfiguration& other;
    IhwsStorage* store;  // a store of the expert's own
    _GUID sampler;       // committed before, by the other client
};

struct Action {
    const char* name;
    HRESULT (*run)(Parties& parties);
    HRESULT answer;  // the same from each callback
};

HRESULT kOwnWrite(Parties& p) {
    return FindObject(*p.client, p.sampler)->SetI32(SamplerI32Tag, 7);
}

constexpr Action kActions[] = {
    {"own Commit", [](Parties& p) { return p.client->Commit(0, nullptr); }, HWS_S_COMMIT_IN_PROGRESS},
    {"own Revert", [](Parties& p) { return p.client->Revert(); }, S_OK},
    {"own expert run", [](Parties& p) { return p.client->RunResourceExperts(0, nullptr); }, E_UNEXPECTED},
    {"own write", kOwnWrite, S_OK},
    {"other's write", [](Parties& p) { return FindObject(p.other, p.sampler)->SetI32(SamplerI32Tag, 7); },
     HWS_E_INVALID_REQUEST},
    {"other's Commit", [](Parties& p) { return p.other.Commit(0, nullptr); }, HWS_E_INVALID_REQUEST},
    {"other's Revert", [](Parties& p) { return p.other.Revert(); }, HWS_E_INVALID_REQUEST},
    {"other's expert run", [](Parties& p) { return p.other.RunResourceExperts(0, nullptr); }, HWS_E_INVALID_REQUEST},
    {"last Release of the client",
     [](Parties& p) {
         p.client->Release();
         p.client = nullptr;
         return S_OK;
     },
     S_OK},
    {"last Release of a store",
     [](Parties& p) {
         p.store->Release();
         p.store = nullptr;
         return S_OK;
     },
     S_OK},
    {"SetStorage", [](Parties& p) { return SharedConfiguration()->SetStorage(p.store); }, E_UNEXPECTED},
    {"a new client", [](Parties&) { return NewClient() ? S_OK : E_FAIL; }, S_OK},
    {"Add and RemoveObserver",
     [](Parties& p) {
         const auto observer = MakeRef<Silent>();
         HWS_RETURN_IF_FAILED(p.client->AddObserver(hwsObserveAll, GUID_NULL, observer.get()));
         return p.client->RemoveObserver(observer.get());
     },
     S_OK},
    {"Add and RemoveNotifier",
     [](Parties&) {
         const auto notifier = MakeRef<Silent>();
         const auto lists = TryQuery<IhwsChangeListSource>(SharedConfiguration().get());
         HWS_RETURN_IF_FAILED(lists->AddNotifier(notifier.get()));
         return lists->RemoveNotifier(notifier.get());
     },
     S_OK},
    {"Add and RemoveConfigurationObserver",
     [](Parties&) {
         const auto observer = MakeRef<Silent>();
         const auto shared = SharedConfiguration();
         HWS_RETURN_IF_FAILED(shared->AddConfigurationObserver(observer.get()));
         return shared->RemoveConfigurationObserver(observer.get());
     },
     S_OK},
};

// The callbacks on the committing task: a resource expert's Initialize and AddResourceForObject during a commit that
// adds a chassis, its RemoveResourceForObject during one that removes a chassis, its Synchronize during an expert run,
// and an object expert's Commit for a modified sampler.
constexpr const char* kCallbacks[] = {"Initialize", "Add", "Remove", "Synchronize", "Commit"};

// Each action from inside each callback, once, on the committing task. The operation ends as it would have without
// it, nothing that answered S_OK is lost, and a write through another client goes in afterwards.
class FromInsideACallback : public CallBack, public testing::WithParamInterface<const char*> {};

TEST_P(FromInsideACallback, EachActionAnswersItsCode) {
    InstallExperts(kSamplerHooks);
    const char* const callback = GetParam();
    for (const Action& action : kActions) {
        SCOPED_TRACE(testing::Message() << action.name << " from " << callback);
        RunBoot(
            [&] {
                Reactions experts;
                // The first client makes the configuration, so no expert has been initialised yet.
                IhwsConfiguration* const client = NewClient(hwsOptionNoInitialExpertRun).detach();
                const auto other = NewClient();
                Parties parties{client, *other, nullptr, CommitSampler(*other, 1)};
                ASSERT_OK(HWS_SERVER(hwsinCreateStorage)(kOtherStoreURL, 0, &parties.store));
                bool called = false;
                HRESULT answer = E_FAIL;
                experts.react = [&](const ExpertCall& call) {
                    if (IsCommittersCall(call, callback) && !std::exchange(called, true)) {
                        answer = action.run(parties);
                    }
                    return S_OK;
                };
                const std::string_view name = callback;
                _GUID changed = parties.sampler;
                if (name == "Commit") {
                    RequireOK(FindObject(*client, changed)->SetI32(SamplerI32Tag, 2), "SetI32");
                } else if (name == "Remove") {
                    changed = IDOf(*NewObject(*other, ChassisID));
                    RequireOK(other->Commit(0, nullptr), "Commit");
                    RequireOK(client->RemoveObject(changed, nullptr), "RemoveObject");
                } else {
                    changed = IDOf(*NewObject(*client, ChassisID));
                }
                t_IsCommitting = true;
                const HRESULT outer =
                    name == "Synchronize" ? client->RunResourceExperts(0, nullptr) : client->Commit(0, nullptr);
                t_IsCommitting = false;
                EXPECT_TRUE(called);
                EXPECT_EQ(answer, action.answer);
                EXPECT_TRUE(Succeeded(outer)) << outer;

                // The client's change is durable, and so is a write that answered S_OK.
                const auto reader = NewClient();
                EXPECT_EQ(bool(FindObject(*reader, changed)), name != "Remove");
                const int32_t written = action.run == kOwnWrite ? 7 : name == "Commit" ? 2 : 1;
                EXPECT_EQ(I32Of(*FindObject(*reader, parties.sampler)), written);

                // The transaction lock is free again.
                auto write = OnAnotherTask([&] {
                    HWS_RETURN_IF_FAILED(FindObject(*other, parties.sampler)->SetI32(SamplerI32Tag, 9));
                    return other->Commit(0, nullptr);
                });
                ASSERT_EQ(write.wait_for(std::chrono::seconds(5)), std::future_status::ready);
                EXPECT_OK(write.get());
                EXPECT_EQ(I32Of(*FindObject(*NewClient(), parties.sampler)), 9);
                if (parties.client) parties.client->Release();
                if (parties.store) parties.store->Release();
            },
            kTimeout);
    }
}

INSTANTIATE_TEST_SUITE_P(EachCallback, FromInsideACallback, testing::ValuesIn(kCallbacks));

}  // namespace
