// What is fuzzed. libFuzzer drives a target in the fuzz preset, and FuzzTest.cpp does in all the others.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Inputs by their names, which are fit for files.
using FuzzInputs = std::map<std::string, std::string>;

// One at a time in a process. A run depends on its input alone, so a saved input repeats its finding.
class FuzzTarget {
public:
    virtual ~FuzzTarget() = default;

    // Sound inputs that lead deep into the code, and a small one for each fault that has been found there.
    virtual FuzzInputs Seeds() = 0;

    // Throws when the system breaks a promise.
    virtual void Run(std::string_view input) = 0;
};

inline void Expect(bool isKept, const char* promise) {
    if (!isKept) throw std::logic_error(std::string("broken promise: ") + promise);
}

std::unique_ptr<FuzzTarget> MakeStoreFileTarget();
std::unique_ptr<FuzzTarget> MakeCacheFileTarget();
std::unique_ptr<FuzzTarget> MakeRegistryTarget();
std::unique_ptr<FuzzTarget> MakeStartTarget();
std::unique_ptr<FuzzTarget> MakeChangeStreamTarget();
std::unique_ptr<FuzzTarget> MakeUtf8Target();
std::unique_ptr<FuzzTarget> MakeGuidTarget();
std::unique_ptr<FuzzTarget> MakeGuidListTarget();

struct FuzzTargetEntry {
    const char* name;
    std::unique_ptr<FuzzTarget> (*make)();
    size_t briefRuns;  // The mutations that the ordinary tests try.
};

inline constexpr FuzzTargetEntry kFuzzTargets[] = {
    {"store", MakeStoreFileTarget, 100},      {"cache", MakeCacheFileTarget, 50}, {"registry", MakeRegistryTarget, 100},
    {"changes", MakeChangeStreamTarget, 200}, {"utf8", MakeUtf8Target, 2000},     {"guid", MakeGuidTarget, 2000},
    {"guidlist", MakeGuidListTarget, 1000},   {"start", MakeStartTarget, 50},
};
