// Several tasks at once do what hosts, their notifiers and experts may do together, in an order drawn from a seed:
// commit, make experts through exports, import, add and remove observers and notifiers under the database lock or
// under a transaction, make and release clients in the middle of a transaction, and write from a notifier or from an
// expert's helper task. No task may wait for ever, and every observer must hear each commit once and in order.
//
// HWS_STRESS_SEED replays the actions of a run that failed (the threads still interleave as they will);
// HWS_STRESS_SECONDS sets its length; HWS_STRESS_LEAVE_OUT, a list such as "helper,g_DBGuard", leaves out the actions
// whose names contain one of its words, to tell which of them hang. The run is split into boots of about a second, so
// that each boot makes its experts anew.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "ScriptedExperts.h"
#include "Tasks.h"

namespace {

using namespace std::chrono;

struct Settings {
    uint64_t seed;
    double seconds;
    std::vector<std::string> leftOut;
};

Settings ReadSettings() {
    const char* seed = std::getenv("HWS_STRESS_SEED");
    const char* seconds = std::getenv("HWS_STRESS_SECONDS");
    const char* leaveOut = std::getenv("HWS_STRESS_LEAVE_OUT");
    Settings settings{
        seed ? std::strtoull(seed, nullptr, 0) : std::random_device()(), seconds ? std::atof(seconds) : 3.0, {}};
    std::istringstream words(leaveOut ? leaveOut : "");
    for (std::string word; std::getline(words, word, ',');) {
        if (!word.empty()) settings.leftOut.push_back(word);
    }
    return settings;
}

constexpr int kWorkers = 4;
constexpr auto kStall = seconds(20);  // without a single action done: a hang

// Every sampler that the run commits carries a tag in its I32 attribute: its source, and a number that grows with each
// commit of that source. Experts' tags come in any order, since several tasks may initialise an expert at once.
constexpr int32_t kPerSource = 1000000;
constexpr int kMarkerSource = 0;
constexpr int kNotifierSource = 50;
constexpr int kExpertSource = 99;

int SourceOf(int32_t tag) {
    return tag / kPerSource;
}

// What an observer heard, in order. It outlives the observer, whose last Release may be the server's.
class Heard {
public:
    struct Sampler {
        int32_t tag;
        _GUID id;
    };

    void Note(const Sampler& sampler) {
        const std::lock_guard lock(m_Mutex);
        m_Samplers.push_back(sampler);
        m_Changed.notify_all();
    }

    std::vector<Sampler> Samplers() {
        const std::lock_guard lock(m_Mutex);
        return m_Samplers;
    }

    bool WaitFor(int32_t tag) {
        std::unique_lock lock(m_Mutex);
        return m_Changed.wait_for(lock, kStall, [&] {
            return std::any_of(m_Samplers.begin(), m_Samplers.end(), [&](const Sampler& s) { return s.tag == tag; });
        });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<Sampler> m_Samplers;
};

class TagObserver final : public Implements<IhwsStorageObserver> {
public:
    explicit TagObserver(std::shared_ptr<Heard> heard) : m_Heard(std::move(heard)) {}

