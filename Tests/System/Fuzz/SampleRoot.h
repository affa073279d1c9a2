// A target with a small default store, which can be put back quickly. It lies in memory where the host allows that.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Log.h"
#include "Support/StoreFixture.h"
#include "System/Fuzz/StoreDump.h"
#include "Values/ChwsValue.h"

// The objects of the store. The first sampler has a value of every type, and refers to the second and the chassis.
inline constexpr _GUID kFullSampler{1, 0, 0, {}};
inline constexpr _GUID kPlainSampler{2, 0, 0, {}};
inline constexpr _GUID kSampleChassis{3, 0, 0, {}};
inline constexpr _GUID kSampleParent{4, 0, 0, {}};

// A value for each attribute of a sampler.
std::map<uint32_t, ChwsValue> SamplerValues();

// Keeps the host's log and the traces quiet, unless HWS_TRACE is set, and puts temporary folders on a tmpfs.
class FuzzEnvironment : private LogSink {
public:
    FuzzEnvironment();
    ~FuzzEnvironment() override { RtLog_setSink(m_OuterSink); }

private:
    void Log(int32_t, const char*, const char*) override {}

    LogSink* const m_OuterSink;
};

class SampleRoot : private FuzzEnvironment, public TargetRoot {
public:
    SampleRoot();

    // Makes every file what it was after construction. No store may be open.
    void Restore() const;

    // What the store holds then.
    const StoreDump& SampleDump() const { return m_Dump; }

private:
    std::vector<std::filesystem::path> ListFiles() const;

    std::map<std::filesystem::path, std::string> m_Files;
    StoreDump m_Dump;
};
