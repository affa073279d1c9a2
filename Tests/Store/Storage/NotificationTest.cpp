#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "Common/DatabaseGuard.h"
#include "Support/Boot.h"
#include "Support/RecordingObserver.h"
#include "Support/StoreFixture.h"

namespace {

using testing::ElementsAre;
using Event = RecordingObserver::Event;

class StoreNotification : public CreatedStoreFixture {
protected:
    // The events task holds the store while it announces a list, and must be through before the root goes.
    ~StoreNotification() override {
        if (m_Store && m_Observer) m_Store->RemoveObserver(m_Observer.get());
    }

    void Observe(RecordingObserver::Reaction reaction = nullptr) {
        m_Observer = MakeRef<RecordingObserver>(std::move(reaction));
        ASSERT_OK(m_Store->AddObserver(hwsObserveAll, GUID_NULL, m_Observer.get()));
    }

    // Leaves the store with the only reference on an observer that holds an object. Its end is the answer.
    std::future<void> LeaveObserverHolding(Ref<IhwsObject> object, RecordingObserver::Reaction reaction) {
        auto end = std::make_shared<std::promise<void>>();
        std::future<void> ended = end->get_future();
        const std::shared_ptr<IhwsObject> held(object.detach(), [end](IhwsObject* last) {
            last->Release();
            end->set_value();
        });
        const auto observer = MakeRef<RecordingObserver>([held, reaction](auto&&... event) { reaction(event...); });
        EXPECT_OK(m_Store->AddObserver(hwsObserveAll, GUID_NULL, observer.get()));
        return ended;
    }