    HRESULT OnBeginChange(uint32_t) override { return S_OK; }
    HRESULT OnEndChange(uint32_t) override { return S_OK; }
    HRESULT OnObjectRemoved(IhwsStorage*, _GUID, uint32_t) override { return S_OK; }
    HRESULT OnObjectModified(IhwsStorage*, IhwsObject*, uint32_t, const uint32_t*) override { return S_OK; }
    HRESULT OnObjectAdded(IhwsStorage*, IhwsObject* object) override {
        Heard::Sampler sampler{-1, GUID_NULL};
        object->GetI32(SamplerI32Tag, &sampler.tag);
        object->GetID(&sampler.id);
        m_Heard->Note(sampler);
        return S_OK;
    }

private:
    const std::shared_ptr<Heard> m_Heard;
};

// Tags that were written, and those whose commit answered S_OK.
class Ledger {
public:
    void Created(const _GUID& id, int32_t tag) {
        const std::lock_guard lock(m_Mutex);
        m_Created[id] = tag;
    }
    void Acknowledged(int32_t tag) {
        const std::lock_guard lock(m_Mutex);
        m_Acknowledged.insert(tag);
    }
    // Of the sampler; 0 if nobody wrote it.
    int32_t TagOf(const _GUID& id) {
        const std::lock_guard lock(m_Mutex);
        const auto found = m_Created.find(id);
        return found == m_Created.end() ? 0 : found->second;
    }
    std::unordered_set<int32_t> Acknowledged() {
        const std::lock_guard lock(m_Mutex);
        return m_Acknowledged;
    }

private:
    std::mutex m_Mutex;
    std::map<_GUID, int32_t> m_Created;
    std::unordered_set<int32_t> m_Acknowledged;
};

// Writes a new sampler with this tag into the open transaction.
Ref<IhwsObject> WriteTagged(IhwsStorage& store, Ledger& ledger, int32_t tag) {
    auto object = NewObject(store, SamplerID);
    ledger.Created(IDOf(*object), tag);
    EXPECT_OK(object->SetI32(SamplerI32Tag, tag));
    return object;
}

HRESULT CommitAcknowledged(IhwsStorage& store, Ledger& ledger, int32_t tag) {
    const HRESULT result = store.Commit(0, nullptr);
    EXPECT_OK(result);
    if (result == S_OK) ledger.Acknowledged(tag);
    return result;
}

void CommitTagged(IhwsStorage& store, Ledger& ledger, int32_t tag) {
    WriteTagged(store, ledger, tag);
    CommitAcknowledged(store, ledger, tag);
}

// A host's notifier that now and then commits through a client of its own, on the store's events task.
class WritingNotifier final : public Implements<IhwsChangeListNotifier> {
public:
    WritingNotifier(Ref<IhwsConfiguration> client, Ledger& ledger, int source, std::atomic<int>& budget)
        : m_Client(std::move(client)), m_Ledger(ledger), m_Source(source), m_Budget(budget) {}

    HRESULT NotifyChanges(IhwsChangeList*) override {
        const std::lock_guard lock(m_Mutex);
        int left = m_Budget;
        while (left > 0 && !m_Budget.compare_exchange_weak(left, left - 1)) {
        }
        if (m_Client && left > 0) CommitTagged(*m_Client, m_Ledger, m_Source * kPerSource + ++m_Last);
        return S_OK;
    }

    // Once it is removed. The client's last Release is then the caller's.
    Ref<IhwsConfiguration> Retire() {
        const std::lock_guard lock(m_Mutex);
        return std::move(m_Client);
    }

private:
    std::mutex m_Mutex;
    Ref<IhwsConfiguration> m_Client;
    Ledger& m_Ledger;
    const int m_Source;
    std::atomic<int>& m_Budget;
    int32_t m_Last = 0;
};

// What a committing task asks the sampler expert to hand to a helper task.
struct HelperRequest {
    IhwsConfiguration* client;
    _GUID object;
};
thread_local const HelperRequest* t_Helper = nullptr;
thread_local bool t_IsExporting = false;

// What one boot shares between its tasks.
struct Run {
    Run(uint64_t seed, std::vector<int> weights) : seed(seed), weights(std::move(weights)) {
        experts.react = [this](const ExpertCall& call) { return OnExpertCall(call); };
        RequireOK(HWS_SERVER(hwsGetProcessWideDatabaseCriticalSection)(reinterpret_cast<void**>(dbGuard.put())),
                  "hwsGetProcessWideDatabaseCriticalSection");
    }

    HRESULT OnExpertCall(const ExpertCall& call);

    Reactions experts;  // made first, as it loads the server

    const uint64_t seed;
    const std::vector<int> weights;  // of the actions
    Ref<IhwsCriticalSection> dbGuard;
    Ledger ledger;
    _GUID chassis{};
    _GUID sampler{};
    std::atomic<int32_t> expertTags{0};
    std::atomic<int> notifierBudget{0};
    std::atomic<int> notifierSources{0};
    std::atomic<uint64_t> progress{0};

    std::mutex mutex;
    std::vector<std::shared_ptr<Heard>> windows;  // of the observers that come and go

