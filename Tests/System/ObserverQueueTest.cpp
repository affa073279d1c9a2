// An observer that does not return holds up its own queue of lists, and that queue holds what the registry allows and
// no more. Commit n changes sampler n % kSamplers, whose number is its place, so the numbers that an observer sees put
// the lists in order.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "Support/Install.h"
#include "Support/RecordingObserver.h"
#include "System/Heap.h"
#include "System/SystemFixture.h"
#include "hws/Implements.h"
#include "hws/Registrar.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kSmallQueue = 256 * 1024;
constexpr int32_t kMissed = -1;
constexpr int32_t kSamplers = 64;
constexpr auto kPatience = std::chrono::seconds(60);

// Stops in its first list until it is let go. Writes down the number of each changed sampler, and kMissed for a mark of
// missed lists.
class Gate final : public Implements<IhwsStorageObserver3> {
public:
    void WaitUntilStuck() { EXPECT_EQ(m_Stuck.get_future().wait_for(kPatience), std::future_status::ready); }
    void Open() { m_Open.set_value(); }

    std::vector<int32_t> WaitFor(int32_t number) {
        return WaitUntil([&] { return !m_Numbers.empty() && m_Numbers.back() == number; }, number);
    }

    std::vector<int32_t> WaitForMark() {
        return WaitUntil([&] { return std::find(m_Numbers.begin(), m_Numbers.end(), kMissed) != m_Numbers.end(); },
                         kMissed);
    }

    HRESULT OnBeginChange3(_GUID sourceID) override {
        if (sourceID == HWS_CHANGELIST_MISSED) Note(kMissed);
        if (!m_IsStuck) {
            m_IsStuck = true;
            m_Stuck.set_value();
            m_Open.get_future().wait();
        }
        return S_OK;
    }

    HRESULT OnObjectModified(IhwsStorage*, IhwsObject* object, uint32_t, const uint32_t*) override {
        Note(I32Of(*object));
        return S_OK;
    }

    HRESULT OnEndChange3(_GUID) override { return S_OK; }
    HRESULT OnBeginChange(uint32_t) override { return S_OK; }
    HRESULT OnEndChange(uint32_t) override { return S_OK; }
    HRESULT OnObjectAdded(IhwsStorage*, IhwsObject*) override { return S_OK; }
    HRESULT OnObjectRemoved(IhwsStorage*, _GUID, uint32_t) override { return S_OK; }
    HRESULT OnObjectRemoved2(IhwsStorage*, IhwsObject*) override { return S_OK; }

private:
    template <typename Condition>
    std::vector<int32_t> WaitUntil(Condition condition, int32_t number) {
        std::unique_lock lock(m_Mutex);
        EXPECT_TRUE(m_Seen.wait_for(lock, kPatience, condition)) << "waiting for " << number;
        return m_Numbers;
    }

    void Note(int32_t number) {
        const std::lock_guard lock(m_Mutex);
        m_Numbers.push_back(number);
        m_Seen.notify_all();
    }

    bool m_IsStuck = false;  // the events task's
    std::promise<void> m_Stuck;
    std::promise<void> m_Open;
    std::mutex m_Mutex;
    std::condition_variable m_Seen;
    std::vector<int32_t> m_Numbers;
};

class ObserverQueue : public SystemFixture {
protected:
    void SetQueueSize(uint32_t bytes) { Register(m_Root, "[Store]\nObserverQueueSize = " + std::to_string(bytes)); }

    // Holds `observed` up while `writer` makes at least `commits`, and lets it go. The heap must grow by less than
    // `bound` meanwhile.
    void HoldUpWhileCommitting(IhwsStorage& writer, IhwsStorage& observed, uint32_t commits, size_t bound) {
        // The gate comes once the samplers' list has passed.
        const auto earlier = MakeRef<RecordingObserver>();
        ASSERT_OK(observed.AddObserver(hwsObserveAll, GUID_NULL, earlier.get()));
        std::vector<Ref<IhwsObject>> samplers;
        for (int32_t place = 0; place < kSamplers; ++place) {
            samplers.push_back(NewObject(writer));
            ASSERT_OK(samplers.back()->SetI32(SamplerI32Tag, place));
        }
        ASSERT_OK(writer.Commit(0, nullptr));
        ASSERT_TRUE(earlier->WaitForLists(1));
        ASSERT_OK(observed.RemoveObserver(earlier.get()));
        const auto gate = MakeRef<Gate>();
        ASSERT_OK(observed.AddObserver(hwsObserveModified, GUID_NULL, gate.get()));
        uint32_t number = 0;
        const auto commitNext = [&] {
            ++number;
            ASSERT_OK(samplers[number % kSamplers]->SetU32(SamplerU32Tag, number));
            ASSERT_OK(writer.Commit(0, nullptr));
        };

        commitNext();
        gate->WaitUntilStuck();
        const size_t heap = HeapBytesInUse();
        const Clock::time_point end = Clock::now() + SoakTime();
        while (number < commits || Clock::now() < end) commitNext();
        const size_t growth = HeapBytesInUse() - std::min(heap, HeapBytesInUse());
        Report(testing::Message() << number << " commits held up; heap grew by " << growth / 1024 << " KiB");
        EXPECT_LT(growth, bound);

        // The lists before the mark are the first, in order. After it come, in order, those that were still on their
        // way to a client's queue when it filled, and then the next one. A store's last Release, at the end, waits for
        // no list that was dropped.
        gate->Open();
        gate->WaitForMark();
        commitNext();
        const std::vector<int32_t> seen = gate->WaitFor(static_cast<int32_t>(number % kSamplers));
        const auto mark = std::find(seen.begin(), seen.end(), kMissed);
        ASSERT_NE(mark, seen.end());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), kMissed), 1);
        for (auto place = seen.begin(); place != mark; ++place)
            EXPECT_EQ(*place, static_cast<int32_t>((place - seen.begin() + 1) % kSamplers));
        ASSERT_NE(mark + 1, seen.end());
        for (auto place = mark + 1; place + 1 != seen.end(); ++place) EXPECT_EQ((*place + 1) % kSamplers, place[1]);
        EXPECT_LT(mark - seen.begin(), number / 2);
    }
};

// The heap also grows with the store's file, by some 100 KiB here, and the lists are counted roughly.
TEST_F(ObserverQueue, OfAClientHoldsItsSizeAndTellsWhatWasMissed) {
    SetQueueSize(kSmallQueue);
    RunBoot([&] { HoldUpWhileCommitting(*NewClient(), *NewClient(), 4000, 4 * kSmallQueue); },
            SoakTime() + 4 * kPatience);
}

TEST_F(ObserverQueue, OfAStoreHoldsItsSizeAndTellsWhatWasMissed) {
    SetQueueSize(kSmallQueue);
    RunBoot(
        [&] {
            Ref<IhwsStorage> store;
            ASSERT_OK(HWS_SERVER(hwsinCreateStorage)(u"/c/zo-rt/system/observed.hws", 0, store.put()));
            HoldUpWhileCommitting(*store, *store, 4000, 4 * kSmallQueue);
        },
        SoakTime() + 4 * kPatience);
}

// Without the setting, enough commits to fill the default size twice over.
TEST_F(ObserverQueue, OfAClientHoldsLessThan16MiBByDefault) {
    RunBoot(
        [&] { HoldUpWhileCommitting(*NewClient(), *NewClient(), 2 * hwsDefaultObserverQueueSize / 1024, 16 << 20); },
        SoakTime() + 4 * kPatience);
}

}  // namespace
