#include <atomic>
#include <chrono>
#include <future>

#include "Configuration/ConfigurationFixture.h"
#include "Support/Boot.h"
#include "Support/Install.h"

namespace {

using Configuration = ConfigurationFixture;

class Bystander final : public Implements<IhwsConfigurationObserver> {
public:
    explicit Bystander(std::function<HRESULT()> answer) : m_Answer(std::move(answer)) {}

    HRESULT OnStorageChanging(IhwsConfiguration*, IhwsStorage*) override { return m_Answer(); }
    HRESULT OnStorageChanged(IhwsConfiguration*) override {
        ++changes;
        return m_Answer();
    }

    int changes = 0;

private:
    const std::function<HRESULT()> m_Answer;
};

class Notifier final : public Implements<IhwsChangeListNotifier> {
public:
    explicit Notifier(std::function<void(Notifier*)> reaction) : m_Reaction(std::move(reaction)) {}

    HRESULT NotifyChanges(IhwsChangeList*) override {
        m_Reaction(this);
        return S_OK;
    }

private:
    const std::function<void(Notifier*)> m_Reaction;
};

TEST_F(Configuration, StandsInForItsStoreAndFailsWithoutOne) {
    Build();
    void* cascader = this;
    EXPECT_EQ(m_Configuration->QueryInterface(IID_IhwsChangeCascader, &cascader), E_NOINTERFACE);
    EXPECT_EQ(cascader, nullptr);

    Ref<IhwsStorage> storage;
    ASSERT_OK(m_Configuration->GetStorage(storage.put()));
    EXPECT_EQ(storage.get(), m_Configuration);

    Ref<IhwsObject> object;
    EXPECT_EQ(storage->CreateInstance(SamplerID, true, object.put()), E_FAIL);
    EXPECT_EQ(storage->Commit(0, nullptr), E_FAIL);
    EXPECT_EQ(storage->Revert(), E_FAIL);
    EXPECT_EQ(m_Configuration->RunResourceExperts(0, nullptr), E_FAIL);
}

TEST_F(Configuration, AsksItsObserversBeforeItMovesToAnotherStore) {
    AddResourceExpert(1, ModuleID);
    Start();
    const _GUID old = CommitNew(ModuleID);
    Announced();
    Calls();
    const auto thrower = MakeRef<Bystander>([]() -> HRESULT { throw 1; });
    const auto vetoer = MakeRef<Bystander>([] { return E_INVALIDARG; });
    m_Configuration->AddConfigurationObserver(thrower.get());
    m_Configuration->AddConfigurationObserver(vetoer.get());
    const Ref<IhwsStorage> other = CreateStore(kOtherStoreURL);

    EXPECT_EQ(m_Configuration->SetStorage(other.get()), E_INVALIDARG);
    EXPECT_TRUE(Find(old));

    EXPECT_OK(m_Configuration->RemoveConfigurationObserver(vetoer.get()));
    EXPECT_EQ(m_Configuration->RemoveConfigurationObserver(vetoer.get()), E_FAIL);
    EXPECT_OK(m_Configuration->SetStorage(other.get()));
    EXPECT_EQ(thrower->changes, 1);
    EXPECT_THAT(Calls(true), ElementsAre("1 SetConfiguration"));
    EXPECT_FALSE(Find(old));
    CommitNew();
    EXPECT_EQ(Announced().size(), 1U);

    // Its end closes a store that others still hold.
    Stop();
    EXPECT_TRUE(Failed(other->Commit(0, nullptr)));
}

TEST_F(Configuration, OutlivesWhatItsExpertsHold) {
    AddResourceExpert(1, ModuleID);
    Start();
    Ref<IhwsObject> held;
    On(1, "Add", [&](const ExpertCall& call) {
        held = Ref<IhwsObject>(call.object);
        return S_OK;
    });
    On(1, "SetConfiguration", [&](const ExpertCall& call) {
        EXPECT_TRUE(FindObject(*call.configuration, IDOf(*std::exchange(held, nullptr))));
        return S_OK;
    });
    CommitNew(ModuleID);
    Stop();
    EXPECT_FALSE(held);
}

TEST_F(Configuration, LetsANotifierGoRightAfterACommitOrFromItsOwnCall) {
    Start();
    std::atomic<int> told{0};
    const auto leaver = MakeRef<Notifier>([&](Notifier* self) {
        ++told;
        EXPECT_OK(m_Configuration->RemoveNotifier(self));
    });
    ASSERT_OK(m_Configuration->AddNotifier(leaver.get()));

    const auto passer = MakeRef<Notifier>([](Notifier*) {});
    for (int round = 0; round < 20; ++round) {
        ASSERT_OK(m_Configuration->AddNotifier(passer.get()));
        CommitNew();
        ASSERT_OK(m_Configuration->RemoveNotifier(passer.get()));
    }
    EXPECT_EQ(m_Configuration->RemoveNotifier(passer.get()), E_FAIL);
    EXPECT_EQ(Announced().size(), 20U);
    EXPECT_EQ(told, 1);
}

// Configuration observers come and go on one task while another moves the configuration between stores.
TEST_F(Configuration, ObserversMayComeAndGoWhileTheStoreMoves) {
    Start();
    const Ref<IhwsStorage> stores[] = {CreateStore(kOtherStoreURL), m_Store};
    const auto staying = MakeRef<Bystander>([] { return S_OK; });
    m_Configuration->AddConfigurationObserver(staying.get());
    std::atomic<bool> moving{true};
    auto churn = std::async(std::launch::async, [&] {
        while (moving) {
            const auto passing = MakeRef<Bystander>([] { return S_OK; });
            EXPECT_OK(m_Configuration->AddConfigurationObserver(passing.get()));
            EXPECT_OK(m_Configuration->RemoveConfigurationObserver(passing.get()));
        }
    });
    for (int move = 0; move < 20; ++move) EXPECT_OK(m_Configuration->SetStorage(stores[move % 2].get()));
    moving = false;
    churn.get();
    EXPECT_EQ(staying->changes, 20);
    EXPECT_OK(m_Configuration->RemoveConfigurationObserver(staying.get()));
}

// A configuration observer calls back in from inside OnStorageChanging or OnStorageChanged, once: it moves the
// configuration to a third store, commits, or removes itself. It is told with no lock held and from a copy of the
// observers, so each call works, and the move that told it ends where the last move asked.
TEST_F(Configuration, AConfigurationObserverMayCallBackInFromInside) {
    enum Call { kSetStorage, kCommit, kRemoveItself };
    for (const bool changed : {false, true}) {
        for (const Call call : {kSetStorage, kCommit, kRemoveItself}) {
            SCOPED_TRACE(testing::Message() << (changed ? "OnStorageChanged " : "OnStorageChanging ") << call);
            RunBoot(
                [&] {
                    Start();
                    const Ref<IhwsStorage> other = CreateStore(kOtherStoreURL);
                    const Ref<IhwsStorage> third = CreateStore(u"/c/zo-rt/system/third.hws");
                    HRESULT answer = E_FAIL;
                    bool called = false;
                    _GUID committed = GUID_NULL;
                    Bystander* self = nullptr;
                    const auto observer = MakeRef<Bystander>([&] {
                        const bool inChanged = self->changes > 0;
                        if (inChanged != changed || std::exchange(called, true)) return S_OK;
                        if (call == kSetStorage) answer = m_Configuration->SetStorage(third.get());
                        if (call == kCommit) {
                            committed = IDOf(*New());
                            answer = Commit();
                        }
                        if (call == kRemoveItself) answer = m_Configuration->RemoveConfigurationObserver(self);
                        return S_OK;
                    });
                    self = observer.get();
                    ASSERT_OK(m_Configuration->AddConfigurationObserver(observer.get()));
                    EXPECT_OK(m_Configuration->SetStorage(other.get()));
                    EXPECT_OK(answer);

                    // The configuration serves the store that the last move asked for, and the commit stayed whole
                    // in the store that it was made in.
                    const auto& now = call == kSetStorage && changed ? third : other;
                    const _GUID next = CommitNew();
                    EXPECT_TRUE(FindObject(*now, next));
                    EXPECT_TRUE(call != kCommit || FindObject(*(changed ? other : m_Store), committed));
                },
                std::chrono::seconds(30));
        }
    }
}

// A notifier is told with no lock held. A removal on a task that holds none of the server's locks waits for a call to
// the notifier under way on another task; one that holds the transaction lock, which the call may want, waits for
// nothing and says so. No call begins after either.
TEST_F(Configuration, ARemovalWaitsForACallUnderWayUnlessItHoldsALockAndNoCallBeginsAfterIt) {
    RunBoot(
        [this] {
            Start();
            std::promise<void> entered;
            std::promise<void> leave;
            const std::shared_future<void> mayLeave = leave.get_future().share();
            std::atomic<int> calls{0};
            const auto stuck = MakeRef<Notifier>([&](Notifier*) {
                if (calls++ != 0) return;
                entered.set_value();
                mayLeave.wait();
            });
            const auto other = MakeRef<Notifier>([](Notifier*) {});
            ASSERT_OK(m_Configuration->AddNotifier(stuck.get()));
            ASSERT_OK(m_Configuration->AddNotifier(other.get()));
            CommitNew();
            entered.get_future().wait();

            EXPECT_OK(m_Configuration->RemoveNotifier(other.get()));
            const auto joined = MakeRef<Notifier>([](Notifier*) {});
            ASSERT_OK(m_Configuration->AddNotifier(joined.get()));
            EXPECT_OK(m_Configuration->RemoveNotifier(joined.get()));

            const _GUID owner{0x51, 0, 0, {}};
            ASSERT_OK(m_Configuration->GetTransactionLock(owner));
            EXPECT_EQ(m_Configuration->RemoveNotifier(stuck.get()), S_FALSE);
            ASSERT_OK(m_Configuration->ReleaseTransactionLock(owner));

            ASSERT_OK(m_Configuration->AddNotifier(stuck.get()));
            auto removal = std::async(std::launch::async, [&] { return m_Configuration->RemoveNotifier(stuck.get()); });
            EXPECT_EQ(removal.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
            leave.set_value();
            EXPECT_OK(removal.get());

            CommitNew();
            Announced();
            EXPECT_EQ(calls, 1);
            Stop();
        },
        std::chrono::seconds(20));
}

TEST_F(Configuration, GivesAGroupsTransactionToOneOwnerAtATime) {
    Build();
    const auto ask = [&](const char16_t* group, uintptr_t thread) {
        int32_t available = -1;
        uint32_t number = 0;
        const HRESULT result = m_Configuration->IsClientTransactionAvailable(group, 1, thread, &available, &number);
        return std::pair(result, available);
    };
    EXPECT_EQ(m_Configuration->ClientTransactionComplete(u"rig", 1, 10), S_FALSE);
    EXPECT_EQ(ask(u"rig", 10), std::pair(S_OK, 1));
    EXPECT_EQ(ask(u"rig", 10), std::pair(HWS_S_TRANSACTION_NESTED, 1));
    EXPECT_EQ(ask(u"Rig", 20), std::pair(S_OK, 1));

    EXPECT_EQ(m_Configuration->ClientTransactionComplete(u"rig", 1, 20), E_FAIL);
    for (int level = 0; level < 2; ++level) {
        EXPECT_EQ(ask(u"rig", 20), std::pair(S_OK, 0));
        EXPECT_OK(m_Configuration->ClientTransactionComplete(u"rig", 1, 10));
    }
    EXPECT_EQ(ask(u"rig", 20), std::pair(S_OK, 1));
    ask(u"rig", 20);
    EXPECT_OK(m_Configuration->ClientTransactionComplete2(u"rig", 0, 0, /*checkOwner=*/false));
    EXPECT_EQ(ask(u"rig", 10), std::pair(S_OK, 1));
}

TEST_F(Configuration, NumbersTheCommitsOfTheActiveGroup) {
    static_assert(ChangeGroups::NextNumber(0xFFFFFFFD) == 0xFFFFFFFE && ChangeGroups::NextNumber(0xFFFFFFFE) == 0);
    Start();
    m_Configuration->SetActiveGroup(u"rig");
    New();
    EXPECT_EQ(Commit(), S_FALSE);

    int32_t available = 0;
    uint32_t number = 0;
    m_Configuration->IsClientTransactionAvailable(u"rig", 1, 1, &available, &number);
    CommitNew();
    EXPECT_OK(Commit());
    m_Configuration->ClientTransactionComplete(u"rig", 1, 1);
    CommitNew();
    m_Configuration->SetActiveGroup(u"");
    CommitNew();

    std::vector<std::pair<std::u16string, uint32_t>> stamps;
    for (const auto& list : Announced()) {
        Owned<char16_t> name;
        list->GetGroupName(name.put());
        list->GetChangeNumber(&number);
        stamps.emplace_back(name.get(), number);
    }
    EXPECT_EQ(stamps, (decltype(stamps){{u"rig", 0}, {u"rig", 1}, {u"rig", 2}, {u"", 0}}));
    EXPECT_OK(m_Configuration->GetCurrentChangeNumber(u"rig", &number));
    EXPECT_EQ(number, 2U);
}

TEST_F(Configuration, FetchesManyObjectsAllOrNoneUnlessTheirClassesAreGiven) {
    Start();
    const _GUID ids[] = {CommitNew(), ExpertID(0), CommitNew()};
    const _GUID classIDs[] = {SamplerID, SamplerID, SamplerID};
    IhwsObject* objects[3] = {};

    EXPECT_EQ(m_Configuration->GetObjects(3, ids, objects), HWS_E_OBJECT_NOT_FOUND);
    EXPECT_THAT(objects, testing::Each(nullptr));
    EXPECT_EQ(m_Configuration->GetObjects(1, ids + 1, classIDs, objects), HWS_E_OBJECT_NOT_FOUND);
    ASSERT_EQ(m_Configuration->GetObjects(3, ids, classIDs, objects), S_FALSE);
    EXPECT_EQ(objects[1], nullptr);
    for (const int index : {0, 2}) EXPECT_EQ(IDOf(*Ref<IhwsObject>::Adopt(objects[index])), ids[index]);

    int32_t revision = 0;
    EXPECT_OK(m_Configuration->GetObjectI32Value(ids[0], SamplerRevisionTag, &revision));
    EXPECT_EQ(revision, 7);
}

TEST_F(Configuration, PassesWhatExpertsGetThroughTheProfilerOrElseTheLogger) {
    const auto notes = [](const char* name) -> std::string {
        const auto read = zo::bsl::osdep::SharedLibrary().getFunctionPointer(zo::bsl::String(name), false);
        return reinterpret_cast<const char* (*)()>(read)();
    };
    AddResourceExpert(1, ModuleID);
    On(1, "Add", [](const ExpertCall& call) { return call.object->SetU32(ModuleSlotTag, 1); });

    InstallModule(m_Root, "watcher_logger", "hwsin_logger.out");
    Start();
    CommitNew(ModuleID);
    EXPECT_EQ(notes("LoggerNotes"), "configuration object ");

    InstallModule(m_Root, "watcher_profiler", "hwsin_profiler.out");
    Restart();
    CommitNew(ModuleID);
    EXPECT_EQ(notes("LoggerNotes"), "");
    EXPECT_EQ(notes("ProfilerNotes"), "configuration object ");
}

}  // namespace
