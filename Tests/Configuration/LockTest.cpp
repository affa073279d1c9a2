#include <chrono>
#include <future>
#include <thread>

#include "Configuration/ConfigurationFixture.h"
#include "Servers/in/Neo/hwsInProcessClientCfg/ClientCfg.h"

namespace {

using zo::bsl::osdep::ThreadId;

constexpr uint32_t kShortPeriod = 20;

// Long enough for a task that should be waiting to show that it is not. A slow machine only makes the check weaker.
template <typename Result>
bool KeepsWaiting(const std::future<Result>& task) {
    return task.wait_for(std::chrono::milliseconds(5 * kShortPeriod)) == std::future_status::timeout;
}

template <typename Work>
auto OnAnotherTask(Work work) {
    return std::async(std::launch::async, work);
}

TEST(ClientLock, ServesWaitersInOrderOfArrivalAndHeedsOnlyItsOwner) {
    ClientLock lock;
    lock.Acquire(ExpertID(0));
    lock.Acquire(ExpertID(0));

    std::vector<int> order;
    std::vector<std::future<void>> waiters;
    for (const int client : {3, 1, 2}) {
        waiters.push_back(OnAnotherTask([&, client] {
            lock.Acquire(ExpertID(client));
            order.push_back(client);
            lock.Release(ExpertID(client));
        }));
        while (lock.WaiterCount() != waiters.size()) std::this_thread::yield();
    }
    lock.Release(ExpertID(1));
    EXPECT_TRUE(lock.IsOwner(ExpertID(0)));

    lock.Release(ExpertID(0));
    lock.Acquire(ExpertID(0));
    EXPECT_THAT(order, ElementsAre(3, 1, 2));
    lock.Release(ExpertID(0));
}

TEST(ClientLock, LetsInAllTheTasksOfItsNewOwner) {
    ClientLock lock;
    lock.Acquire(ExpertID(0));
    auto first = OnAnotherTask([&] { lock.Acquire(ExpertID(1)); });
    auto second = OnAnotherTask([&] { lock.Acquire(ExpertID(1)); });
    while (lock.WaiterCount() != 2) std::this_thread::yield();

    lock.Release(ExpertID(0));
    first.get();
    second.get();
    EXPECT_TRUE(lock.IsOwner(ExpertID(1)));
}

class TaskLock : public testing::Test {
protected:
    HRESULT LockAsInternalTask() {
        m_Lock.RegisterInternalTask(ThreadId::getCurrent());
        return m_Lock.Lock();
    }

    std::atomic<int> m_Reverts{0};
    ChwsCfgTransactionLock m_Lock{[this] { ++m_Reverts; }, kShortPeriod};
};

TEST_F(TaskLock, LetsItsOwnerWorkOnWhileAnOrdinaryTaskWaits) {
    ASSERT_OK(m_Lock.Lock());
    auto waiter = OnAnotherTask([&] {
        const ChwsCfgTransactionGuard guard(m_Lock);
        EXPECT_OK(m_Lock.Unlock());
        return m_Lock.Lock();
    });
    EXPECT_TRUE(KeepsWaiting(waiter));

    const ChwsCfgTransactionGuard guard(m_Lock);
    EXPECT_OK(m_Lock.Lock());
    EXPECT_OK(m_Lock.Unlock());
    EXPECT_OK(waiter.get());
    EXPECT_EQ(m_Reverts, 0);
}

TEST_F(TaskLock, RevokesAnIdleOwnerAfterAPeriodForEachOfItsCalls) {
    constexpr int kCalls = 6;
    for (int call = 0; call < kCalls; ++call) ASSERT_OK(m_Lock.Lock());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_OK(OnAnotherTask([&] { return LockAsInternalTask(); }).get());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kCalls * kShortPeriod));
    EXPECT_EQ(m_Reverts, 1);
    EXPECT_EQ(m_Lock.Lock(), HWS_E_TRANSACTION_REVOKED);
    EXPECT_EQ(m_Lock.Unlock(), HWS_E_TRANSACTION_REVOKED);

    OnAnotherTask([&] {
        m_Lock.RegisterInternalTask(ThreadId::getCurrent());
        m_Lock.Unlock();
    }).get();
    EXPECT_OK(m_Lock.Lock());
}

