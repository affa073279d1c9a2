#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include "Server.h"
#include "Syncs.h"
#include "Workloads.h"

namespace {

void Apply(IhwsStorage* storage, const Edits::Edit& edit) {
    Check(Fetch(storage, edit.id)->SetI32(PointSettingTag, edit.setting));
}

// Answers how many syncs it took.
int CommitDurably(IhwsStorage* storage) {
    const int before = SyncCount();
    Check(storage->Commit(0, nullptr));
    const int syncs = SyncCount() - before;
    Require(syncs > 0, "a commit did not sync");
    return syncs;
}

size_t CountObjects(IhwsStorage* storage, const _GUID& classID) {
    return CountMatches(storage, NewQuery(storage, classID).get());
}

// Notes when it hears of a change.
class Stopwatch final : public Implements<IhwsStorageObserver> {
public:
    HRESULT OnObjectModified(IhwsStorage*, IhwsObject*, uint32_t, const uint32_t*) override {
        const Clock::time_point now = Clock::now();
        const std::lock_guard lock(m_Mutex);
        m_Time = now;
        m_Stopped.notify_one();
        return S_OK;
    }

    HRESULT OnBeginChange(uint32_t) override { return S_OK; }
    HRESULT OnEndChange(uint32_t) override { return S_OK; }
    HRESULT OnObjectAdded(IhwsStorage*, IhwsObject*) override { return S_OK; }
    HRESULT OnObjectRemoved(IhwsStorage*, _GUID, uint32_t) override { return S_OK; }

    Clock::time_point Wait() {
        constexpr std::chrono::seconds kPatience(60);
        std::unique_lock lock(m_Mutex);
        Require(m_Stopped.wait_for(lock, kPatience, [&] { return m_Time.has_value(); }), "the observer heard nothing");
        return *std::exchange(m_Time, std::nullopt);
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Stopped;
    std::optional<Clock::time_point> m_Time;
};

}  // namespace

Turn CommitOneAttribute(const Dataset& data) {
    data.EnterTarget();
    return ShortBurstOf([client = NewClient(), edits = Edits(data)]() mutable {
        Sample sample;
        sample.figure = Time([&] {
            Apply(client.get(), edits.Next());
            sample.syncs = CommitDurably(client.get());
        });
        return sample;
    });
}

Turn CommitAndObserve(const Dataset& data) {
    data.EnterTarget();
    const Ref<IhwsConfiguration> observing = NewClient();
    const Ref<Stopwatch> stopwatch = MakeRef<Stopwatch>();
    Check(observing->AddObserver(hwsObserveModified, PointID, stopwatch.get()));

    return ShortBurstOf([observing, stopwatch, client = NewClient(), edits = Edits(data)]() mutable {
        Apply(client.get(), edits.Next());
        const Clock::time_point start = Clock::now();
        CommitDurably(client.get());
        return Sample{Seconds(stopwatch->Wait() - start).count()};
    });
}

// The file is rewritten once as much of it is dead as alive. With one edit a commit that would take most of the run.
Turn CommitUntilRewritten(const Dataset& data) {
    constexpr int kEditsPerCommit = 100;
    const std::filesystem::path file = data.EnterTarget();
    return [file, client = NewClient(), edits = Edits(data)]() mutable {
        double slowest = 0;
        for (uintmax_t lastSize = 0; file_size(file) > lastSize;) {
            lastSize = file_size(file);
            for (int i = 0; i < kEditsPerCommit; ++i) Apply(client.get(), edits.Next());
            slowest = std::max(slowest, Time([&] { CommitDurably(client.get()); }));
        }
        return Sample{slowest};
    };
}

Turn LoadStore(const Dataset& data) {
    data.EnterTarget();
    return [store = CreateStore(), points = MakePoints(data.Count())]() mutable {
        const double seconds = Time([&] {
            for (const Point& point : points) AddPoint(store.get(), point);
            CommitDurably(store.get());
        });
        store.reset();
        Require(CountObjects(OpenStore().get(), PointID) == points.size(), "the file does not hold what was loaded");
        return Sample{seconds};
    };
}

Turn CascadeSensors(const Dataset& data, size_t count) {
    data.EnterTarget();
    return [&data, count, client = NewClient()] {
        const double seconds = Time([&] {
            Ref<IhwsObject> sensor;
            for (size_t i = 0; i < count; ++i) Check(client->CreateInstance(SensorID, true, sensor.put()));
            CommitDurably(client.get());
        });
        Require(CountObjects(client.get(), PointID) == data.Count() + count, "the expert left out some sensors");
        return Sample{seconds / count};
    };
}
