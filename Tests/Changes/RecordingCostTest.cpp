// Measures work in steps of code, which unlike time are the same on every run. This program has its own build of the
// recording code, in which the compiler puts a call of the function at the end of this file into every basic block.
#include <gtest/gtest.h>

#include <cstdint>

#include "Changes/ListFixtures.h"

namespace {

uint64_t s_Steps = 0;

uint64_t StepsToRecord(uint32_t objects) {
    const List list = NewList();
    const List nested = Adding(1, 1);
    const uint64_t before = s_Steps;
    for (uint32_t id = 1; id <= objects; ++id) {
        Add(list, id);
        AddChild(list, id, objects + id);
        Modify(list, id, 5, 0, 1);
        Modify(list, id, 6, 0, 1);
        Remove(list, 2 * objects + id);
        if (id % 2 == 0) Remove(list, id / 2);
        list->AppendChanges(nested.get());
    }
    return s_Steps - before;
}

// Sixteen times the changes take at most 24 times the steps at n log n, and about 256 times at n squared.
TEST(ChangeList, RecordingNChangesTakesNLogNSteps) {
    constexpr uint32_t kFew = 256;
    const uint64_t few = StepsToRecord(kFew);
    ASSERT_GT(few, kFew) << "Nothing is being counted.";
    EXPECT_LE(StepsToRecord(16 * kFew), 24 * few);
}

// Writes to one object: the same attribute each time, or each time another.
uint64_t StepsToModify(uint32_t writes, bool sameAttribute) {
    const List list = NewList();
    const uint64_t before = s_Steps;
    for (uint32_t i = 1; i <= writes; ++i) Modify(list, 1, sameAttribute ? 5 : 100 + i, 0, static_cast<int32_t>(i));
    return s_Steps - before;
}

TEST(ChangeList, RecordingNWritesToOneObjectTakesNLogNSteps) {
    constexpr uint32_t kFew = 256;
    for (const bool sameAttribute : {true, false}) {
        const uint64_t few = StepsToModify(kFew, sameAttribute);
        EXPECT_LE(StepsToModify(16 * kFew, sameAttribute), 24 * few) << (sameAttribute ? "one attribute" : "many");
    }
}

}  // namespace

extern "C" void __sanitizer_cov_trace_pc() {
    ++s_Steps;
}
