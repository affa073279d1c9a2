// Many clients at once. Each works on a shelf of its own, and all of them on one ticket: a chassis that every
// transaction replaces by one with the next number. The numbers put the commits in order for the observers.
#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>

#include "System/Heap.h"
#include "System/SystemFixture.h"
#include "System/Transaction.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kClients = 16;
constexpr auto kPatience = std::chrono::seconds(60);

uint32_t NumberOf(IhwsObject& ticket) {
    uint32_t number = 0;
    EXPECT_OK(ticket.GetU32(DeviceSerialNumberTag, &number));
    return number;
}

Ref<IhwsObject> FindTicket(IhwsStorage& client) {
    Ref<IhwsObject> ticket;
    EXPECT_TRUE(Succeeded(FindAny(client, ChassisID, ticket)));
    return ticket;
}

// The new ticket's number.
uint32_t ReplaceTicket(IhwsStorage& client) {
    RequireOK(TryQuery<IhwsTransactionLockCfg>(&client)->GetTransactionLock(GUID_NULL), "GetTransactionLock");
    uint32_t number = 1;
    if (const Ref<IhwsObject> last = FindTicket(client)) {
        number += NumberOf(*last);
        RequireOK(client.RemoveObject(IDOf(*last), nullptr), "RemoveObject");
    }
    RequireOK(NewObject(client, ChassisID)->SetU32(DeviceSerialNumberTag, number), "SetU32");
    return number;
}

// Expects the tickets one by one, from whichever it sees first. Unlike a RecordingObserver it does not grow.
class TicketWatcher final : public Implements<IhwsStorageObserver> {
public:
    static Ref<TicketWatcher> AddTo(IhwsStorage& client) {
        auto watcher = MakeRef<TicketWatcher>();
        RequireOK(client.AddObserver(hwsObserveAdded, ChassisID, watcher.get()), "AddObserver");
        return watcher;
    }

    HRESULT OnObjectAdded(IhwsStorage*, IhwsObject* ticket) override {
        const uint32_t number = NumberOf(*ticket);
        const std::lock_guard lock(m_Mutex);
        if (m_First == 0) {
            m_First = number;
        } else {
            EXPECT_EQ(number, m_Last + 1);
        }
        m_Last = number;
        m_Seen.notify_all();
        return S_OK;
    }

    HRESULT OnBeginChange(uint32_t) override { return S_OK; }
    HRESULT OnEndChange(uint32_t) override { return S_OK; }
    HRESULT OnObjectRemoved(IhwsStorage*, _GUID, uint32_t) override { return S_OK; }
    HRESULT OnObjectModified(IhwsStorage*, IhwsObject*, uint32_t, const uint32_t*) override { return S_OK; }

    void ExpectToSee(uint32_t number) {
        std::unique_lock lock(m_Mutex);
        EXPECT_TRUE(m_Seen.wait_for(lock, kPatience, [&] { return m_Last >= number; })) << "ticket " << number;
        EXPECT_LE(m_First, number);
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Seen;
    uint32_t m_First = 0;
    uint32_t m_Last = 0;
};

// What one task keeps from one client to the next.
struct Worker {
    // A client comes, makes a few transactions, and goes, at times with news still under way to its observer.
    void Visit(TicketWatcher& resident, EndingCounts& endings) {
        Ref<IhwsConfiguration> client = NewClient();
        const Ref<TicketWatcher> watcher = TicketWatcher::AddTo(*client);
        uint32_t lastCommit = 0;
        for (uint32_t left = 1 + random() % 6; left > 0 && client; --left) {
            ASSERT_EQ(ReadShelf(*client, shelf), model);
            const Transaction transaction = Transaction::Random(model, random, shelf);
            ASSERT_OK(transaction.MakeEdits(*client));
            const uint32_t ticket = ReplaceTicket(*client);
            ASSERT_OK(transaction.End(client));

            model = transaction.After();
            ++endings[transaction.HowItEnds()];
            if (transaction.HowItEnds() != Transaction::kCommit) continue;
            lastCommit = ticket;
            if (random() % 2 == 0) watcher->ExpectToSee(ticket);
        }
        if (client && random() % 2 == 0) {
            EXPECT_OK(client->RemoveObserver(watcher.get()));
        }
        if (lastCommit != 0) resident.ExpectToSee(lastCommit);
    }

