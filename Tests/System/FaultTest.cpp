// Calls that fail under a running server: each file call and each allocation of a start and of a few transactions.
#include <future>
#include <optional>

#include "Support/FileFaultInjector.h"
#include "Support/ScopedFileObserver.h"
#include "System/Heap.h"
#include "System/PowerCuts.h"
#include "System/SystemFixture.h"

namespace {

// The values of samplers with a long text.
constexpr int32_t kLong = 3;
constexpr int32_t kUpsideDown = 50;

using Edits = std::vector<Transaction::Edit>;

std::vector<Transaction> PlanHistory(const Contents& found) {
    return {Transaction(found, {{Transaction::kPutSampler, 4, 4}, {Transaction::kAddModule, 4, 2}})};
}

// Every step of a cascade, then a refusal that has steps to undo, and then a revert.
std::vector<Transaction> PlanCascades(const Contents& found) {
    std::vector<Transaction> plan;
    const auto add = [&](const Edits& edits, Transaction::Ending ending) {
        plan.emplace_back(plan.empty() ? found : plan.back().After(), edits, ending);
    };
    add({{Transaction::kPutSampler, 1, 1}, {Transaction::kAddModule, 1, 2}, {Transaction::kAddModule, 2, 1}},
        Transaction::kCommit);
    add({{Transaction::kRemoveSampler, 1, 0},
         {Transaction::kAddModule, 3, 1},
         {Transaction::kSetMinimum, 1, kUpsideDown}},
        Transaction::kRefusal);
    add({{Transaction::kPutSampler, 1, 2}, {Transaction::kRemoveModule, 1, 0}}, Transaction::kRevert);
    add({{Transaction::kRemoveSampler, 1, 0}, {Transaction::kSetMinimum, 1, 0}, {Transaction::kRemoveModule, 2, 0}},
        Transaction::kCommit);
    return plan;
}

// The same, and enough dead bytes for a rewrite.
std::vector<Transaction> PlanCascadesAndRewrite(const Contents& found) {
    std::vector<Transaction> plan = PlanCascades(found);
    for (int32_t round = 1; round <= 5; ++round) {
        plan.emplace_back(plan.back().After(), Edits{{Transaction::kPutSampler, 2, round * kLong}});
    }
    return plan;
}

// A lock that was left held makes this wait until the boot times out.
void CommitOnAnotherTask() {
    const auto commit = [] {
        const Ref<IhwsConfiguration> client = NewClient();
        RequireOK(client->RemoveObject(CommitSampler(*client), nullptr), "RemoveObject");
        RequireOK(client->Commit(0, nullptr), "Commit");
    };
    std::async(std::launch::async, commit).get();
}

// Of one boot with one fault.
struct Outcome {
    bool struck;    // There was such a call.
    bool reported;  // The caller saw a failure.
};

class Fault : public SystemFixture {
protected:
    // Boots the target in that root, which holds one of the candidates, and fails its n-th call.
    using Trial = std::function<Outcome(const std::filesystem::path& root, const Candidates& candidates, int call)>;

    // Tries one in `stride` of n = 1, 2, ..., until there is no n-th call: first on a target that has never been
    // started, and then on one that holds something.
    void TryEach(size_t stride, const Trial& trial) {
        InLanes([&](Lane& lane) {
            TryEachOn(lane, m_Root.Path(), {Contents{}}, stride, trial);

            Workload history({Contents{}}, PlanHistory);
            MakeNew(lane);
            RunBoot([&] { history.Run(); });
            const TemporaryFolder used;
            CopyRoot(lane.root, used.Path());
            SCOPED_TRACE("a used target");
            TryEachOn(lane, used.Path(), history.Expected(), stride, trial);
        });
        Report(testing::Message() << m_Figures->faults << " faults, " << m_Figures->reported
                                  << " of them reported to the caller");
        EXPECT_GT(m_Figures->faults, 0u);
    }

private:
    struct Figures {
        std::atomic<size_t> faults;
        std::atomic<size_t> reported;
    };