TEST_F(TaskLock, IsNeverTakenFromAnOperation) {
    std::future<HRESULT> waiter;
    {
        const ChwsCfgTransactionLock::XOperation operation(m_Lock);
        EXPECT_OK(m_Lock.Unlock());
        waiter = OnAnotherTask([&] {
            m_Lock.RegisterInternalTask(ThreadId::getCurrent());
            m_Lock.Unlock();
            return m_Lock.Lock();
        });
        EXPECT_TRUE(KeepsWaiting(waiter));
    }
    EXPECT_OK(waiter.get());
    EXPECT_EQ(m_Reverts, 0);
}

TEST_F(TaskLock, NeverHasTwoOwners) {
    constexpr int kTasks = 6;
    constexpr int kRounds = 300;
    int counter = 0;
    std::vector<std::future<void>> tasks;
    for (int task = 0; task < kTasks; ++task) {
        tasks.push_back(OnAnotherTask([&, task] {
            for (int round = 0; round < kRounds; ++round) {
                const ChwsCfgTransactionGuard guard(m_Lock);
                EXPECT_OK(task % 2 ? LockAsInternalTask() : m_Lock.Lock());
                const int seen = counter;
                std::this_thread::yield();
                counter = seen + 1;
                EXPECT_OK(m_Lock.Unlock());
            }
        }));
    }
    tasks.clear();
    EXPECT_EQ(counter, kTasks * kRounds);
}

class SharedConfiguration : public ConfigurationFixture {
protected:
    SharedConfiguration() {
        m_LockPeriod = kShortPeriod;
        AddResourceExpert(1, ModuleID);
        AddObjectExpert(2, SamplerID, "AttributeHooks = yes");
        On(1, "Initialize", [this](const ExpertCall& call) {
            m_Proxy = call.configuration;
            return S_OK;
        });
        Start(0);
    }

    IhwsConfiguration* m_Proxy = nullptr;
};

TEST_F(SharedConfiguration, TurnsAnotherTasksCommitAndRevertAwayWhileAnOperationIsUnderWay) {
    const auto waitsForItsWorker = [&](const ExpertCall& call) {
        NewObject(*call.configuration);
        OnAnotherTask([&] {
            EXPECT_EQ(Commit(), HWS_S_COMMIT_IN_PROGRESS);
            EXPECT_OK(m_Configuration->Revert());
        }).get();
        return S_OK;
    };
    On(1, "Add", waitsForItsWorker);
    On(1, "Synchronize", waitsForItsWorker);

    CommitNew(ModuleID);
    EXPECT_EQ(AllObjects(*m_Configuration).size(), 2U);
    EXPECT_EQ(m_Configuration->RunResourceExperts(0, nullptr), S_FALSE);
    EXPECT_EQ(AllObjects(*m_Configuration).size(), 4U);
}

TEST_F(SharedConfiguration, HasAClientsCommitAndRevertWaitForTheOperationUnderWay) {
    const auto client = MakeRef<ChwsInProcessClientCfg>(_hwsStorageOpenParameters{}, Ref(m_Configuration), ExpertID(7));
    for (const bool commits : {true, false}) {
        std::future<HRESULT> end;
        On(1, "Add", [&](const ExpertCall& call) {
            EXPECT_OK(call.configuration->Revert());
            end = OnAnotherTask([&] { return commits ? client->Commit(0, nullptr) : client->Revert(); });
            EXPECT_TRUE(KeepsWaiting(end));
            return S_OK;
        });
        CommitNew(ModuleID);
        EXPECT_OK(end.get());
    }
}

TEST_F(SharedConfiguration, LetsTheOwnerOfTheProxyEndItsTransactionWhileACommitWaitsForIt) {
    for (const bool commits : {false, true}) {
        OnAnotherTask([&] {
            // Each change buys a period, so that the owner is not revoked however slow the machine is.
            const Ref<IhwsObject> object = NewObject(*m_Proxy);
            for (int change = 0; change < 1000; ++change) object->SetI32(SamplerI32Tag, change);

            auto waiting = OnAnotherTask([&] { return Commit(); });
            EXPECT_TRUE(KeepsWaiting(waiting));
            EXPECT_OK(commits ? m_Proxy->Commit(0, nullptr) : m_Proxy->Revert());
            EXPECT_EQ(Announced().size(), commits ? 1U : 0U);
            EXPECT_OK(waiting.get());
        }).get();
        EXPECT_EQ(AllObjects(*m_Configuration).size(), commits ? 1U : 0U);
    }
}

