// Calls back into the server from inside a commit, on the committing task: the transaction lock stays with the
// committing client, the client stays in memory, the store stays, and a wait that could never end answers a code.
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <utility>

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

}  // namespace