    void TryEachOn(Lane& lane, const std::filesystem::path& original, const Candidates& candidates, size_t stride,
                   const Trial& trial) {
        const size_t first = 1 + lane.number * stride + lane.random() % stride;
        for (size_t call = first; !HasFailure(); call += lane.count * stride) {
            SCOPED_TRACE(testing::Message() << "call " << call);
            CopyRoot(original, lane.root);
            const Outcome outcome = trial(lane.root, candidates, call);
            if (!outcome.struck) break;
            ++m_Figures->faults;
            m_Figures->reported += outcome.reported;
        }
    }

    const SharedValue<Figures> m_Figures;
};

// The fault stays until a call has failed of it. That call is then made again.
void WorkThroughFileFault(Workload& workload, PowerCuts& cuts, const PowerLossSimulator& disk,
                          std::optional<FileFaultInjector>& fault, Outcome& outcome) {
    const auto endFault = [&](HRESULT result) {
        outcome = {true, Failed(result)};
        fault.reset();
        cuts.Save(disk.States(), "after the fault");
    };
    const auto hasStruck = [&] { return fault && fault->HasStruck(); };
    const auto connect = [&] {
        if (const HRESULT result = workload.Connect(); Failed(result) && hasStruck()) endFault(result);
    };

    connect();
    workload.Start();

    bool isCutDue = true;
    while (!workload.IsDone()) {
        const Transaction::Ending ending = workload.Next().HowItEnds();
        HRESULT result = workload.Attempt();

        // A refusal may hide that its rollback could not be written.
        if (hasStruck() && (Failed(result) || ending == Transaction::kRefusal)) endFault(result);
        if (Failed(result) && outcome.struck) {
            workload.RevertEdits();
            workload.Verify();
            result = workload.Attempt();
        }
        RequireOK(result, "a transaction without a fault");
        workload.Advance();
        connect();
        workload.Verify();

        if ((outcome.struck || hasStruck()) && ending == Transaction::kCommit && std::exchange(isCutDue, false)) {
            cuts.Save(disk.States(), "after the next commit");
        }
    }
    outcome.struck |= hasStruck();
    cuts.Save(disk.States(), "at the end");
}

class DiskFault : public Fault, public testing::WithParamInterface<FileFault> {};

TEST_P(DiskFault, IsReportedLosesNothingAndLeavesTheServerWorking) {
    const size_t stride = Stride(GetParam() == FileFault::FullDisk ? 13 : 29);
    TryEach(stride, [](const auto& root, const Candidates& candidates, int call) {
        Workload workload(candidates, PlanCascadesAndRewrite);
        PowerCuts cuts(workload);
        const SharedValue<Outcome> outcome;
        RunBootAndCrash([&] {
            LoadServer();
            const PowerLossSimulator disk(root);
            std::optional<FileFaultInjector> fault(std::in_place, call, GetParam());
            WorkThroughFileFault(workload, cuts, disk, fault, *outcome);
        });
        for (size_t cut = 0; cut < cuts.Count(); ++cut) cuts.ExpectRestart(cut);
        return *outcome;
    });
}

std::string NameOf(const testing::TestParamInfo<FileFault>& test) {
    return std::array{"IoError", "BrokenDisk", "FullDisk"}.at(static_cast<size_t>(test.param));
}

INSTANTIATE_TEST_SUITE_P(, DiskFault, testing::Values(FileFault::IoError, FileFault::BrokenDisk, FileFault::FullDisk),
                         NameOf);

ScopedFileObserver FailCallsOn(const std::string& name) {
    return ScopedFileObserver([&name](const FileCall& call) {
        return std::filesystem::path(call.path).filename() == name ? FileVerdict::Fail(EIO) : FileVerdict::Pass();
    });
}

TEST_F(Fault, ObjectsWhoseDictionaryCouldNotBeReadDoNotPassForMissing) {
    const SharedValue<_GUID> id;
    RunBoot([&] { *id = CommitSampler(*NewClient()); });
    RunBoot([&] {
        const Ref<IhwsConfiguration> client = NewClient();
        std::string unreadable = "rackdd.out";
        const ScopedFileObserver disk = FailCallsOn(unreadable);
        Ref<IhwsObject> sampler;
        EXPECT_EQ(FindAny(*client, SamplerID, sampler), HWS_E_STORAGE_OPEN_FAILED);
        EXPECT_EQ(client->GetObject(*id, sampler.put()), HWS_E_STORAGE_OPEN_FAILED);

        unreadable.clear();
        EXPECT_OK(FindAny(*client, SamplerID, sampler));
    });
}

TEST_F(Fault, AnExpertWhoseModuleCouldNotBeReadIsNeitherPassedOverNorGivenUp) {
    RunBoot([] {
        std::string unreadable = "channels.out";
        const ScopedFileObserver disk = FailCallsOn(unreadable);
        const Ref<IhwsConfiguration> client = NewClient();
        const auto addModule = [&] {
            NewObject(*client, ModuleID);
            return client->Commit(0, nullptr);
        };
        EXPECT_EQ(addModule(), HWS_E_STORAGE_OPEN_FAILED);
        unreadable = "ranges.out";
        EXPECT_EQ(addModule(), HWS_E_STORAGE_OPEN_FAILED);
        unreadable.clear();
        EXPECT_OK(addModule());

        Ref<IhwsObject> channel;
        ASSERT_OK(FindAny(*client, ChannelID, channel));
        ASSERT_OK(channel->SetF64(ChannelMinimumTag, kUpsideDown));
        EXPECT_EQ(client->Commit(0, nullptr), E_INVALIDARG);
    });
}

// Refuses the n-th allocation that is made inside the calls of Try().
class AllocationFault {
public:
    explicit AllocationFault(int allocation) : m_Left(allocation) {}