TEST_F(SharedConfiguration, CommitsPastATaskThatLeftTheProxyLocked) {
    OnAnotherTask([&] { NewObject(*m_Proxy); }).get();
    CommitNew();
    Restart();
    EXPECT_EQ(AllObjects(*m_Configuration).size(), 2U);
}

TEST_F(SharedConfiguration, RefusesTheChangesOfARevokedTaskAndDropsItsTransaction) {
    std::promise<void> locked, revoked;
    auto idler = OnAnotherTask([&] {
        const Ref<IhwsObject> object = NewObject(*m_Proxy);
        locked.set_value();
        revoked.get_future().wait();
        EXPECT_EQ(object->SetI32(SamplerI32Tag, 1), HWS_E_TRANSACTION_REVOKED);
        return m_Proxy->Commit(0, nullptr);
    });
    locked.get_future().wait();

    const _GUID own = IDOf(*NewObject(*m_Proxy));
    revoked.set_value();
    EXPECT_EQ(idler.get(), HWS_E_TRANSACTION_REVOKED);
    EXPECT_OK(m_Proxy->Commit(0, nullptr));
    EXPECT_THAT(AllObjects(*m_Configuration), ElementsAre(own));
}

// Whether the revoking task was in a commit, which takes the revoked changes along, or not, which drops them.
TEST_F(SharedConfiguration, TellsARevokedTaskThatComesBackOnlyOnceTheRevokerHasFinished) {
    for (const bool revokerCommits : {false, true}) {
        SCOPED_TRACE(revokerCommits);
        std::promise<void> locked, finished;
        auto idler = OnAnotherTask([&] {
            NewObject(*m_Proxy);
            locked.set_value();
            finished.get_future().wait();
            const HRESULT first = m_Proxy->Commit(0, nullptr);
            return std::pair(first, m_Proxy->Commit(0, nullptr));
        });
        locked.get_future().wait();

        if (revokerCommits) {
            EXPECT_OK(Commit());
        } else {
            NewObject(*m_Proxy);
            EXPECT_OK(m_Proxy->Commit(0, nullptr));
        }
        finished.set_value();
        EXPECT_EQ(idler.get(), std::pair(HWS_E_TRANSACTION_REVOKED, S_OK));
    }
    EXPECT_EQ(AllObjects(*m_Configuration).size(), 2U);
}

TEST_F(SharedConfiguration, ServesReadersWhileClientsCommitAndAreRefused) {
    constexpr int kClients = 3;
    constexpr int kRounds = 20;
    const _GUID counter = CommitNew();
    On(1, "Add", [](const ExpertCall&) { return E_INVALIDARG; });

    std::atomic<bool> done{false};
    auto reader = OnAnotherTask([&] {
        while (!done) {
            Ref<IhwsEnumObject> objects;
            ASSERT_OK(m_Configuration->EnumObjects(nullptr, objects.put()));
            Ref<IhwsObject> object;
            uint32_t fetched = 0;
            while (objects->Next(1, object.put(), &fetched) == S_OK) IDOf(*object);
            I32Of(*Find(counter));
            Calls();
        }
    });
    std::vector<std::future<void>> clients;
    for (int client = 1; client <= kClients; ++client) {
        clients.push_back(OnAnotherTask([&, client] {
            for (int round = 0; round < kRounds; ++round) {
                m_Configuration->GetTransactionLock(ExpertID(client));
                Find(counter)->SetI32(SamplerI32Tag, I32Of(*Find(counter)) + 1);
                if (round % 2) New(ModuleID);
                EXPECT_EQ(Commit(), round % 2 ? E_INVALIDARG : S_OK);
                m_Configuration->ReleaseTransactionLock(ExpertID(client));
            }
        }));
    }
    clients.clear();
    done = true;
    reader.get();
    EXPECT_EQ(I32Of(*Find(counter)), kClients * kRounds / 2);
}

}  // namespace
