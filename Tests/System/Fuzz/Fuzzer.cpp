// The entry points of libFuzzer, which leaves options with two dashes to the program:
//
//     fuzzer --list                                     prints the names of the targets
//     fuzzer --target=store --seed-into=corpus corpus   adds the seeds to a corpus, and fuzzes from there
//     fuzzer --target=store crash-1234                  repeats a finding; HWS_TRACE=2 shows the traces
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "System/Fuzz/FuzzTarget.h"

namespace {

constexpr int kUsageError = 2;

std::optional<std::string_view> FindOption(char** arguments, std::string_view prefix) {
    for (; *arguments; ++arguments) {
        const std::string_view argument = *arguments;
        if (argument.substr(0, prefix.size()) == prefix) return argument.substr(prefix.size());
    }
    return std::nullopt;
}

std::unique_ptr<FuzzTarget> MakeChosenTarget(char** arguments) {
    for (const FuzzTargetEntry& entry : kFuzzTargets) {
        if (FindOption(arguments, "--target=") == entry.name) return entry.make();
    }
    for (const FuzzTargetEntry& entry : kFuzzTargets) std::puts(entry.name);
    std::exit(FindOption(arguments, "--list") ? EXIT_SUCCESS : kUsageError);
}

FuzzTarget* s_Target = nullptr;

}  // namespace

// With the defaults, a run spends most of its time on fresh pages. The quarantine still outlasts a run.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1:malloc_context_size=10";
}

extern "C" int LLVMFuzzerInitialize(int*, char*** arguments) {
    static const std::unique_ptr<FuzzTarget> s_Chosen = MakeChosenTarget(*arguments);
    s_Target = s_Chosen.get();

    if (const auto corpus = FindOption(*arguments, "--seed-into=")) {
        for (const auto& [name, bytes] : s_Target->Seeds()) {
            std::ofstream(std::filesystem::path(*corpus) / name, std::ios::binary) << bytes;
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    s_Target->Run({reinterpret_cast<const char*>(data), size});
    return 0;
}