    template <typename Work>
    HRESULT Try(Work work) {
        const int before = g_Mallocs.attempts;
        g_Mallocs.Refuse(m_Left);
        HRESULT result = E_OUTOFMEMORY;
        try {
            result = work();
        } catch (...) {
            // It is as good an answer as a code.
        }
        g_Mallocs.StopRefusing();
        m_Left -= g_Mallocs.attempts - before;
        return result;
    }

    bool HasStruck() const { return m_Left <= 0; }

private:
    int m_Left;
};

// A transaction that fails is tried once more. That may fail too, because an expert that an exception has passed
// through is out of service until the next start.
Outcome WorkThroughAllocationFault(Workload& workload, AllocationFault& fault) {
    bool reported = false;
    const auto succeeds = [&](HRESULT (Workload::*step)()) {
        const bool isSpent = fault.HasStruck();
        const HRESULT result = isSpent ? (workload.*step)() : fault.Try([&] { return (workload.*step)(); });
        if (!fault.HasStruck()) RequireOK(result, "a call without a fault");
        if (fault.HasStruck() && !isSpent && Failed(result)) {
            reported = true;
            workload.RevertEdits();
            CommitOnAnotherTask();
        }
        return Succeeded(result);
    };

    succeeds(&Workload::Connect);
    workload.Start();
    for (int failures = 0; !workload.IsDone() && failures < 2;) {
        if (succeeds(&Workload::Attempt)) {
            workload.Advance();
        } else {
            workload.RevertEdits();
            ++failures;
        }
        succeeds(&Workload::Connect);
        workload.Verify();
    }
    CommitOnAnotherTask();
    workload.Stop();
    return {fault.HasStruck(), reported};
}

TEST_F(Fault, AFailedAllocationLeavesNoLockHeldAndNoTransactionHalfDone) {
    TryEach(Stride(401), [](const auto& root, const Candidates& candidates, int allocation) {
        Workload workload(candidates, PlanCascades);
        const SharedValue<Outcome> outcome;
        RunBoot([&] {
            LoadServer();
            AllocationFault fault(allocation);
            *outcome = WorkThroughAllocationFault(workload, fault);
        });
        ExpectRestart(root, workload.Expected());
        return *outcome;
    });
}

}  // namespace
