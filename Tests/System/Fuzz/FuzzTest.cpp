// The fuzz targets without libFuzzer: their seeds, and a few repeatable mutations of those.
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "System/Fuzz/FuzzTarget.h"

namespace {

// The generator keeps its default seed, so a fresh Mutator gives the same inputs in each process.
// While the seeds stay the same, the run number in a failure message is enough to find an input
// again.
class Mutator {
public:
    std::string Mutate(const FuzzInputs& seeds) {
        std::string input = std::next(seeds.begin(), Below(seeds.size()))->second;
        // One or two edits. An edit can empty the input, and the next one would then take a
        // remainder by zero in Below, so the loop stops there.
        for (size_t edits = 1 + Below(kMostEdits); edits > 0 && !input.empty(); --edits) Edit(input);
        return input;
    }

private:
    static constexpr size_t kMostEdits = 2;
    static constexpr size_t kLongestSpan = 16;
    enum EditKind { kFlipBit, kSetByte, kOverwriteSpan, kRepeatSpan, kEraseSpan, kCutOff, kEditKindCount };

    size_t Below(size_t limit) { return m_Random() % limit; }

    void Edit(std::string& input) {
        const size_t at = Below(input.size());
        const size_t length = 1 + Below(kLongestSpan);
        // Copied before the switch, because the edits change the string it comes from. Near the
        // end it is shorter than length: from offset 8 of 10 bytes, 2 are left at most.
        const std::string span = input.substr(Below(input.size()), length);
        switch (Below(kEditKindCount)) {
            case kFlipBit:
                input[at] = static_cast<char>(input[at] ^ (1 << Below(8)));
                break;
            case kSetByte:
                input[at] = static_cast<char>(m_Random());
                break;
            case kOverwriteSpan:
                // This can lengthen the input: 4 bytes put at offset 9 of 10 replace the last byte
                // only, which leaves 13.
                input.replace(at, span.size(), span);
                break;
            case kRepeatSpan:
                input.insert(at, span);
                break;
            case kEraseSpan:
                input.erase(at, length);
                break;
            default:
                input.resize(at);
        }
    }

    std::mt19937 m_Random;
};

class Fuzz : public testing::TestWithParam<FuzzTargetEntry> {
protected:
    // The copy has no terminator, so the address checks see a read beyond its end.
    void Feed(const std::string& input) {
        const std::vector<char> copy(input.begin(), input.end());
        m_Target->Run({copy.data(), copy.size()});
    }

    const std::unique_ptr<FuzzTarget> m_Target = GetParam().make();
};

TEST_P(Fuzz, SeedsAndEarlierFindingsBreakNoPromise) {
    EXPECT_NO_THROW(Feed(""));
    for (const auto& [name, input] : m_Target->Seeds()) EXPECT_NO_THROW(Feed(input)) << name;
}

TEST_P(Fuzz, MutatedSeedsBreakNoPromise) {
    const FuzzInputs seeds = m_Target->Seeds();
    Mutator mutator;
    for (size_t run = 0; run < GetParam().briefRuns; ++run) {
        const std::string input = mutator.Mutate(seeds);
        // Stops at the first finding, while the test of the seeds goes on to its next seed.
        ASSERT_NO_THROW(Feed(input)) << "run " << run << ": " << testing::PrintToString(input);
    }
}

INSTANTIATE_TEST_SUITE_P(, Fuzz, testing::ValuesIn(kFuzzTargets), [](const auto& info) { return info.param.name; });

}  // namespace
