/*
 * Turns the simulated disks of one boot into numbered roots in a temporary folder, indexed in
 * shared memory, and later restarts a target from each against what the workload expected then.
 */
#include "System/PowerCuts.h"

#include <gtest/gtest.h>

#include <algorithm>

void PowerCuts::Save(const std::vector<DiskState>& disks, const std::string& moment) {
    const Workload::Progress progress = m_Workload.Now();
    if (progress.found != m_LastProgress.found || progress.done != m_LastProgress.done) m_LastDisks.clear();

    for (const DiskState& disk : disks) {
        const auto isSame = [&](const DiskState& last) { return last.items == disk.items; };
        if (std::any_of(m_LastDisks.begin(), m_LastDisks.end(), isSame)) continue;
        // With stride 3 and skipped 1, the second disk is saved and then the fifth. At 0 the
        // decrement wraps round, but the next line sets the counter anew.
        if (m_ToSkip-- != 0) continue;
        m_ToSkip = m_Stride - 1;

        Cut& cut = m_Index->cuts.at(Count());
        cut.progress = progress;
        (moment + ", " + disk.description).copy(cut.description.data(), cut.description.size() - 1);
        disk.WriteTo(Root(Count()));
        ++m_Index->count;
    }
    m_LastDisks = disks;
    m_LastProgress = progress;
}

void PowerCuts::ExpectRestart(size_t cut) const {
    const auto& [progress, description] = m_Index->cuts.at(cut);
    SCOPED_TRACE(testing::Message() << "after " << progress.done << " transactions, cut " << description.data());
    ::ExpectRestart(Root(cut), Expected(cut));
}
