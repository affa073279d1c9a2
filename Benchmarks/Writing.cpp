#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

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

// Reads one object through a client of its own, round and round on a task of its own, and keeps the longest read that
// was under way while work was watched.
class Reader {
public:
    explicit Reader(const Dataset::Key& key) : m_Key(key), m_Thread([this] { Run(); }) {
        while (m_Finished.load() == 0) std::this_thread::yield();
    }

    ~Reader() {
        m_Stops = true;
        m_Thread.join();
    }

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    template <typename Work>
    double LongestDuring(Work work) {
        m_Longest = 0;
        m_IsWatching = true;
        work();
        m_IsWatching = false;
        const uint64_t firstUnwatched = m_Started.load() + 1;
        while (m_Finished.load() < firstUnwatched) std::this_thread::yield();
        Require(!m_HasFailed, "a read was wrong");
        return m_Longest;
    }

private:
    void Run() {
        const Ref<IhwsConfiguration> client = NewClient();
        while (!m_Stops) {
            const uint64_t number = ++m_Started;
            const bool watched = m_IsWatching;
            int32_t value = 0;
            const double seconds = Time([&] { value = Read(Fetch(client.get(), m_Key.id).get(), PointNumberTag); });
            if (value != m_Key.number) m_HasFailed = true;
            if (watched || m_IsWatching) m_Longest = std::max(m_Longest.load(), seconds);
            m_Finished = number;
        }
    }

    const Dataset::Key m_Key;
    std::atomic<bool> m_Stops{false};
    std::atomic<bool> m_IsWatching{false};
    std::atomic<bool> m_HasFailed{false};
    std::atomic<double> m_Longest{0};
    std::atomic<uint64_t> m_Started{0};
    std::atomic<uint64_t> m_Finished{0};
    std::thread m_Thread;  // Last, as it uses the others.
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

// Commits of 10,000 edits each, until one compacts the file. The figure is a reader's longest wait during that commit,
// or the median of its longest waits during the ordinary ones before it.
Turn ReaderWait(const Dataset& data, bool duringCompaction) {
    constexpr int kEditsPerCommit = 10'000;
    const std::filesystem::path file = data.EnterTarget();
    return [&data, file, duringCompaction] {
        const Ref<IhwsConfiguration> writer = NewClient();
        Reader reader(data.Keys().front());
        Edits edits(data);
        std::vector<double> ordinary;
        for (uintmax_t size = file_size(file);;) {
            for (int i = 0; i < kEditsPerCommit; ++i) Apply(writer.get(), edits.Next());
            const double wait = reader.LongestDuring([&] { CommitDurably(writer.get()); });
            if (file_size(file) < size) {
                Require(!ordinary.empty(), "the first commit compacted the file");
                return Sample{duringCompaction ? wait : Median(ordinary)};
            }
            ordinary.push_back(wait);
            size = file_size(file);
        }
    };
}