    Ref<RecordingObserver> m_Observer;
};

TEST_F(StoreNotification, ObserversHearOfCommitsAndOfNothingElse) {
    EXPECT_OK(m_Store->RemoveObserver(MakeRef<RecordingObserver>().get()));
    const _GUID modified = CommitSampler();
    const _GUID removed = CommitSampler(9);
    Observe([](const Event& event, IhwsStorage*, IhwsObject* object) {
        if (event.kind == RecordingObserver::kRemoved) {
            EXPECT_EQ(I32Of(*object), 9);
        }
    });

    New();
    EXPECT_OK(m_Store->Revert());
    Commit();
    New();
    EXPECT_OK(m_Store->Commit(hwsCommitWithoutNotifying, nullptr));

    const auto added = New();
    EXPECT_OK(Find(modified)->AddToReferenceArray(SamplerReferenceArrayTag, added.get()));
    EXPECT_OK(m_Store->RemoveObject(removed, nullptr));
    Commit();
    EXPECT_OK(As<IhwsAtomicCommit>()->FinalizeChanges());

    ASSERT_TRUE(m_Observer->WaitForLists(1));
    const _GUID source = m_Observer->Events().front().id;
    EXPECT_THAT(m_Observer->Events(),
                ElementsAre(Event{RecordingObserver::kBegin, source}, Event{RecordingObserver::kAdded, IDOf(*added)},
                            Event{RecordingObserver::kModified, modified, {SamplerReferenceArrayTag}},
                            Event{RecordingObserver::kRemoved, removed}, Event{RecordingObserver::kEnd, source}));
}

TEST_F(StoreNotification, NotifiersGetAQueuedListBeforeTheObservers) {
    struct Notifier final : Implements<IhwsChangeListNotifier> {
        HRESULT NotifyChanges(IhwsChangeList* changes) override {
            heard = changes;
            return S_OK;
        }
        IhwsChangeList* heard = nullptr;
    } notifier;
    const auto source = As<IhwsChangeListSource>();
    EXPECT_OK(source->RemoveNotifier(&notifier));
    EXPECT_OK(source->AddNotifier(&notifier));

    Ref<IhwsChangeList> changes;
    Observe([&](auto&&...) { EXPECT_EQ(notifier.heard, changes.get()); });
    New();
    EXPECT_EQ(As<IhwsAtomicCommit>()->CommitChanges(nullptr, nullptr), E_FAIL);
    EXPECT_OK(As<IhwsAtomicCommit>()->CommitChanges(nullptr, changes.put()));
    EXPECT_OK(As<IhwsAsyncChangeNotifier>()->QueueChanges(changes.get()));
    EXPECT_TRUE(m_Observer->WaitForLists(1));
    EXPECT_OK(source->RemoveNotifier(&notifier));
}

// An observer that holds the store lets go of it while it hears a list. The store closes on the events task then,
// and the file is free once the store has let go of that observer.
TEST_F(StoreNotification, TheLastReleaseMayComeOnTheEventsTask) {
    std::promise<void> released;
    const std::shared_future<void> isReleased = released.get_future();
    const auto kept = std::make_shared<Ref<IhwsStorage>>(m_Store);
    std::future<void> ended = LeaveObserverHolding(New(), [isReleased, kept](auto&&...) {
        isReleased.wait();
        kept->reset();
    });
    Commit();
    m_Store.reset();
    released.set_value();
    ended.wait();
    m_Store = OpenStore();
}

TEST_F(StoreNotification, TheLastReleaseMayComeUnderTheDatabaseLock) {
    const _GUID id = CommitSampler();
    std::future<void> ended = LeaveObserverHolding(Find(id), [](auto&&...) {});
    {
        const std::lock_guard lock(g_DBGuard);
        Reopen();
    }
    ended.wait();
    EXPECT_TRUE(Find(id));
}

// The host's last Release comes under g_DBGuard and leaves the close to the events task, where an observer takes a
// reference of its own on the store as it hears a list queued before. That reference is handed to the host, and the
// store closes wherever the last of the two goes; meanwhile none of its objects hands the store out.
TEST_F(StoreNotification, AReferenceTakenAfterTheCloseWasLeftToTheEventsTaskClosesTheStoreWhereItGoes) {
    const _GUID id = CommitSampler();
    auto object = Find(id);
    std::promise<void> released;
    const std::shared_future<void> isReleased = released.get_future();
    std::promise<Ref<IhwsStorage>> taken;
    bool first = true;
    Observe([&, isReleased](const Event&, IhwsStorage* source, IhwsObject*) {
        if (!source || !std::exchange(first, false)) return;
        isReleased.wait();
        taken.set_value(Ref<IhwsStorage>(source));
    });
    New();
    Commit();
    {
        const std::lock_guard lock(g_DBGuard);
        m_Store.reset();
    }
    released.set_value();
    Ref<IhwsStorage> held = taken.get_future().get();
    Ref<IhwsStorage> again;
    EXPECT_EQ(object->GetStorage(again.put()), E_UNEXPECTED);
    Ref<IhwsClass> type;
    EXPECT_EQ(held->GetClass(SamplerID, type.put()), E_UNEXPECTED);
    held.reset();
    object.reset();
    m_Observer.reset();
    m_Store = OpenStore();
    EXPECT_TRUE(Find(id));
}

// Each store's observer holds the other store, and both let go while they hear a list: neither last Release may wait
// for the other's events task. Both files are free once the observers have let go.
TEST_F(StoreNotification, ObserversOfTwoStoresMayLetGoOfEachOthersStoreAtOnce) {
    Ref<IhwsStorage> other = CreateStore(kOtherStoreURL);
    std::promise<void> go;
    const std::shared_future<void> isGo = go.get_future();
    struct Side {
        Ref<IhwsStorage> held;
        std::promise<void> entered, letGo;
        Ref<RecordingObserver> observer;
    };
    Side sides[2];
    sides[0].held = other;
    sides[1].held = m_Store;
    for (Side& side : sides) {
        side.observer = MakeRef<RecordingObserver>([&side, isGo](const Event& event, IhwsStorage*, IhwsObject*) {
            if (event.kind != RecordingObserver::kBegin || !side.held) return;
            side.entered.set_value();
            isGo.wait();
            side.held.reset();
            side.letGo.set_value();
        });
    }
    ASSERT_OK(m_Store->AddObserver(hwsObserveAll, GUID_NULL, sides[0].observer.get()));
    ASSERT_OK(other->AddObserver(hwsObserveAll, GUID_NULL, sides[1].observer.get()));
    NewObject(*m_Store);
    NewObject(*other);
    ASSERT_OK(m_Store->Commit(0, nullptr));
    ASSERT_OK(other->Commit(0, nullptr));
    for (Side& side : sides) side.entered.get_future().wait();

    m_Store.reset();
    other.reset();
    go.set_value();
    for (Side& side : sides) {
        ASSERT_EQ(side.letGo.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    EXPECT_TRUE(OpenStore(kOtherStoreURL));
    m_Store = OpenStore();
}

TEST_F(StoreNotification, AProcessMayEndWhileListsAreBeingAnnounced) {
    m_Store.reset();
    RunBoot([] {
        static IhwsStorage* const store = OpenStore().detach();
        const auto observer = MakeRef<RecordingObserver>([](const Event&, IhwsStorage* source, IhwsObject*) {
            if (source) AllClasses(*source);
        });
        EXPECT_OK(store->AddObserver(hwsObserveAll, GUID_NULL, observer.get()));
        for (int i = 0; i < 500; ++i) NewObject(*store);
        EXPECT_OK(store->Commit(0, nullptr));
    });
}

// The tasks share one transaction, so each takes the process-wide lock for a whole step. The readers take none.
TEST_F(StoreNotification, SeveralTasksLoseNoUpdate) {
    constexpr int kWriters = 4;
    constexpr int kSteps = 30;
    const _GUID counter = CommitSampler(0);
    Observe([&](const Event&, IhwsStorage* source, IhwsObject*) {
        if (source) I32Of(*FindObject(*source, counter), SamplerRevisionTag);
    });

    std::vector<std::thread> tasks;
    for (int writer = 0; writer < kWriters; ++writer) {
        tasks.emplace_back([&] {
            for (int step = 0; step < 2 * kSteps; ++step) {
                const auto object = Find(counter);
                const std::lock_guard lock(g_DBGuard);
                EXPECT_OK(object->SetI32(SamplerI32Tag, I32Of(*object) + 1));
                EXPECT_EQ(m_Store->RemoveObject(IDOf(*New(ChassisID)), nullptr), S_FALSE);
                EXPECT_OK(step % 2 ? m_Store->Commit(0, nullptr) : m_Store->Revert());
            }
        });
        tasks.emplace_back([&] {
            for (int step = 0; step < kSteps; ++step) {
                for (const _GUID& id : AllClasses(*m_Store)) ClassOf(*m_Store, id);
                EXPECT_THAT(AllObjects(*m_Store), ElementsAre(counter));
                EXPECT_OK(As<IhwsAtomicCommit>()->FinalizeChanges());
            }
        });
    }
    for (std::thread& task : tasks) task.join();

    EXPECT_EQ(I32Of(*Find(counter)), kWriters * kSteps);
    EXPECT_TRUE(m_Observer->WaitForLists(kWriters * kSteps));
}

}  // namespace