    std::shared_ptr<Heard> NewWindow() {
        auto heard = std::make_shared<Heard>();
        const std::lock_guard lock(mutex);
        windows.push_back(heard);
        return heard;
    }
};

HRESULT Run::OnExpertCall(const ExpertCall& call) {
    // An expert that an export makes writes from its Initialize, which a commit may be waiting for.
    if (call.name == "Initialize" && call.expert == kChassisExpert && t_IsExporting) {
        CommitTagged(*call.configuration, ledger, kExpertSource * kPerSource + ++expertTags);
        return S_OK;
    }

    // The sampler expert hands a write to a task of its own, which writes through the committing client.
    if (call.name == "Add" && t_Helper && IDOf(*call.object) == t_Helper->object) {
        const HelperRequest request = *t_Helper;
        return OnAnotherTask([request] {
                   Ref<IhwsObject> object;
                   HWS_RETURN_IF_FAILED(request.client->GetObject(request.object, object.put()));
                   return object->SetF64(SamplerF64Tag, 7.5);
               })
            .get();
    }
    return S_OK;
}

// Where a registration is made or undone.
enum class Under { kNothing, kDBGuard, kTransaction };

class Worker {
public:
    Worker(Run& run, int source) : m_Run(run), m_Source(source), m_Client(NewClient()) {
        std::seed_seq seeds{run.seed, static_cast<uint64_t>(source)};
        m_Random.seed(seeds);
    }

    void Loop(steady_clock::time_point end);

    std::atomic<const char*> doing{"nothing yet"};

    // The actions, one of which each step picks.
    void Commit() { CommitTagged(*m_Client, m_Run.ledger, NextTag()); }

    void CommitWithChassis() {
        NewObject(*m_Client, ChassisID);
        Commit();
    }

    void CommitWithHelper() {
        const int32_t tag = NextTag();
        const HelperRequest request{m_Client.get(), IDOf(*WriteTagged(*m_Client, m_Run.ledger, tag))};
        t_Helper = &request;
        const HRESULT result = CommitAcknowledged(*m_Client, m_Run.ledger, tag);
        t_Helper = nullptr;
        EXPECT_OK(m_Client->Revert());  // the helper's write was committed with the rest, and is no longer open
        if (result == S_OK) {
            EXPECT_EQ(FloatOf(request.object), 7.5);
        }
    }

    // Inside the exporter's own transaction: an expert that commits from its Initialize commits all that is open, and
    // only the owner of the transaction lock may have anything open then.
    void Export() {
        const _GUID id = Pick(2) == 0 ? m_Run.chassis : m_Run.sampler;
        Do(Under::kTransaction, [&] {
            t_IsExporting = true;
            EXPECT_EQ(m_Client->ExportToFile(1, &id, kOtherStoreURL), E_FAIL);  // the store has no exchange format
            t_IsExporting = false;
        });
    }

    // A client's import is atomic, and waits for the transaction lock.
    void ImportAtomically() { EXPECT_TRUE(Failed(m_Client->ImportFromFile(kOtherStoreURL))); }

    void AddObserver(Under where) {
        if (m_Observers.size() >= 4) return;
        const auto observer = MakeRef<TagObserver>(m_Run.NewWindow());
        Do(where, [&] { m_Client->AddObserver(hwsObserveAdded, SamplerID, observer.get()); });
        m_Observers.push_back(observer);
    }

    void RemoveObserver(Under where) {
        if (m_Observers.empty()) return;
        const size_t index = Pick(m_Observers.size());
        Do(where, [&] { m_Client->RemoveObserver(m_Observers[index].get()); });
        m_Observers.erase(m_Observers.begin() + static_cast<ptrdiff_t>(index));
    }

    void AddNotifier(Under where) {
        if (m_Notifiers.size() >= 2) return;
        const int source = kNotifierSource + m_Run.notifierSources++;
        const auto notifier = MakeRef<WritingNotifier>(NewClient(), m_Run.ledger, source, m_Run.notifierBudget);
        const auto notifiers = Notifiers();  // a client is made under no lock
        HRESULT result = E_FAIL;
        Do(where, [&] { result = notifiers->AddNotifier(notifier.get()); });
        if (result == S_OK) {
            m_Notifiers.push_back(notifier);
        } else {
            notifier->Retire();  // in case it was added after all
        }
    }

