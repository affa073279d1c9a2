/*
 * Drives ChwsObserverManager, mostly through the owner inside a FakeStore, and checks who is told
 * what, in which order and on which task. A test registers recorders, loggers or stack notifiers,
 * commits change lists, and reads the records once WaitForLists or the end of the store shows that
 * delivery is over. Delivery runs on an events task of its own, so Stall parks that task in a
 * callback while requests pile up, and m_Resume lets it go on. Later tests use a bare manager or
 * owner to look at shutdown, reference counts and null arguments.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Changes/FakeStore.h"
#include "Common/hwsHandleWrapper.h"
#include "Kernel/Task.h"
#include "Support/Boot.h"
#include "Support/RecordingObserver.h"

namespace {

using Event = RecordingObserver::Event;
using Monitor = std::unique_ptr<ChwsObserverManager::XMonitor>;
using testing::ElementsAre;
using testing::HasSubstr;

// Stays set once it is set. Stall depends on that: its observer waits for m_Resume at the begin of
// each later list too, and the tests set the signal once.
struct Signal : zo::bsl::osdep::Event {
    Signal() : Event(true, false) {}
};

void ExpectEventsTask() {
    TASK_DESC task{};
    taskInfoGet(taskIdSelf(), &task);
    EXPECT_STREQ(task.td_name, "HWS Observer Mgr");
}

// The observer keeps its own copy of the reaction, made by the [=] capture, so whatever the
// reaction holds lives until the observer is destroyed. Two tests use this to tie a last action,
// or a reference on the store, to the life of an observer.
Ref<RecordingObserver> Reacting(RecordingObserver::Kind kind, const std::function<void()>& reaction) {
    return MakeRef<RecordingObserver>([=](const Event& event, IhwsStorage*, IhwsObject*) {
        if (event.kind == kind) reaction();
    });
}

// Writes every call to a log, which the test reads once the events task is idle.
template <typename... Interfaces>
class Logger final : public Implements<Interfaces...> {
public:
    explicit Logger(std::string& log) : m_Log(log) {}

    // NOLINTBEGIN(modernize-use-override): which of them override depends on the interfaces.
    HRESULT OnBeginChange(uint32_t position) { return Note("begin" + std::to_string(position)); }
    HRESULT OnEndChange(uint32_t position) { return Note("end" + std::to_string(position)); }
    HRESULT OnBeginChange3(_GUID) { return Note("source"); }
    HRESULT OnEndChange3(_GUID) { return Note("sourceEnd"); }
    HRESULT OnObjectAdded(IhwsStorage*, IhwsObject*) { return Note("added"); }
    HRESULT OnObjectModified(IhwsStorage*, IhwsObject*, uint32_t, const uint32_t*) { return Note("modified"); }
    HRESULT OnObjectRemoved(IhwsStorage*, _GUID id, uint32_t) { return Note("id" + std::to_string(id.Data1)); }
    HRESULT OnObjectRemoved2(IhwsStorage*, IhwsObject*) { return Note("object"); }
    HRESULT OnChangeList(IhwsChangeList* changes) { return Note(Announced(changes)); }
    HRESULT OnChangeList2(IhwsChangeList* changes) { return Note("2:" + Announced(changes)); }
    // NOLINTEND(modernize-use-override)

private:
    // Answers a failure to every call. The expected logs go on regardless, so a failing result
    // must not cost an observer its later calls, while an exception does.
    HRESULT Note(const std::string& word) {
        m_Log += word + " ";
        return E_FAIL;
    }

    std::string& m_Log;
};

// A manager gives back what it takes of a notifier, so these may live on the stack.
struct Notifier final : Implements<IhwsChangeListNotifier> {
    explicit Notifier(std::function<void()> call) : onList(std::move(call)) {}
    HRESULT NotifyChanges(IhwsChangeList*) override {
        onList();
        return S_OK;
    }
    // Arriving here would mean that the stack's own reference was given back too.
    void Destroy() override { ADD_FAILURE(); }

    std::function<void()> onList;
};

// Each test gets a store of its own. The log has no lock: the test touches it only while the
// events task is parked or after the store is gone.
class Observers : public testing::Test {
protected:
    // Keeps the events task in a callback until m_Resume is set.
    void Stall() {
        m_Store->Observe(Reacting(RecordingObserver::kBegin, [this] {
                             m_Stalled.set();
                             m_Resume.wait();
                         }).get());
        m_Store->Commit(Adding(0, 0));
        // Without this wait the task might not have taken the first list yet, and what the test
        // queues next could be handled in the same pass.
        m_Stalled.wait();
    }

    // Returns when the store is gone, which is after its queued lists have been delivered.
    void ReleaseStore() {
        // Set before the reset, after which m_Store no longer leads to the store. Queued lists may
        // hold the store longer than the fixture does, hence the wait.
        m_Store->onDestroyed = [this] { m_Destroyed.set(); };
        m_Store.reset();
        m_Destroyed.wait();
    }

    void TearDown() override {
        // Some tests have given the store away already. For the others, waiting here keeps the
        // signals and the log alive until the events task is done with the store.
        if (m_Store) ReleaseStore();
    }

    Signal m_Stalled;
    Signal m_Resume;
    Signal m_Destroyed;
    std::string m_Log;
    Ref<FakeStore> m_Store = MakeRef<FakeStore>();
};

TEST_F(Observers, GetWhatTheirMasksAndFiltersLetThroughOnTheEventsTask) {
    constexpr uint32_t kOtherClass = 0x91;
    const Event begin{RecordingObserver::kBegin, Id(7)};
    const Event end{RecordingObserver::kEnd, Id(7)};
    const Event added{RecordingObserver::kAdded, Id(1)};
    const Event modified{RecordingObserver::kModified, Id(2), {5}};
    const Event removed{RecordingObserver::kRemoved, Id(3)};
    const Event other{RecordingObserver::kRemoved, Id(4)};
    const auto onEventsTask = [](const Event&, IhwsStorage*, IhwsObject*) { ExpectEventsTask(); };
    // Begin and end reach everyone, whatever the mask. In the third case the mask drops object 1
    // and the filter drops object 4, which is of the other class; in the fourth, object 4 alone
    // passes. Mask 0x4 lets no object through.
    const struct {
        uint32_t mask;
        _GUID filter;
        std::vector<Event> events;
    } cases[] = {
        {hwsObserveAll, GUID_NULL, {begin, added, modified, removed, other, end}},
        {hwsObserveAdded, GUID_NULL, {begin, added, end}},
        {hwsObserveModified | hwsObserveRemoved, Id(kSomeClass), {begin, modified, removed, end}},
        {hwsObserveAll, Id(kOtherClass), {begin, other, end}},
        {0x4, GUID_NULL, {begin, end}},
    };
    std::vector<Ref<RecordingObserver>> observers;
    for (const auto& test : cases) {
        observers.push_back(MakeRef<RecordingObserver>(onEventsTask));
        m_Store->observers.AddObserver(test.mask, test.filter, observers.back().get());
    }

    const List list = Adding(7, 1);
    Modify(list, 2, 5, 0, 1);
    Remove(list, 3);
    list->AppendRemoveObject(MakeRef<FakeObject>(4, kOtherClass).get());
    m_Store->Commit(list);
    for (size_t i = 0; i < observers.size(); ++i) {
        ASSERT_TRUE(observers[i]->WaitForLists(1));
        EXPECT_EQ(observers[i]->Events(), cases[i].events) << i;
    }
}

TEST_F(Observers, AreCalledThroughTheNewestInterfaceThatTheyOffer) {
    m_Store->Observe(MakeRef<Logger<IhwsStorageObserver>>(m_Log).get());
    m_Store->Observe(MakeRef<Logger<IhwsStorageObserver3>>(m_Log).get());
    const List list = NewList();
    const auto unreadable = MakeRef<FakeObject>(2);
    Remove(list, 1);
    list->AppendRemoveObject(unreadable.get());
    // Set after the append, so that recording does not meet the refusal but delivery does. Two
    // removals for two observers then leave three words in the log, id1, object and id2, instead
    // of four.
    unreadable->classAnswer = E_NOTIMPL;
    m_Store->Commit(list);

    ReleaseStore();
    EXPECT_EQ(m_Log, "begin0 source begin1 id1 object id2 end0 end1 sourceEnd ");
}

TEST_F(Observers, OnePassAddsThenRemovesThenServesConnectionsThenNotifiersAndObservers) {
    Notifier notifier([&] { m_Log += "notifier "; });
    const auto leaving = MakeRef<RecordingObserver>();
    m_Store->observers.AddNotifier(&notifier);
    Stall();
    // Notifiers are told before observers, so the list from Stall has already logged a "notifier".
    // With the task parked, nothing else writes to the log now.
    m_Log.clear();

    // All this is queued in the opposite order, and the lists are held by nobody else.
    ChwsObserverManager& manager = m_Store->observers.Manager();
    m_Store->Commit(Adding(1, 1));
    manager.QueueChangeList(Adding(2, 2).get());
    manager.QueueChangeList2(Adding(3, 3).get());
    Monitor monitor;
    EXPECT_EQ(manager.RemoveObserver(leaving.get(), &monitor, true), S_OK);
    // E_FAIL without a monitor comes from a manager that is busy delivering; the request is queued
    // all the same. It was made after the removal but is handled first, so the removal then takes
    // the observer out again: no events, and a count back at one.
    EXPECT_EQ(manager.AddObserver(hwsObserveAll, GUID_NULL, leaving.get(), &monitor), E_FAIL);
    EXPECT_FALSE(monitor);
    m_Store->Observe(MakeRef<Logger<IhwsStorageObserver, IhwsConnectionObserver>>(m_Log).get());
    m_Resume.set();

    ReleaseStore();
    EXPECT_EQ(m_Log, "(2 +2 2) 2:(3 +3 3) notifier begin1 added end1 ");
    EXPECT_THAT(leaving->Events(), ElementsAre());
    EXPECT_EQ(ReferenceCount(leaving), 1u);
}

TEST_F(Observers, OneThatThrowsIsSilencedAndNoExceptionEndsTheTask) {
    Notifier failing([] { throw std::bad_alloc(); });
    int notified = 0;
    Notifier counting([&] { ++notified; });
    const auto throwing = Reacting(RecordingObserver::kAdded, [] { throw 1; });
    const auto sound = MakeRef<RecordingObserver>();
    m_Store->observers.AddNotifier(&failing);
    m_Store->observers.AddNotifier(&counting);
    m_Store->Observe(throwing.get());
    m_Store->Observe(sound.get());

    const List breaksTheSink = Adding(1, 1);
    AddChild(breaksTheSink, 1, 2);
    m_Store->Commit(breaksTheSink);
    m_Store->Commit(Adding(2, 3));
    ReleaseStore();

    // The reaction throws before the recorder stores the added event, so only the begin is left.
    // Neither the end nor the second list gets to this observer.
    EXPECT_THAT(throwing->Events(), ElementsAre(Event{RecordingObserver::kBegin, Id(1)}));
    // Object 2, a child in the list that met the exception, does not arrive, while the end of that
    // list and all of the next do.
    EXPECT_THAT(sound->Ids(RecordingObserver::kAdded), ElementsAre(Id(1), Id(3)));
    EXPECT_THAT(sound->Ids(RecordingObserver::kEnd), ElementsAre(Id(1), Id(2)));
    EXPECT_EQ(notified, 2);
}

TEST_F(Observers, ACallbackMayAddAndRemoveObserversButNoNotifiers) {
    setenv("HWS_TRACE", "2", 1);
    testing::internal::CaptureStdout();
    ObserverManagerOwner& owner = m_Store->observers;
    Notifier notifier([] { ADD_FAILURE(); });
    const auto successor = MakeRef<RecordingObserver>();
    // Declared ahead of its value, because the reaction has to name the very observer that it
    // belongs to.
    Ref<RecordingObserver> first;
    first = Reacting(RecordingObserver::kAdded, [&] {
        Monitor monitor;
        // Taken on in spite of E_FAIL, as the successor shows by getting the second list. The
        // notifier requests below give the same answer but have no effect: that notifier would
        // fail the test if it were told.
        EXPECT_EQ(owner.Manager().AddObserver(hwsObserveAll, GUID_NULL, successor.get(), &monitor), E_FAIL);
        EXPECT_EQ(owner.Manager().AddNotifier(&notifier, &monitor), E_FAIL);
        EXPECT_EQ(owner.Manager().RemoveNotifier(&notifier, &monitor), E_FAIL);
        EXPECT_FALSE(monitor);
        EXPECT_EQ(owner.RemoveObserver(first.get()), S_OK);
    });
    m_Store->Observe(first.get());

    m_Store->Commit(Adding(1, 1));
    // Both observer requests are made while the first list is being delivered. The second list is
    // committed after that, so it goes to the successor alone.
    ASSERT_TRUE(first->WaitForLists(1));
    m_Store->Commit(Adding(2, 2));
    ReleaseStore();
    EXPECT_THAT(first->Ids(RecordingObserver::kAdded), ElementsAre(Id(1)));
    EXPECT_THAT(successor->Ids(RecordingObserver::kAdded), ElementsAre(Id(2)));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Client removed observer in deprecated way"));
    unsetenv("HWS_TRACE");
}

// No list is being delivered then, so only the identity of the task keeps it from waiting for itself.
TEST_F(Observers, AnObserverMayAddAnotherWhileItIsReleased) {
    const auto successor = MakeRef<RecordingObserver>();
    IhwsStorageObserver* leaving = nullptr;
    {
        // A shared_ptr made with a deleter runs it even for a null pointer, once the last copy
        // goes. That copy lives in the observer's reaction, so the successor is registered from
        // within the observer's release.
        const std::shared_ptr<void> farewell(nullptr, [&](void*) { m_Store->Observe(successor.get()); });
        const auto observer = Reacting(RecordingObserver::kEnd, [farewell] {});
        leaving = observer.get();
        m_Store->Observe(leaving);
    }
    Monitor monitor;
    m_Store->observers.Manager().RemoveObserver(leaving, &monitor, false);
    monitor->WaitForCompletion();

    m_Store->Commit(Adding(1, 1));
    EXPECT_TRUE(successor->WaitForLists(1));
}

TEST_F(Observers, ARemovalGivesUpOnABusyTaskAndTakesEffectLater) {
    const auto observer = MakeRef<RecordingObserver>();
    m_Store->Observe(observer.get());
    Stall();
    // The task stays parked until m_Resume is set further down, so this comes back before the
    // removal is done, and still answers S_OK.
    EXPECT_EQ(m_Store->observers.RemoveObserver(observer.get()), S_OK);
    m_Store->Commit(Adding(1, 1));
    m_Resume.set();
    ReleaseStore();
    EXPECT_THAT(observer->Ids(RecordingObserver::kEnd), ElementsAre(Id(0)));
}

// The manager gives back the reference that it took on a notifier once it is removed, and on a notifier that is still
// there as it goes. Each count starts at one, that of the stack.
TEST_F(Observers, ANotifierIsReleasedOnceRemovedOrWithTheManager) {
    Notifier removed([] { ADD_FAILURE(); });
    Notifier kept([] {});
    m_Store->observers.AddNotifier(&removed);
    m_Store->observers.AddNotifier(&kept);
    // There are no changes in it, so no notifier may be told: the first one is still registered
    // and would fail the test.
    m_Store->Commit(NewList());
    m_Store->observers.RemoveNotifier(&removed);
    m_Store->Commit(Adding(1, 1));
    // AddRef answers the new count, so 2 shows that only the stack's reference was left. The
    // Release below restores it.
    EXPECT_EQ(removed.AddRef(), 2u);
    EXPECT_EQ(removed.Release(), 1u);
    ReleaseStore();
    EXPECT_EQ(kept.AddRef(), 2u);
    EXPECT_EQ(kept.Release(), 1u);
}

TEST_F(Observers, TheOwnerMayLoseItsLastReferenceOnTheEventsTask) {
    const auto observer = MakeRef<RecordingObserver>();
    const auto object = MakeRef<FakeObject>(1);
    m_Store->Observe(observer.get());
    Stall();
    {
        const List list = NewList();
        list->AppendAddObject(object.get(), 0);
        m_Store->Commit(list);
    }
    // Unlike the committed list, this one does not keep the store alive. It is dropped undelivered
    // when the store goes, so object 2 is absent from the expected ids.
    m_Store->observers.QueueChanges(Nest(NewList(), {Adding(1, 2)}).get(), nullptr);
    m_Store->onDestroyed = [&] {
        ExpectEventsTask();
        EXPECT_EQ(ReferenceCount(object), 1u);
        EXPECT_EQ(ReferenceCount(observer), 1u);
        m_Destroyed.set();
    };
    // Dropped while the task is parked, so that the last reference is one held for the queued work
    // and ends on the events task.
    m_Store.reset();
    m_Resume.set();
    m_Destroyed.wait();
    EXPECT_THAT(observer->Ids(RecordingObserver::kAdded), ElementsAre(Id(0), Id(1)));
}

TEST_F(Observers, AnOwnerMayLeaveItsLastReferenceToATaskThatWaitsForItsLock) {
    m_Store->Observe(MakeRef<RecordingObserver>().get());
    m_Store->onDestroyed = [&] {
        ExpectEventsTask();
        m_Destroyed.set();
    };
    {
        const std::lock_guard lock(g_DBGuard);
        // Taken before the move below, after which m_Store no longer leads to the owner.
        ObserverManagerOwner& owner = m_Store->observers;
        owner.QueueChanges(Adding(1, 1).get(), nullptr);
        owner.ReleaseOnEventsTask(std::move(m_Store));
    }
    m_Destroyed.wait();
}

TEST_F(Observers, ARemovedObserverMayHoldTheLastReferenceOnTheOwner) {
    Monitor monitor;
    {
        // Closes a circle of store, manager and observer. The removal breaks it, and by then the
        // observer's copy is the last reference on the store.
        const auto holder = Reacting(RecordingObserver::kEnd, [store = m_Store] {});
        m_Store->Observe(holder.get());
        m_Store->Observe(MakeRef<RecordingObserver>().get());
        Stall();
        m_Store->observers.Manager().RemoveObserver(holder.get(), &monitor, false);
    }
    bool destroyed = false;
    m_Store->onDestroyed = [&] { destroyed = true; };
    m_Store.reset();
    m_Resume.set();
    monitor->WaitForCompletion();
    // The monitor completes only after the removed observer has been released, and the store with
    // it, so the flag needs no wait of its own.
    EXPECT_TRUE(destroyed);
}

TEST_F(Observers, TasksAndCallbacksAddRemoveAndCommitAtOnce) {
    constexpr uint32_t kTasks = 4;
    constexpr uint32_t kCommits = 50;
    FakeStore& store = *m_Store;
    const auto steady = MakeRef<RecordingObserver>([&](const Event& event, IhwsStorage*, IhwsObject*) {
        // Skips object 0, which the callback itself adds: reacting to that as well would commit
        // lists without end.
        if (event.kind != RecordingObserver::kAdded || event.id == GUID_NULL) return;
        const auto passing = MakeRef<RecordingObserver>();
        store.Observe(passing.get());
        store.Commit(Adding(0, 0));
        store.observers.RemoveObserver(passing.get());
    });
    store.Observe(steady.get());

    Notifier notifier([] {});
    std::vector<std::thread> tasks;
    for (uint32_t task = 1; task <= kTasks; ++task) {
        tasks.emplace_back([&, task] {
            for (uint32_t commit = 0; commit < kCommits; ++commit) {
                const auto passing = MakeRef<RecordingObserver>();
                store.Observe(passing.get());
                store.observers.AddNotifier(&notifier);
                // Commit 7 of task 3 gets the id 3 * 50 + 7 = 157, and the check below recovers
                // both numbers with / and %. Ids start at 50, which leaves 0 to the callback.
                store.Commit(Adding(task, task * kCommits + commit));
                store.observers.RemoveNotifier(&notifier);
                store.observers.RemoveObserver(passing.get());
            }
        });
    }
    for (std::thread& task : tasks) task.join();
    // The tasks commit 4 * 50 = 200 lists, and the callback adds one for each of them, which makes
    // 400.
    ASSERT_TRUE(steady->WaitForLists(2 * kTasks * kCommits));
    ReleaseStore();

    uint32_t seen[kTasks + 1] = {};
    for (const _GUID& id : steady->Ids(RecordingObserver::kAdded)) {
        const uint32_t task = id.Data1 / kCommits;
        // Lists of one task have to arrive in the order of their commits; those of different tasks
        // may mix.
        EXPECT_EQ(id.Data1 % kCommits, task == 0 ? 0 : seen[task]);
        ++seen[task];
    }
    EXPECT_THAT(seen, ElementsAre(kTasks * kCommits, kCommits, kCommits, kCommits, kCommits));
}

TEST(ObserverManager, NothingWaitsOrIsKeptBeforeTheFirstRegistration) {
    const auto observer = MakeRef<RecordingObserver>();
    Notifier notifier([] {});
    const List list = Adding(1, 1);
    ObserverManagerOwner owner;
    EXPECT_EQ(owner.RemoveObserver(observer.get()), S_OK);
    EXPECT_EQ(owner.RemoveNotifier(&notifier), S_OK);
    EXPECT_EQ(owner.QueueChanges(list.get(), nullptr), S_OK);

    ChwsObserverManager manager;
    Monitor monitor;
    ASSERT_EQ(manager.RemoveObserver(observer.get(), &monitor, false), S_OK);
    monitor->WaitForCompletion();
    ASSERT_EQ(manager.RemoveNotifier(&notifier, &monitor), S_OK);
    monitor->WaitForCompletion();
    EXPECT_EQ(manager.QueueChanges(list.get(), nullptr), S_OK);
    EXPECT_EQ(ReferenceCount(list), 1u);

    EXPECT_EQ(manager.AddObserver(hwsObserveAll, GUID_NULL, nullptr, nullptr), E_POINTER);
    // The error is for the missing notifier. A missing monitor is accepted here, as the tests
    // below rely on, but not by RemoveObserver.
    EXPECT_EQ(manager.AddNotifier(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(manager.RemoveObserver(observer.get(), nullptr, true), E_INVALIDARG);
}

// The manager is destroyed on one task while its events task calls a notifier that waits for another task. That task
// adds an observer, removes one and removes another notifier: none of these waits for the end of the events task, which
// might be waiting for the caller in turn, beyond the second that a removal of an observer may take.
TEST(ObserverManager, NoRequestWaitsForTheEndOfATaskThatStopsWhileItCallsOut) {
    ObserverManagerOwner owner;
    Signal called;
    Signal done;
    bool gaveUp = false;
    Notifier stuck([&] {
        called.set();
        // The limit turns a deadlock into a failure: if a request below waited for this task to
        // end, done would not be set in time.
        gaveUp = !done.wait(10000);
    });
    Notifier other([] {});
    const auto observer = MakeRef<RecordingObserver>();
    ASSERT_EQ(owner.AddNotifier(&stuck), S_OK);
    ASSERT_EQ(owner.AddNotifier(&other), S_OK);
    Monitor addition;
    ASSERT_EQ(owner.Manager().AddObserver(hwsObserveAll, GUID_NULL, observer.get(), &addition), S_OK);
    const List list = Adding(1, 1);
    owner.QueueChanges(list.get(), nullptr);
    called.wait();
    Monitor notifierRemoval;
    ASSERT_EQ(owner.Manager().RemoveNotifier(&other, &notifierRemoval), S_OK);

    auto stopping = std::async(std::launch::async, [&] { owner.Stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // The manager is being destroyed by then.
    addition->WaitForCompletion();
    notifierRemoval->WaitForCompletion();
    owner.RemoveObserver(observer.get());
    // The task may leave the notifier only now, so the three requests above have come back while
    // it was still inside.
    done.set();
    stopping.get();
    EXPECT_FALSE(gaveUp);
}

TEST(ObserverManager, DestroyingItDropsTheQueueAndFreesWhoeverWaits) {
    auto manager = std::make_unique<ChwsObserverManager>();
    Signal called;
    Signal queued;
    int calls = 0;
    Notifier notifier([&] {
        ++calls;
        called.set();
        // Keeps the manager in place until the removal has been asked for. The test does not touch
        // the manager once queued is set.
        queued.wait();
        // Destroys the manager on its own events task in the middle of a delivery, so the
        // destructor cannot wait for that task to end.
        manager.reset();
    });
    manager->AddNotifier(&notifier, nullptr);
    manager->AddNotifier(&notifier, nullptr);
    const List list = Adding(1, 1);
    manager->QueueChanges(list.get(), nullptr);
    manager->QueueChanges(list.get(), nullptr);

    // The removal comes while the notifier is being told.
    called.wait();
    Monitor monitor;
    manager->RemoveNotifier(&notifier, &monitor);
    queued.set();
    monitor->WaitForCompletion();
    // Two lists and a notifier registered twice still make one call, because what is left is
    // dropped when the manager goes.
    EXPECT_EQ(calls, 1);

    // The task lets go of the queue as it ends, which the removal does not wait for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ReferenceCount(list) != 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ReferenceCount(list), 1u);
}

TEST(ObserverManager, LetsGoOfDeliveredListsOnceIdleAndWhenDestroyed) {
    Signal delivered;
    Notifier notifier([&] { delivered.set(); });
    auto manager = std::make_unique<ChwsObserverManager>();
    manager->AddNotifier(&notifier, nullptr);

    const List idle = Adding(1, 1);
    manager->QueueChanges(idle.get(), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ReferenceCount(idle) > 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(ReferenceCount(idle), 1u);

    const List last = Adding(2, 2);
    // Still set from the first list; without the reset, the wait below could return before the
    // second is delivered.
    delivered.reset();
    manager->QueueChanges(last.get(), nullptr);
    delivered.wait();
    // The task may still hold the list here, but not once the destructor is through, so the count
    // is checked without polling.
    manager.reset();
    EXPECT_EQ(ReferenceCount(last), 1u);
}

TEST(ObserverManager, TheProcessMayEndDuringADelivery) {
    RunBoot([] {
        // The detached reference is never given back, so the store is still there when the process
        // ends.
        static FakeStore* const s_Store = MakeRef<FakeStore>().detach();
        const auto endless =
            Reacting(RecordingObserver::kAdded, [] { s_Store->Commit(Nest(NewList(), {Adding(1, 1)})); });
        s_Store->Observe(endless.get());
        s_Store->Commit(Adding(1, 1));
        // Each delivery commits the next list, so after three of them another is on its way.
        EXPECT_TRUE(endless->WaitForLists(3));
    });
}

TEST(HandleWrapper, HandsOutTheHolderThatItOwns) {
    std::unique_ptr<NamedEventHolder> holder(new NamedEventHolder{{u"HandleWrapperTest", true, false}, u"name"});
    const auto address = reinterpret_cast<uintptr_t>(holder.get());
    Ref<IhwsHandleWrapper> wrapper;
    ASSERT_EQ(ChwsHandleWrapper::CreateForNamedEvent(std::move(holder), wrapper.put()), S_OK);
    uintptr_t handle = 0;
    EXPECT_EQ(wrapper->GetHandle(&handle), S_OK);
    EXPECT_EQ(handle, address);
    EXPECT_EQ(wrapper->GetHandle(nullptr), E_POINTER);

    EXPECT_EQ(ChwsHandleWrapper::CreateForEvent(nullptr, wrapper.put()), E_INVALIDARG);
    // With both arguments null, the missing place for the result is what gets reported.
    EXPECT_EQ(ChwsHandleWrapper::CreateForEvent(nullptr, nullptr), E_POINTER);
}

}  // namespace