    uint32_t shelf;
    std::mt19937 random;
    Contents model{};
};

size_t ResidentBytes() {
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

size_t Digest(const Contents& contents) {
    return std::hash<std::string>()(testing::PrintToString(contents));
}

class Load : public SystemFixture {
protected:
    struct Sizes {
        size_t heap;  // when all the clients have gone
        size_t file;  // at its largest
    };

    Load() {
        for (uint32_t shelf = 0; shelf < kClients; ++shelf) m_Workers.push_back({shelf, std::mt19937(m_Random())});
    }

    Sizes RunWave(Clock::time_point end, TicketWatcher& resident) {
        const std::filesystem::path store = m_Root.HostPath(kDefaultStorePath);
        const auto work = [&](Worker& worker) {
            size_t largestFile = 0;
            do {
                worker.Visit(resident, m_Endings);
                largestFile = std::max<size_t>(largestFile, std::filesystem::file_size(store));
            } while (Clock::now() < end);
            return largestFile;
        };

        std::vector<std::future<size_t>> tasks;
        for (Worker& worker : m_Workers) tasks.push_back(std::async(std::launch::async, work, std::ref(worker)));
        size_t largestFile = 0;
        for (auto& task : tasks) largestFile = std::max(largestFile, task.get());
        return {HeapBytesInUse(), largestFile};
    }

    Contents Model() const {
        Contents all;
        for (const Worker& worker : m_Workers) {
            all.samplers.insert(worker.model.samplers.begin(), worker.model.samplers.end());
            all.modules.insert(worker.model.modules.begin(), worker.model.modules.end());
        }
        all.otherObjects = 1;  // the ticket
        return all;
    }

    EndingCounts m_Endings{};
    std::vector<Worker> m_Workers;
};

TEST_F(Load, SixteenClientsKeepTheStoreTrueToTheModelAndItsSizeLevel) {
    const SharedValue<size_t> modelDigest;
    const auto work = [&] {
        const Ref<IhwsConfiguration> client = NewClient();
        const Ref<TicketWatcher> resident = TicketWatcher::AddTo(*client);

        const int waves = BriefOrLong(2, 10);
        std::array<Sizes, 2> largest{};  // in each half of the run
        const Clock::time_point start = Clock::now();
        for (int wave = 0; wave < waves; ++wave) {
            const Sizes sizes = RunWave(start + Clock::duration(SoakTime()) * (wave + 1) / waves, *resident);
            ASSERT_FALSE(HasFailure());
            Report(testing::Message() << Describe(m_Endings) << "; heap " << sizes.heap / 1024 << " KiB, resident "
                                      << ResidentBytes() / 1024 << " KiB, file " << sizes.file / 1024 << " KiB");
            Sizes& half = largest[2 * wave / waves];
            half = {std::max(half.heap, sizes.heap), std::max(half.file, sizes.file)};
        }

        // A brief run ends before the shelves are full. The heap goes up and down with the file, which the kit holds.
        if (SoakTime().count() > 0) {
            EXPECT_LE(largest[1].file, largest[0].file * 3 / 2);
            EXPECT_LE(largest[1].heap, largest[0].heap + largest[1].file);
        }

        const size_t commits = m_Endings[Transaction::kCommit];
        EXPECT_EQ(NumberOf(*FindTicket(*client)), commits);
        resident->ExpectToSee(1);
        resident->ExpectToSee(commits);
        EXPECT_EQ(ReadContents(*client, kClients), Model());
        *modelDigest = Digest(Model());
    };
    RunBoot(work, SoakTime() + 2 * kPatience);
    RunBoot([&] { EXPECT_EQ(Digest(ReadContents(*NewClient(), kClients)), *modelDigest); });
}

}  // namespace