    void RemoveNotifier(Under where) {
        if (m_Notifiers.empty()) return;
        const size_t index = Pick(m_Notifiers.size());
        const auto notifiers = Notifiers();
        Do(where, [&] { notifiers->RemoveNotifier(m_Notifiers[index].get()); });
        m_Notifiers[index]->Retire();
        m_Notifiers.erase(m_Notifiers.begin() + static_cast<ptrdiff_t>(index));
    }

    // The new client's last Release also takes its observer away.
    void ClientMidTransaction() {
        Do(Under::kTransaction, [&] {
            auto other = NewClient();
            const auto observer = MakeRef<TagObserver>(m_Run.NewWindow());
            other->AddObserver(hwsObserveAdded, SamplerID, observer.get());
        });
    }

    // At the end of the boot.
    void RemoveNotifiers() {
        while (!m_Notifiers.empty()) RemoveNotifier(Under::kNothing);
    }

private:
    int32_t NextTag() { return m_Source * kPerSource + ++m_Next; }
    size_t Pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(m_Random); }

    Ref<IhwsChangeListSource> Notifiers() { return TryQuery<IhwsChangeListSource>(SharedConfiguration().get()); }

    double FloatOf(const _GUID& id) {
        double value = 0;
        EXPECT_OK(FindObject(*m_Client, id)->GetF64(SamplerF64Tag, &value));
        return value;
    }

    template <typename Work>
    void Do(Under where, Work work) {
        switch (where) {
            case Under::kNothing:
                work();
                break;
            case Under::kDBGuard:
                EXPECT_OK(m_Run.dbGuard->Lock());
                work();
                EXPECT_OK(m_Run.dbGuard->Unlock());
                break;
            case Under::kTransaction: {  // the first write takes the transaction lock
                const int32_t tag = NextTag();
                WriteTagged(*m_Client, m_Run.ledger, tag);
                work();
                CommitAcknowledged(*m_Client, m_Run.ledger, tag);
                break;
            }
        }
    }

