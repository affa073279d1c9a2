/*
 * Drives a boot through a plan of transactions and works out, from a few bytes of shared progress,
 * what the next start may find. In the boot, Start() matches the store to a candidate and makes
 * the plan; then Attempt(), Advance() and Verify() take turns until it is done. Outside the boot,
 * Expected() makes the same plan again from the same candidate, as m_Plan itself stays in the
 * boot's memory.
 */
#include "System/Workload.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "Support/Server.h"

namespace {

size_t RequireAmong(const Contents& found, const Candidates& candidates) {
    const auto match = std::find(candidates.begin(), candidates.end(), found);
    if (match != candidates.end()) return match - candidates.begin();

    std::string complaint = "the store holds\n  " + testing::PrintToString(found) + "instead of\n";
    for (const Contents& candidate : candidates) complaint += "  " + testing::PrintToString(candidate);
    throw std::runtime_error(complaint);
}

}  // namespace

Workload::Planner Workload::RandomPlan(uint32_t seed, size_t transactions) {
    return [=](const Contents& found) {
        // Seeded inside the call, so that each call with the same contents gives the same plan; a
        // generator kept between calls would break Expected() and CountEndings().
        std::mt19937 random(seed);
        std::vector<Transaction> plan;
        while (plan.size() < transactions) {
            plan.push_back(Transaction::Random(plan.empty() ? found : plan.back().After(), random));
        }
        return plan;
    };
}

Workload::Workload(Candidates candidates, Planner planner)
    : m_Candidates(std::move(candidates)), m_Planner(std::move(planner)) {
    *m_Progress = Progress{};
}

// With two transactions done, the answer is what the second left behind. Once Commit is called for
// the third, it is any of the third's stages.
Candidates Workload::Expected(Progress progress) const {
    if (!progress.HasStarted()) return m_Candidates;

    const Contents& found = m_Candidates.at(progress.found);
    const std::vector<Transaction> plan = m_Planner(found);
    if (progress.committing) return plan.at(progress.done).Stages();
    return {progress.done == 0 ? found : plan.at(progress.done - 1).After()};
}

void Workload::CountEndings(EndingCounts& endings) const {
    if (!Now().HasStarted()) return;
    const std::vector<Transaction> plan = m_Planner(m_Candidates.at(Now().found));
    for (size_t index = 0; index < Now().done; ++index) ++endings[plan[index].HowItEnds()];
}

void Workload::Run() {
    Start();
    while (!IsDone()) {
        RequireOK(Attempt(), "a transaction");
        Advance();
        Verify();
    }
}

HRESULT Workload::Connect() {
    // The client is gone after a transaction that ends in kLeave, so the next read gets a new one
    // here.
    if (!m_Client) HWS_RETURN_IF_FAILED(HWS_SERVER(hwsinGetConfiguration)(nullptr, 0, m_Client.put()));
    for (const _GUID& classID : {SamplerID, ModuleID, ChannelID}) {
        Ref<IhwsObject> object;
        HWS_RETURN_IF_FAILED(FindAny(*m_Client, classID, object));
    }
    return S_OK;
}

void Workload::Start() {
    // The index is noted in a byte whose value 255 means not started, so it must stay below that.
    const size_t found = RequireAmong(Read(), m_Candidates);
    m_Plan = m_Planner(m_Candidates[found]);
    *m_Progress = Progress{static_cast<uint8_t>(found), false, 0};
}

HRESULT Workload::Attempt() {
    m_IsEditing = true;
    HWS_RETURN_IF_FAILED(Next().MakeEdits(*m_Client));
    // From here a failed Commit is no longer an edit to revert. The progress is noted before End()
    // calls Commit, or a cut inside it would be judged as if Commit had not begun.
    m_IsEditing = !Next().CallsCommit();
    *m_Progress = Progress{Now().found, Next().CallsCommit(), Now().done};
    return Next().End(m_Client);
}

void Workload::Advance() {
    m_IsEditing = false;
    *m_Progress = Progress{Now().found, false, static_cast<uint16_t>(Now().done + 1)};
}

void Workload::RevertEdits() {
    if (std::exchange(m_IsEditing, false) && m_Client) RequireOK(m_Client->Revert(), "Revert");
}

void Workload::Verify() {
    RequireAmong(Read(), {IsDone() ? m_Plan.back().After() : Next().Before()});
}

Contents Workload::Read() {
    RequireOK(Connect(), "the start");
    return ReadContents(*m_Client);
}

void RunBootAndCrash(const std::function<void()>& body) {
    Boot boot([&] {
        body();
        Boot::Crash();
    });
    EXPECT_EQ(boot.Wait(), SIGKILL);
}

void ExpectRestart(const std::string& root, const Candidates& candidates) {
    // One sampler is enough to show that the restarted target still takes a commit.
    Workload workload(candidates, [](const Contents& found) {
        return std::vector{Transaction(found, {{Transaction::kPutSampler, 0, 1}})};
    });
    RunBootAndCrash([&] {
        setenv("HWS_ROOT", root.c_str(), 1);
        workload.Run();
    });
}
