/*
 * Checks that a commit which fails, be it through an expert's result, an exception, a file fault
 * or an endless cascade, leaves the configuration as it was. The Rollback constructor commits a
 * start state, keeps a snapshot in m_Before and then hooks Act() to the experts, so that Edit()
 * and Commit() set off a chain of calls. m_Calls counts them, and m_FailingCall picks the one that
 * runs m_Fail. The Refusal tests use the plain fixture and set up their own experts.
 */
#include <functional>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "Configuration/ConfigurationFixture.h"
#include "Support/FileFaultInjector.h"

namespace {

// A transaction that adds, modifies and removes, and sets off experts in every phase and in three generations. Each of
// their calls changes the attribute that the client changed, adds an object and removes another.
class Rollback : public ConfigurationFixture {
protected:
    // Also the size of m_Victims, which Act() indexes by call: a handler or edit that causes a
    // seventh call must raise this.
    static constexpr int kExpertCalls = 6;

    Rollback() {
        AddResourceExpert(1, ChassisID, kCascading);
        AddResourceExpert(2, ModuleID);
        AddObjectExpert(3, ChannelID);
        Start();
        m_Shared = CommitNew();
        m_OldModule = CommitNew(ModuleID);
        m_OldChannel = CommitNew(ChannelID);
        for (_GUID& victim : m_Victims) victim = IDOf(*New());
        // The first two expert calls remove these two victims, so a rollback has to restore a
        // single reference and an array entry as well as the objects.
        Find(m_Shared)->SetReference(SamplerReferenceTag, Find(m_Victims[0]).get());
        Find(m_Shared)->AddToReferenceArray(SamplerReferenceArrayTag, Find(m_Victims[1]).get());
        Commit();
        Announced();
        m_Before = State();

        // Hooked up after the setup commits, since adding m_OldModule would otherwise already run
        // Act().
        On(1, "Added", [this](const ExpertCall& call) { return Act(call, ModuleID); });
        // From the fifth call on, the new object is a channel, which expert 3 handles, so the
        // chain goes on for one more generation. A sampler has no expert and ends it.
        On(2, "Add", [this](const ExpertCall& call) { return Act(call, m_Calls < 4 ? SamplerID : ChannelID); });
        On(2, "Remove", [this](const ExpertCall& call) { return Act(call, SamplerID); });
        On(3, "Commit", [this](const ExpertCall& call) { return Act(call, SamplerID); });
    }

    HRESULT Act(const ExpertCall& call, const _GUID& classID) {
        Ref<IhwsStorage> storage;
        call.object->GetStorage(storage.put());
        const Ref<IhwsObject> added = NewObject(*storage, classID);
        if (classID == ChannelID) added->SetU32(ChannelIndexTag, 1);
        const Ref<IhwsObject> shared = FindObject(*storage, m_Shared);
        EXPECT_OK(shared->SetI32(SamplerI32Tag, 100 + m_Calls));
        EXPECT_OK(storage->RemoveObject(m_Victims[m_Calls], nullptr));
        EXPECT_OK(shared->SetReference(SamplerReferenceTag, added.get()));
        EXPECT_TRUE(Succeeded(shared->AddToReferenceArray(SamplerReferenceArrayTag, added.get())));
        // Fails after the changes, so that there is something to undo. Calls count from 1: with
        // m_FailingCall at 3, the third call has written 102 and removed m_Victims[2] before it
        // fails. With 0, none fails.
        return ++m_Calls == m_FailingCall ? m_Fail() : S_OK;
    }

    void Edit() {
        m_Calls = 0;
        New(ChassisID);
        New(ModuleID);
        Find(m_Shared)->SetI32(SamplerI32Tag, 1);
        Find(m_OldChannel)->SetU32(ChannelIndexTag, 1);
        m_Configuration->RemoveObject(m_OldModule, nullptr);
        m_Configuration->RemoveObject(IDOf(*New()), nullptr);
    }

    HRESULT Transact() {
        Edit();
        return Commit();
    }

    using Snapshot = std::tuple<std::vector<_GUID>, int32_t, _GUID, std::vector<_GUID>>;
    Snapshot State() {
        const Ref<IhwsObject> shared = Find(m_Shared);
        return {AllObjects(*m_Configuration), I32Of(*shared), TargetOf(*shared), TargetsOf(*shared)};
    }

