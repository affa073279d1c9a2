// Applying, reverting, cascading, announcing and dumping.
#include <gtest/gtest.h>
#include <pthread.h>

#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Changes/ListFixtures.h"
#include "zo/bsl/osdep/Event.h"

namespace {

// Two records of most kinds, recorded out of order, and two levels of nesting.
List Sample() {
    // The first number given to Adding is the list's source, which announcements print beside its
    // brackets; the second is the object it adds. The top list has source 0 and holds list 1,
    // which holds list 2, and then list 3.
    List list = Nest(NewList(), {Nest(Adding(1, 11), {Adding(2, 12)}), Adding(3, 13)});
    Remove(list, 7);
    Remove(list, 6);
    Modify(list, 5, 1, 50, 51);
    Modify(list, 4, 1, 40, 41);
    AddChild(list, 1, 3);
    Add(list, 2);
    Add(list, 1, true);
    return list;
}

// The order goes by kind and, within a kind, by object, not by time of recording: 7 was removed
// before 6, yet -6 comes first. Additions lead, then child additions, modifications and removals,
// and nested lists come last. A revert runs the same path backwards from the last nested list. The
// child addition has no undo, and the dump leaves it out.
TEST(ChangeWalk, EachOperationHasItsOrder) {
    const List list = Sample();
    EXPECT_EQ(Announced(list), "(0 +1 +2 c3 ~4[1=41] ~5[1=51] -6 -7 (1 +11 (2 +12 2) 1) (3 +13 3) 0)");
    EXPECT_EQ(Dumped(list), "( +1@0 +2@0 ~4[1=40][1=41]@0 ~5[1=50][1=51]@0 -6@0 -7@0 ( +11@1 ( +12@2 ) ) ( +13@3 ) )");
    // This has to come after the dump: applying puts the value that the target gives, 99, in place
    // of the recorded old values 40 and 50. The ! marks the addition that was recorded with true.
    EXPECT_EQ(Applied(list), "( +1! +2 c3 ~4[1=41] ~5[1=51] -6 -7 ( +11 ( +12 ) ) ( +13 ) )");

    // The old values are now those that the target gave.
    EXPECT_EQ(Reverted(list), "undo+13 undo+12 undo+11 undo-7 undo-6 undo~5[1=99] undo~4[1=99] undo+2 undo+1");
}

// Only what shares a kind and a list with the failure is taken back: when ~5 fails, ~4 is undone
// but +1 and +2 stay. HWS_E_CHANGE_NOT_APPLIED from a record suppresses even that. Nested lists
// form a kind of their own, so when list 3 fails with that same code, list 1 is still reverted,
// deepest addition first. A refused opening bracket gets no closing one.
TEST(ChangeWalk, AFailedApplicationTakesBackItsOwnKind) {
    const std::string own = "( +1! +2 c3 ~4[1=41] ~5[1=51]";
    const struct {
        const char* word;
        HRESULT failure;
        std::string calls;
    } cases[] = {
        {"(", E_FAIL, "("},
        {"+2", E_FAIL, "( +1! +2 undo+1 failed)"},
        {"~5[1=51]", HWS_E_READ_ONLY, own + " undo~4[1=99] failed)"},
        {"~5[1=51]", HWS_E_CHANGE_NOT_APPLIED, own + " failed)"},
        {"+12", E_FAIL, own + " -6 -7 ( +11 ( +12 failed) failed) failed)"},
        {"+13", HWS_E_CHANGE_NOT_APPLIED, own + " -6 -7 ( +11 ( +12 ) ) ( +13 failed) undo+12 undo+11 failed)"},
    };
    for (const auto& test : cases) {
        Counterpart target;
        target.answers[test.word] = test.failure;
        // Each case needs a fresh list, because applying changes the old values and the state kept
        // in the records.
        EXPECT_EQ(Sample()->ApplyChanges(&target), test.failure);
        EXPECT_EQ(target.TakeLog(), test.calls);
    }
}

TEST(ChangeWalk, ARecordThatWasNotAppliedOrIsSilentIsNotAnnounced) {
    const List list = NewList();
    Add(list, 1);
    Modify(list, 2, 1, 0, 1, true);
    Modify(list, 3, 1, 0, 1);
    Counterpart target;
    // S_FALSE lets the walk go on but leaves the addition counted as not applied, while the error
    // ends the walk.
    target.answers = {{"+1", S_FALSE}, {"~3[1=1]", HWS_E_CHANGE_NOT_APPLIED}};
    list->ApplyChanges(&target);

    EXPECT_EQ(target.TakeLog(), "( +1 ~2[1=1] ~3[1=1] failed)");
    EXPECT_EQ(Announced(list), "(0 0)");
    // In a dump the ! marks a record that was not applied, so 1 and 3 carry it. Object 2 was
    // applied; it is missing from the announcement only because its modification was recorded as
    // silent.
    EXPECT_EQ(Dumped(list), "( +1@0! ~2[1=99][1=1]@0 ~3[1=99][1=1]#0@0! )");
}

TEST(ChangeWalk, AFailureEndsARevertOrADumpButOnlyOneKindOfAnAnnouncement) {
    const List list = Sample();
    Counterpart other;
    // Answers are matched by the exact word, which differs between the walks: a dump says +1@0, so
    // the plain +1 fails the announcement alone.
    other.answers = {{"undo~5[1=50]", E_FAIL}, {"+1", E_FAIL}, {"+11@1", E_NOTIMPL}};

    EXPECT_EQ(list->DumpChanges(&other), E_NOTIMPL);
    EXPECT_EQ(other.TakeLog(), "( +1@0 +2@0 ~4[1=40][1=41]@0 ~5[1=50][1=51]@0 -6@0 -7@0 ( +11@1 failed) failed)");
    EXPECT_EQ(list->RevertChanges(&other), E_FAIL);
    EXPECT_EQ(other.TakeLog(), "undo+13 undo+12 undo+11 undo-7 undo-6 undo~5[1=50]");

    // The modification has remembered that its revert failed.
    EXPECT_EQ(list->NotifyChanges(&other), S_OK);
    // The failure of +1 ended the additions, so +2 is missing, but the later kinds went on and the
    // result stayed S_OK. Records whose revert succeeded, such as -7, are still announced.
    EXPECT_EQ(other.TakeLog(), "(0 +1 c3 ~4[1=41] -6 -7 (1 +11 (2 +12 2) 1) (3 +13 3) 0)");
}

TEST(ChangeWalk, OptionalInterfacesAreUsedWhenOffered) {
    const List list = NewList();
    Modify(list, 1, 1, 0, 1);
    Modify(list, 2, 1, 0, 1);
    // Object 2 is now both modified and removed, so a target with IhwsOptModsChangeTarget hears
    // that its modification is doomed and that the one of object 1 is kept.
    list->AppendRemoveObjectID(Id(8), Id(2));
    CounterpartWith<IhwsOptModsChangeTarget, IhwsChangeNotifyByID> other;
    other.answers["-2"] = S_FALSE;

    list->ApplyChanges(&other);
    EXPECT_EQ(other.TakeLog(), "( kept1 doomed2 -2 )");
    list->NotifyChanges(&other);
    // The removal answered S_FALSE, yet a sink with IhwsChangeNotifyByID still hears of it, along
    // with the first ID given to AppendRemoveObjectID. The plain sink below does not.
    EXPECT_EQ(other.TakeLog(), "(0 ~1[1=1] ~2[1=1] -2of8 0)");
    EXPECT_EQ(Announced(list), "(0 ~1[1=1] ~2[1=1] 0)");
}

TEST(ChangeWalk, ACascadeGathersWhatEachNestedListGaveEvenWhenItFails) {
    Counterpart cascader;
    // Source 2, for example, gives list 22 that adds object 32. Source 1 gives an empty list,
    // which has to stay in the result because list 22 hangs from it.
    cascader.derive = [](uint32_t source) { return source == 1 ? NewList(21) : Adding(20 + source, 30 + source); };
    cascader.answers["0:+1+2-6-7~4[1=41]~5[1=51]"] = S_FALSE;
    Ref<IhwsChangeList> derived;

    EXPECT_EQ(Sample()->CascadeChanges(&cascader, derived.put()), S_OK);
    EXPECT_EQ(cascader.TakeLog(), "0:+1+2-6-7~4[1=41]~5[1=51] 1:+11 2:+12 3:+13");
    EXPECT_EQ(Announced(derived.get()), "(20 +30 (21 (22 +32 22) 21) (23 +33 23) 20)");

    // List 22 is kept although the call that gave it failed; list 23, which would come after it,
    // is missing.
    const std::string upToTheFailure = "(20 +30 (21 (22 +32 22) 21) 20)";
    cascader.answers["2:+12"] = HWS_E_READ_ONLY;
    EXPECT_EQ(Sample()->CascadeChanges(&cascader, derived.put()), HWS_E_READ_ONLY);
    EXPECT_EQ(Announced(derived.get()), upToTheFailure);

    cascader.onCall = [](const std::string& word) {
        if (word == "2:+12") throw std::bad_alloc();
    };
    EXPECT_THROW(Sample()->CascadeChanges(&cascader, derived.put()), std::bad_alloc);
    EXPECT_EQ(Announced(derived.get()), upToTheFailure);
}

// A store holds locks from BeginChanges to EndChanges.
TEST(ChangeWalk, AnExceptionStillClosesEveryBracket) {
    const List list = Nest(NewList(), {Nest(NewList(1), {Adding(2, 1)})});
    Counterpart other;
    // The target throws at the addition and again at each failed bracket, so an exception from
    // closing one list must not keep the lists around it from being closed. An announcement has no
    // failed form and closes with its usual words.
    other.onCall = [](const std::string& word) {
        if (word == "+1" || word == "failed)") throw std::bad_alloc();
    };
    EXPECT_THROW(list->ApplyChanges(&other), std::bad_alloc);
    EXPECT_EQ(other.TakeLog(), "( ( ( +1 failed) failed) failed)");
    EXPECT_THROW(list->NotifyChanges(&other), std::bad_alloc);
    EXPECT_EQ(other.TakeLog(), "(0 (1 (2 +1 2) 1) 0)");
}

// A store reverts its pending list with recording on.
TEST(ChangeWalk, ACalleeMayChangeTheListUnderTheWalk) {
    const List list = Sample();
    Counterpart target;
    // None of these changes may show in the walk, which goes by the records as they were when it
    // began: ~4 is undone with its one attribute though it has gained others by then, object 0 is
    // not visited, and +1 is undone after the list was cleared.
    target.onCall = [&](const std::string& word) {
        if (word == "undo+2") list->ClearChanges();
        for (uint32_t attribute = 1; attribute < 30; ++attribute) Modify(list, 4, attribute, 0, 0);
        Modify(list, 0, 1, 0, 0);
    };
    EXPECT_EQ(list->RevertChanges(&target), S_OK);
    EXPECT_EQ(target.TakeLog(), "undo+13 undo+12 undo+11 undo-7 undo-6 undo~5[1=50] undo~4[1=40] undo+2 undo+1");
}

TEST(ChangeWalk, ASlowSinkHoldsNobodyUp) {
    const List list = Adding(0, 1);
    zo::bsl::osdep::Event entered(true, false);
    zo::bsl::osdep::Event resume(true, false);
    Counterpart slow;
    slow.onCall = [&](const std::string&) {
        entered.set();
        // The event is set once but waited for in all three calls, so it has to stay set.
        resume.wait();
    };
    std::thread announcing([&] { list->NotifyChanges(&slow); });
    // Without this wait object 2 could be added before the announcement begins, and the slow sink
    // might then hear of it.
    entered.wait();

    // Expectations rather than assertions: leaving the test early would destroy a thread that is
    // still joinable, which terminates the program.
    EXPECT_EQ(list->IsDirty(), S_OK);
    Add(list, 2);
    EXPECT_EQ(Announced(list), "(0 +1 +2 0)");
    resume.set();
    announcing.join();
    EXPECT_EQ(slow.TakeLog(), "(0 +1 0)");
}

// The objects take g_DBGuard, so tsan reports any call to one that the list makes under its own lock.
TEST(ChangeWalk, TasksUseOneListAtOnceWithAndWithoutTheDatabaseLock) {
    const List list = Sample();
    const std::function<void(uint32_t)> uses[] = {
        [&](uint32_t round) {
            // The database lock comes before the list's own. A list that called an object under
            // its own lock would take the two the other way round.
            const std::lock_guard database(g_DBGuard);
            list->Lock(1);
            Modify(list, 4, round % 20, 0, 1);
            Add(list, 100);
            list->Lock(0);
        },
        [&](uint32_t round) { round % 2 ? Remove(list, 100) : Modify(list, 100, 1, 0, 1); },
        [&](uint32_t round) { round % 2 ? Applied(list) : Reverted(list); },
        [&](uint32_t) { Announced(list); },
        [&](uint32_t) { Announced(Reloaded(list)); },
        [&](uint32_t round) {
            list->SetChangeNumber(round);
            list->MergeChanges(Sample().get());
            list->Compact();
        },
    };
    std::vector<std::thread> tasks;
    for (const auto& use : uses) {
        tasks.emplace_back([&use] {
            for (uint32_t round = 0; round < 100; ++round) use(round);
        });
    }
    for (std::thread& task : tasks) task.join();

    // No write was lost to a copy of the record.
    std::string all = "~4[1=41,0=1";
    // Attributes stand in the order of their first recording: 1 came with the sample, 0 in the
    // first round, then 2 to 19.
    for (int attribute = 2; attribute < 20; ++attribute) all += "," + std::to_string(attribute) + "=1";
    // Round 1 wrote 1=1, and merges write 41 at times that vary, so the value is settled here.
    Modify(list, 4, 1, 0, 41);
    EXPECT_NE(Announced(list).find(all + "]"), std::string::npos) << Announced(list);
}

TEST(ChangeWalk, NoDepthOverflowsASmallStack) {
    const auto walkEverything = [](void*) -> void* {
        // 128 KiB shared by 5000 levels leaves about 26 bytes for each, too few for a call frame,
        // so a walk that recursed once per level would overflow.
        constexpr size_t kDepth = 5000;
        const auto deep = [] {
            List list = Adding(1, 1);
            for (size_t level = 1; level < kDepth; ++level) list = Nest(NewList(0, hwsCascadeSource), {list});
            return list;
        };
        const List list = deep();
        // The innermost "(1 +1 1)" has 8 characters and each of the 4999 lists around it adds 6,
        // for "(0 " and " 0)": 8 + 4999 * 6 = 5000 * 6 + 2.
        EXPECT_EQ(Announced(list).size(), kDepth * 6 + 2);
        EXPECT_EQ(Applied(list).size(), kDepth * 4 + 2);
        EXPECT_EQ(Dumped(list).size(), kDepth * 4 + 4);
        EXPECT_EQ(Reverted(list), "undo+1");

        Counterpart cascader;
        cascader.derive = [](uint32_t source) { return source == 1 ? Adding(2, 2) : NewList(); };
        Ref<IhwsChangeList> derived;
        EXPECT_EQ(list->CascadeChanges(&cascader, derived.put()), S_OK);
        EXPECT_EQ(Announced(derived.get()).size(), kDepth * 6 + 2);

        MemoryOutputStream stream;
        stream.DisableLog();
        EXPECT_EQ(list->Save(&stream), S_OK);
        // The 4999 lists without records of their own vanish, and the top list then announces
        // itself with the source of the one that had a record.
        EXPECT_EQ(list->Compact(), S_OK);
        EXPECT_EQ(Announced(list), "(1 +1 1)");
        return nullptr;
    };

    // std::thread has no way to choose a stack size, so the thread is made with pthreads.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 128 * 1024), 0);
    pthread_t thread{};
    ASSERT_EQ(pthread_create(&thread, &attributes, walkEverything, nullptr), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

}  // namespace