    Run& m_Run;
    const int m_Source;
    const Ref<IhwsConfiguration> m_Client;
    std::mt19937_64 m_Random;
    int32_t m_Next = 0;
    std::vector<Ref<TagObserver>> m_Observers;
    std::vector<Ref<WritingNotifier>> m_Notifiers;
};

struct Action {
    const char* name;
    int weight;
    void (*run)(Worker& worker);
};

const Action kActions[] = {
    {"commit", 6, [](Worker& w) { w.Commit(); }},
    {"commit a chassis", 1, [](Worker& w) { w.CommitWithChassis(); }},
    {"commit while an expert's helper task writes", 2, [](Worker& w) { w.CommitWithHelper(); }},
    {"export", 2, [](Worker& w) { w.Export(); }},
    {"import atomically", 1, [](Worker& w) { w.ImportAtomically(); }},
    {"add an observer", 1, [](Worker& w) { w.AddObserver(Under::kNothing); }},
    {"add an observer under g_DBGuard", 1, [](Worker& w) { w.AddObserver(Under::kDBGuard); }},
    {"add an observer under the transaction lock", 1, [](Worker& w) { w.AddObserver(Under::kTransaction); }},
    {"remove an observer", 1, [](Worker& w) { w.RemoveObserver(Under::kNothing); }},
    {"remove an observer under g_DBGuard", 1, [](Worker& w) { w.RemoveObserver(Under::kDBGuard); }},
    {"remove an observer under the transaction lock", 1, [](Worker& w) { w.RemoveObserver(Under::kTransaction); }},
    {"add a notifier", 1, [](Worker& w) { w.AddNotifier(Under::kNothing); }},
    {"add a notifier under g_DBGuard", 1, [](Worker& w) { w.AddNotifier(Under::kDBGuard); }},
    {"add a notifier under the transaction lock", 1, [](Worker& w) { w.AddNotifier(Under::kTransaction); }},
    {"remove a notifier", 1, [](Worker& w) { w.RemoveNotifier(Under::kNothing); }},
    {"remove a notifier under g_DBGuard", 1, [](Worker& w) { w.RemoveNotifier(Under::kDBGuard); }},
    {"remove a notifier under the transaction lock", 1, [](Worker& w) { w.RemoveNotifier(Under::kTransaction); }},
    {"make and release a client mid-transaction", 2, [](Worker& w) { w.ClientMidTransaction(); }},
};

std::vector<int> Weights(const Settings& settings) {
    std::vector<int> weights;
    for (const Action& action : kActions) {
        const bool left = std::any_of(settings.leftOut.begin(), settings.leftOut.end(), [&](const std::string& word) {
            return std::string_view(action.name).find(word) != std::string_view::npos;
        });
        weights.push_back(left ? 0 : action.weight);
    }
    return weights;
}

void Worker::Loop(steady_clock::time_point end) {
    std::discrete_distribution<size_t> pick(m_Run.weights.begin(), m_Run.weights.end());

    // Bounded, should the clock stand still.
    for (int step = 0; step < 100000 && steady_clock::now() < end; ++step) {
        const Action& action = kActions[pick(m_Random)];
        doing = action.name;
        action.run(*this);
        // Notifiers write at most once for each step, or their writes would breed.
        if (m_Run.notifierBudget < kWorkers) ++m_Run.notifierBudget;
        ++m_Run.progress;
    }
    doing = "remove its notifiers";
    RemoveNotifiers();
    doing = "nothing: it has finished";
    ++m_Run.progress;
}

// Fails the boot, and ends it, when no task has made progress for a while: a hang, and who was stuck in what.
class Watchdog {
public:
    Watchdog(Run& run, const std::vector<std::unique_ptr<Worker>>& workers, const std::atomic<const char*>& phase)
        : m_Thread([&] { Watch(run, workers, phase); }) {}
    ~Watchdog() {
        {
            const std::lock_guard lock(m_Mutex);
            m_Stop = true;
        }
        m_Changed.notify_all();
        m_Thread.join();
    }

private:
    void Watch(Run& run, const std::vector<std::unique_ptr<Worker>>& workers, const std::atomic<const char*>& phase) {
        uint64_t seen = run.progress;
        auto since = steady_clock::now();
        std::unique_lock lock(m_Mutex);
        while (!m_Changed.wait_for(lock, milliseconds(200), [&] { return m_Stop; })) {
            if (run.progress != seen) {
                seen = run.progress;
                since = steady_clock::now();
            } else if (steady_clock::now() - since > kStall) {
                std::ostringstream stuck;
                stuck << "Nothing moved for " << duration_cast<seconds>(kStall).count() << " s (seed " << run.seed
                      << "). The boot: " << phase.load() << ".";
                for (size_t index = 0; index < workers.size(); ++index)
                    stuck << " Task " << index + 1 << ": " << workers[index]->doing.load() << ".";
                ADD_FAILURE() << stuck.str();
                std::fflush(nullptr);
                std::_Exit(EXIT_FAILURE);
            }
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Stop = false;
    std::thread m_Thread;
};

struct Figures {
    std::atomic<uint64_t> commits;
    std::atomic<uint64_t> notifications;
};

// The reference observer was there all along: it heard each acknowledged commit once, and each source's in order. An
// observer that came and went heard an unbroken run of the same.
void Check(Run& run, const std::vector<Heard::Sampler>& reference, Figures& figures) {
    std::map<_GUID, size_t> place;
    std::map<int, int32_t> last;
    std::unordered_set<int32_t> heard;
    for (size_t index = 0; index < reference.size(); ++index) {
        const Heard::Sampler& sampler = reference[index];
        const int32_t written = run.ledger.TagOf(sampler.id);
        EXPECT_EQ(sampler.tag, written) << "heard a sampler with another tag than it was written with";
        EXPECT_TRUE(place.emplace(sampler.id, index).second) << "heard twice: " << written;
        heard.insert(written);
        const int source = SourceOf(written);
        if (source != kExpertSource) {
            EXPECT_GT(written, last[source]) << "heard out of its source's order";
            last[source] = written;
        }
    }
    const auto acknowledged = run.ledger.Acknowledged();
    for (const int32_t tag : acknowledged) EXPECT_EQ(heard.count(tag), 1u) << "never heard: " << tag;

    uint64_t notifications = reference.size();
    const std::lock_guard lock(run.mutex);
    for (const auto& window : run.windows) {
        const auto samplers = window->Samplers();
        notifications += samplers.size();
        if (samplers.empty()) continue;
        const auto first = place.find(samplers.front().id);
        ASSERT_NE(first, place.end()) << "an observer heard what the reference did not: " << samplers.front().tag;
        for (size_t index = 0; index < samplers.size(); ++index) {
            ASSERT_LT(first->second + index, reference.size()) << "an observer heard more than the reference";
            ASSERT_EQ(samplers[index].id, reference[first->second + index].id)
                << "an observer missed, doubled or reordered a commit";
        }
    }
    figures.commits += acknowledged.size();
    figures.notifications += notifications;
}

void RunOneBoot(const Settings& settings, uint64_t seed, milliseconds length, const _GUID& chassis,
                const _GUID& sampler, Figures& figures) {
    Run run(seed, Weights(settings));
    run.chassis = chassis;
    run.sampler = sampler;
    std::atomic<const char*> phase{"start"};

    const auto reference = std::make_shared<Heard>();
    const auto watched = NewClient(hwsOptionNoInitialExpertRun);
    ASSERT_OK(watched->AddObserver(hwsObserveAdded, SamplerID, MakeRef<TagObserver>(reference).get()));

    std::vector<std::unique_ptr<Worker>> workers;
    for (int source = 1; source <= kWorkers; ++source) workers.push_back(std::make_unique<Worker>(run, source));
    {
        const Watchdog watchdog(run, workers, phase);
        phase = "waiting for its tasks";
        const auto end = steady_clock::now() + length;
        std::vector<std::thread> tasks;
        for (const auto& worker : workers) tasks.emplace_back([&worker, end] { worker->Loop(end); });
        for (auto& task : tasks) task.join();

        // Whatever was committed before this is heard before it.
        phase = "waiting for the reference observer to hear the last commit";
        const int32_t marker = kMarkerSource * kPerSource + 1;
        CommitTagged(*watched, run.ledger, marker);
        EXPECT_TRUE(reference->WaitFor(marker));
        ++run.progress;

        Check(run, reference->Samplers(), figures);
        phase = "releasing the clients";
        workers.clear();
    }
}

using Stress = ServerFixture;

TEST_F(Stress, NoTaskHangsAndEveryObserverHearsEachCommitOnceAndInOrder) {
    const Settings settings = ReadSettings();
    const int boots = std::max(1, static_cast<int>(settings.seconds + 0.5));
    const auto length = duration_cast<milliseconds>(duration<double>(settings.seconds / boots));
    std::printf("HWS_STRESS_SEED=%llu HWS_STRESS_SECONDS=%g: %d boots\n",
                static_cast<unsigned long long>(settings.seed), settings.seconds, boots);
    SCOPED_TRACE("HWS_STRESS_SEED=" + std::to_string(settings.seed));

    SharedValue<_GUID> chassis;
    SharedValue<_GUID> sampler;
    RunBoot([&] {
        const auto client = NewClient();
        *chassis = IDOf(*NewObject(*client, ChassisID));
        *sampler = CommitSampler(*client);
    });
    InstallScriptedExperts(m_Root);

    SharedValue<Figures> figures;
    for (int boot = 0; boot < boots && !HasFailure(); ++boot) {
        SCOPED_TRACE("boot " + std::to_string(boot));
        RunBoot([&] { RunOneBoot(settings, settings.seed + boot, length, *chassis, *sampler, *figures); },
                length + kStall + seconds(30));
    }
    std::printf("%llu commits, %llu notifications checked\n", static_cast<unsigned long long>(figures->commits.load()),
                static_cast<unsigned long long>(figures->notifications.load()));
}

}  // namespace