    void ExpectNothingLeft() {
        EXPECT_EQ(State(), m_Before);
        // Nothing may be pending either: Revert() changes nothing and the next commit announces
        // nothing. After Restart() the comparison covers what was stored, not just what was in
        // memory.
        EXPECT_OK(m_Configuration->Revert());
        EXPECT_EQ(State(), m_Before);
        EXPECT_OK(Commit());
        EXPECT_THAT(Announced(), IsEmpty());
        Restart();
        EXPECT_EQ(State(), m_Before);
    }

    _GUID m_Shared, m_OldModule, m_OldChannel, m_Victims[kExpertCalls];
    Snapshot m_Before;
    int m_Calls = 0;
    int m_FailingCall = 0;
    std::function<HRESULT()> m_Fail;
};

TEST_F(Rollback, LeavesNothingWhicheverCallFails) {
    m_Fail = [] { return HWS_E_TYPE_MISMATCH; };
    for (m_FailingCall = 1; m_FailingCall <= kExpertCalls; ++m_FailingCall) {
        SCOPED_TRACE(m_FailingCall);
        EXPECT_EQ(Transact(), HWS_E_TYPE_MISMATCH);
        ExpectNothingLeft();
    }
    // The loop has left m_FailingCall at 7, which no call reaches, so the same transaction now
    // succeeds.
    EXPECT_OK(Transact());
    EXPECT_EQ(m_Calls, kExpertCalls);
}

TEST_F(Rollback, LeavesNothingWhicheverCallThrows) {
    // The return type must be spelled out: a lambda that only throws returns void and would not
    // fit m_Fail.
    m_Fail = []() -> HRESULT { throw std::runtime_error("broken"); };
    for (m_FailingCall = 1; m_FailingCall <= kExpertCalls; ++m_FailingCall) {
        SCOPED_TRACE(m_FailingCall);
        EXPECT_EQ(Transact(), E_FAIL);
        ExpectNothingLeft();
    }
}

TEST_F(Rollback, LeavesNothingWhicheverWriteFails) {
    const std::string original = m_Root.Read(kDefaultStorePath);
    for (const FileFault kind : {FileFault::IoError, FileFault::FullDisk, FileFault::BrokenDisk}) {
        // Has no upper bound: it ends with the first fault placed beyond the last file call of a
        // commit, which then succeeds.
        for (int call = 1;; ++call) {
            SCOPED_TRACE(testing::Message() << "fault " << static_cast<int>(kind) << " at " << call);
            {
                Edit();
                // Created after Edit() and destroyed with this block, so ExpectNothingLeft() runs
                // without the fault.
                const FileFaultInjector fault(call, kind);
                if (Succeeded(Commit())) {
                    // An early success would mean that the faults hardly touched the commit.
                    EXPECT_GT(call, kExpertCalls);
                    break;
                }
                EXPECT_EQ(State(), m_Before);
                // Odd rounds revert under the fault, even ones leave the first Revert() to
                // ExpectNothingLeft().
                if (call % 2) m_Configuration->Revert();  // while the fault lasts
                EXPECT_EQ(State(), m_Before);
            }
            ExpectNothingLeft();
            if (HasFailure()) return;
        }
        Stop();
        // The successful commit has changed the store, so the next kind of fault needs the old
        // contents for m_Before to hold.
        m_Root.Write(kDefaultStorePath, original);
        Start();
    }
}

TEST_F(Rollback, ThatCouldNotBeWrittenGoesAlongWithTheNextCommitUnannounced) {
    std::optional<FileFaultInjector> fault;
    m_FailingCall = 3;
    m_Fail = [&] {
        // The fault starts in the middle of the commit, in the third expert call, which itself
        // reports success.
        fault.emplace(1, FileFault::FullDisk);
        return S_OK;
    };
    EXPECT_EQ(Transact(), E_FAIL);
    fault.reset();

    const _GUID added = CommitNew();
    {
        const auto lists = Announced();
        ASSERT_EQ(lists.size(), 1U);
        EXPECT_THAT(Describe(*lists[0]), ElementsAre("8:hws:+"));
    }
    Restart();
    ASSERT_OK(m_Configuration->RemoveObject(added, nullptr));
    EXPECT_EQ(State(), m_Before);
}

using Refusal = ConfigurationFixture;

TEST_F(Refusal, IsTheAnswerOfAnExpertThatOnceThrewOrCannotBeLoaded) {
    AddResourceExpert(1, ModuleID);
    AddResourceExpert(2, ChassisID, kPlain, "Module = missing.out");
    // Throws an int, so a handler for std::exception alone would miss it.
    On(1, "Add", [](const ExpertCall&) -> HRESULT { throw 1; });
    Start();

    for (const _GUID& classID : {ModuleID, ModuleID, ChassisID}) {
        New(classID);
        EXPECT_EQ(Commit(), E_FAIL);
    }
    CommitNew();
    Stop();
    // Two modules were refused but "Add" ran once: after the throw the expert is not called again,
    // not even while stopping.
    EXPECT_THAT(Calls(true), ElementsAre("1 Initialize", "1 Add"));
}

// The rollback gives the ids back in the opposite order of the renames, and the references with them.
TEST_F(Refusal, TakesBackRenamesWhateverTheyDidToTheIDs) {
    constexpr _GUID kFirst{0x10, 0, 0, {}};
    constexpr _GUID kSecond{0x80000000, 0, 0, {}};
    constexpr _GUID kFree{0xFFFFFF00, 0, 0, {}};
    AddResourceExpert(1, ModuleID);
    On(1, "Add", [](const ExpertCall&) { return HWS_E_TYPE_MISMATCH; });
    Start();
    const auto place = [&](const _GUID& id) {
        const auto object = New();
        EXPECT_OK(object->SetGuid(HwObjectIDTag, id));
        return object;
    };
    place(kFirst);
    place(kSecond);
    const _GUID holder = IDOf(*New());
    ASSERT_OK(Find(holder)->SetReference(SamplerReferenceTag, Find(kFirst).get()));
    ASSERT_OK(Commit());
    const auto state = [&] { return std::tuple(AllObjects(*m_Configuration), TargetOf(*Find(holder))); };
    const auto before = state();

    const struct {
        const char* name;
        std::function<void()> renames;
    } cases[] = {
        {"a reference cleared after its target's rename",
         [&] {
             ASSERT_OK(Find(kFirst)->SetGuid(HwObjectIDTag, kFree));
             ASSERT_OK(Find(holder)->SetReference(SamplerReferenceTag, nullptr));
         }},
        {"an id given up and taken",
         [&] {
             ASSERT_OK(Find(kFirst)->SetGuid(HwObjectIDTag, kFree));
             ASSERT_OK(Find(kSecond)->SetGuid(HwObjectIDTag, kFirst));
         }},
        {"a swap",
         [&] {
             // Going back in this order would fail at once: the first object would need 0x10 while
             // the second still has it. The swap also leaves the set of ids unchanged, so only the
             // holder's reference in state() can reveal it.
             ASSERT_OK(Find(kFirst)->SetGuid(HwObjectIDTag, kFree));
             ASSERT_OK(Find(kSecond)->SetGuid(HwObjectIDTag, kFirst));
             ASSERT_OK(Find(kFree)->SetGuid(HwObjectIDTag, kSecond));
         }},
    };
    for (const auto& [name, renames] : cases) {
        SCOPED_TRACE(name);
        renames();
        // Expert 1 refuses the module, which makes the commit fail and takes the renames down with
        // it.
        New(ModuleID);
        EXPECT_EQ(Commit(), HWS_E_TYPE_MISMATCH);
        EXPECT_EQ(state(), before);
        Restart();
        EXPECT_EQ(state(), before);
    }
}

TEST_F(Refusal, EndsExpertsThatFeedEachOtherForEver) {
    AddResourceExpert(1, ModuleID, kCascading);
    AddResourceExpert(2, ChassisID, kCascading);
    int left = 0;
    const auto creates = [&](const _GUID& classID) {
        return [&](const ExpertCall& call) {
            if (left-- != 0) NewObject(*call.configuration, classID);
            return S_OK;
        };
    };
    On(1, "Added", creates(ChassisID));
    On(2, "Added", creates(ModuleID));
    Start();

    // Counting down from -1 does not meet 0, so the two experts go on creating until the commit is
    // given up.
    left = -1;
    New(ModuleID);
    EXPECT_EQ(Commit(), E_FAIL);
    EXPECT_THAT(AllObjects(*m_Configuration), IsEmpty());

    // The 100 objects from the experts and the client's module make 101.
    left = 100;
    CommitNew(ModuleID);
    EXPECT_EQ(AllObjects(*m_Configuration).size(), 101U);
}

}  // namespace
