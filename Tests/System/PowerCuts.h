#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "Support/PowerLossSimulator.h"
#include "Support/SharedValue.h"
#include "Support/TemporaryFolder.h"
#include "System/Workload.h"

// The disks that a loss of power may leave in the course of one boot. The boot saves them, each as a root of its own,
// and the test starts a target from each afterwards.
class PowerCuts {
public:
    // Keeps one disk in `stride`, after passing over `skipped`.
    explicit PowerCuts(const Workload& workload, size_t stride = 1, size_t skipped = 0)
        : m_Workload(workload), m_Stride(stride), m_ToSkip(skipped) {}

    // For the boot. A disk that was saved last time too, with the work no further on, is left out.
    void Save(const std::vector<DiskState>& disks, const std::string& moment);

    size_t Count() const { return m_Index->count; }
    std::filesystem::path Root(size_t cut) const { return m_Folder.Path() / std::to_string(cut); }
    Candidates Expected(size_t cut) const { return m_Workload.Expected(m_Index->cuts.at(cut).progress); }

    // This changes the cut's root.
    void ExpectRestart(size_t cut) const;

private:
    struct Cut {
        Workload::Progress progress;
        std::array<char, 200> description;
    };
    struct Index {
        size_t count;
        std::array<Cut, 2000> cuts;
    };

    const Workload& m_Workload;
    const size_t m_Stride;
    size_t m_ToSkip;
    const TemporaryFolder m_Folder;
    const SharedValue<Index> m_Index;
    std::vector<DiskState> m_LastDisks;
    Workload::Progress m_LastProgress;
};
