// A host that makes a task for each request: what the server notes of a task goes when the task does.
#include <thread>

#include "System/Heap.h"
#include "System/SystemFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

using TaskNote = SystemFixture;

TEST_F(TaskNote, TasksThatCommitOnceAndEndLeaveNothingBehind) {
    RunBoot(
        [&] {
            const Ref<IhwsConfiguration> client = NewClient();
            const Ref<IhwsObject> sampler = FindObject(*client, CommitSampler(*client));
            int32_t number = 0;
            const auto commitOnNewTask = [&] {
                std::thread([&] {
                    ASSERT_OK(sampler->SetI32(SamplerI32Tag, ++number));
                    ASSERT_OK(client->Commit(0, nullptr));
                }).join();
            };

            for (int warmUp = 0; warmUp < 500; ++warmUp) commitOnNewTask();
            const size_t heap = HeapBytesInUse();
            const int first = number;
            const Clock::time_point end = Clock::now() + SoakTime();
            while (number - first < 10000 || Clock::now() < end) commitOnNewTask();
            const size_t growth = HeapBytesInUse() - std::min(heap, HeapBytesInUse());
            const int tasks = number - first;
            Report(testing::Message() << tasks << " tasks; heap grew by " << growth << " bytes");
            // The heap also moves with the store's file, by some 100 KiB here, whoever commits.
            EXPECT_LT(growth, tasks * size_t{24});
        },
        SoakTime() + std::chrono::minutes(3));
}

}  // namespace
