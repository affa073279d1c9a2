// Conflicts, merging and compaction.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Changes/ListFixtures.h"

namespace {

// Writes attribute 5 in each list it makes, so that lists for the same object meet on the same
// attribute.
List Modifying(uint32_t source, uint32_t id, int32_t from, int32_t to, bool silent = false) {
    List list = NewList(source);
    Modify(list, id, 5, from, to, silent);
    return list;
}

List Removing(uint32_t source, uint32_t id) {
    List list = NewList(source);
    Remove(list, id);
    return list;
}

TEST(ChangeMerge, ConflictingRemovalsAndValuesAreDropped) {
    const List list = NewList();
    // Each removal meets a different case: the other list adds 1, removes 2, modifies 3 and does
    // not mention 4, so only the removal of 4 stays.
    for (const uint32_t id : {1, 2, 3, 4}) Remove(list, id);
    Modify(list, 2, 5, 0, 1);
    Modify(list, 5, 5, kNoOldValue, 1);
    Modify(list, 5, 6, 60, 1);
    Modify(list, 5, 7, 70, 1);
    Modify(list, 6, 5, 0, 1);

    const List other = Adding(1, 1);
    Remove(other, 2);
    Modify(other, 3, 5, 0, 1);
    Modify(other, 5, 5, 0, 2);
    Modify(other, 5, 6, 0, 1);
    Modify(other, 5, 8, 0, 2);
    Modify(other, 6, 5, 0, 2);

    // Changes both lists. The addition of 1 and the removal of 2 vanish from the other list as
    // well. For object 5, attribute 5 is dropped because 1 meets 2, attribute 6 stays because both
    // write 1, and attribute 7 stays because only this list writes it. Object 6 keeps a record
    // without attributes.
    EXPECT_EQ(list->RemoveConflicts(other.get()), S_OK);
    EXPECT_EQ(Reverted(list), "undo-4 undo~6[] undo~5[6=60,7=70]");
    EXPECT_EQ(Announced(other), "(1 ~3[5=1] ~5[5=2,6=1,8=2] ~6[5=2] 1)");
    EXPECT_EQ(list->RemoveConflicts(NewList().get()), S_FALSE);
}

// The same write in both lists contradicts nothing, even of a NaN.
TEST(ChangeMerge, TheSameNaNWrittenInBothListsIsKept) {
    const List list = NewList();
    const List other = NewList(1);
    // A NaN is not equal to itself, so comparing the two numbers with == would report a conflict
    // here.
    const ChwsValue notANumber(std::nan(""));
    for (const List& each : {list, other}) {
        ASSERT_EQ(each->AppendModifyObject(MakeRef<FakeObject>(5).get(), 9, nullptr, &notANumber, false), S_OK);
    }
    EXPECT_EQ(list->RemoveConflicts(other.get()), S_OK);
    EXPECT_EQ(Announced(list), "(0 ~5[9=?] 0)");
}

// More attributes than a record holds inline, found by their positions while some of them are dropped.
TEST(ChangeMerge, ARecordOfManyAttributesKeepsTheirOrderThroughConflicts) {
    const List list = NewList();
    for (uint32_t attribute = 1; attribute <= 14; ++attribute) Modify(list, 5, attribute, 0, 1);
    // A second write to 3 and to 12 changes the value in place and must not move the attribute to
    // the end.
    Modify(list, 5, 3, 1, 2);
    Modify(list, 5, 12, 1, 2);
    const List other = NewList(1);
    // The values 9 for attributes 2 and 13 contradict the 1 in the list and drop both, while the
    // equal write to 14 stays.
    Modify(other, 5, 2, 0, 9);
    Modify(other, 5, 13, 0, 9);
    Modify(other, 5, 14, 0, 1);

    EXPECT_EQ(list->RemoveConflicts(other.get()), S_OK);
    // With 2 gone, 12 has moved one place forward. This write must find it there, and not change
    // its neighbour or add a second entry.
    Modify(list, 5, 12, 2, 3);
    Modify(list, 5, 15, 0, 1);
    Modify(list, 5, 1, 1, 4);
    EXPECT_EQ(Announced(list), "(0 ~5[1=4,3=2,4=1,5=1,6=1,7=1,8=1,9=1,10=1,11=1,12=3,14=1,15=1] 0)");
}

TEST(ChangeMerge, TakesInWhatTheOtherListAnnounces) {
    const List list = Adding(0, 1);
    Modify(list, 1, 5, 0, 1);
    Modify(list, 2, 5, 20, 21);

    const List other = Nest(Removing(1, 1), {Removing(2, 7)});
    Add(other, 3, true);
    AddChild(other, 3, 4);
    Modify(other, 2, 5, 21, 22);
    Modify(other, 2, 6, 60, 61);
    Modify(other, 5, 5, 0, 1, true);

    // Adding and removing object 1 cancel out, and its modification goes too. The removal of 7
    // moves out of its nested list. The initialiser of object 3, its child 4 and the silent write
    // to 5 are not taken over.
    EXPECT_EQ(list->MergeChanges(other.get()), S_OK);
    // Attribute 5 keeps the first old value, 20. Attribute 6 gets 61 and not 60, since an
    // announcement carries only new values. Reverting comes before applying, which would put 99 in
    // both places.
    EXPECT_EQ(Reverted(list), "undo-7 undo~2[5=20,6=61] undo+3");
    EXPECT_EQ(Applied(list), "( +3 ~2[5=22,6=61] -7 )");
}

TEST(ChangeCompact, MergesNeighboursOfOneSource) {
    const List renamed = Adding(1, 2);
    // Kind and ID are the same as in Adding(1, 1) and only the name differs, which is enough to
    // keep the two lists apart.
    renamed->SetSource(MakeChangeSource(hwsServerSource, Id(1), u"other"));
    // A cascade list with no records of its own may give way to the single list left inside it,
    // and the outer "(0" and "0)" then disappear.
    const auto gathering = [] { return NewList(0, hwsCascadeSource); };
    // Only neighbours join: the later list of source 1 that adds 5 stays apart, because lists of
    // source 2 lie between. Successive writes fold into one, so 0 to 1, 1 to 2 and 2 to 3 leave a
    // single write of 3.
    const struct {
        List list;
        HRESULT answer;
        const char* compacted;
    } cases[] = {
        {NewList(), S_OK, ""},
        {Nest(NewList(), {Adding(1, 2), Adding(1, 1)}), S_OK, "(0 (1 +1 +2 1) 0)"},
        {Nest(gathering(), {Adding(1, 1), Adding(1, 2)}), S_OK, "(1 +1 +2 1)"},
        {Nest(gathering(), {Adding(1, 1), Adding(1, 2), Adding(2, 3), Adding(2, 4), Adding(1, 5)}), S_FALSE,
         "(0 (1 +1 +2 1) (2 +3 +4 2) (1 +5 1) 0)"},
        {Nest(gathering(), {Adding(1, 1), renamed}), S_FALSE, "(0 (1 +1 1) (1 +2 1) 0)"},
        {Nest(gathering(), {Adding(1, 1), Nest(gathering(), {Removing(1, 1), Adding(1, 2)})}), S_OK, "(1 +2 1)"},
        {Nest(NewList(), {Modifying(1, 1, 0, 1), Nest(Modifying(1, 1, 1, 2), {Modifying(2, 1, 2, 3)})}), S_OK,
         "(0 (1 ~1[5=3] 1) 0)"},
        {Nest(gathering(), {Nest(NewList(1), {Adding(2, 1), Adding(3, 2)})}), S_FALSE, "(0 (1 (2 +1 2) (3 +2 3) 1) 0)"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(test.list->Compact(), test.answer) << test.compacted;
        EXPECT_EQ(Announced(test.list), test.compacted);
    }
}

TEST(ChangeCompact, LeavesWhatAMergeWouldReorderOrLose) {
    const List removalByID = NewList(1);
    removalByID->AppendRemoveObjectID(Id(kSomeClass), Id(2));
    const List twice = Modifying(1, 1, 0, 1);
    // A list handles its additions first, then modifications, removals and nested lists. In the
    // first case, joining both lists of source 1 would put the write of 2 before the nested write
    // of 1 and leave the wrong final value. In the second, the removal would come after the
    // addition it used to precede.
    const List lists[] = {
        Nest(NewList(), {Nest(Adding(1, 1), {Modifying(2, 1, 0, 1)}), Modifying(1, 1, 1, 2)}),
        Nest(NewList(), {Removing(1, 1), Adding(1, 1)}),
        Nest(NewList(), {Adding(1, 2), Nest(Removing(1, 1), {Adding(2, 1)})}),
        Nest(NewList(), {Adding(1, 1), Reloaded(Adding(1, 2))}),
        Nest(NewList(), {Adding(1, 1), removalByID}),
        Nest(NewList(), {Adding(1, 1), Modifying(1, 1, 0, 1, true)}),
        Nest(NewList(), {Modifying(1, 1, 0, 1, true), Modifying(1, 1, 1, 2)}),
        Nest(NewList(), {twice, twice}),
        Reloaded(Nest(NewList(0, hwsCascadeSource), {Adding(1, 1)})),
    };
    for (const List& list : lists) {
        // A dump is compared, not an announcement, because it also shows silent records and those
        // that have no object yet.
        const std::string before = Dumped(list);
        EXPECT_EQ(list->Compact(), S_FALSE) << before;
        EXPECT_EQ(Dumped(list), before);
    }
}

TEST(ChangeCompact, TheResultCanStillBeRevertedAndApplied) {
    const List second = Modifying(1, 1, 11, 12);
    Modify(second, 1, 6, 60, 61);
    Add(second, 2, true);
    AddChild(second, 2, 3);
    const List list = Nest(NewList(0, hwsCascadeSource), {Modifying(1, 1, 10, 11), second});

    EXPECT_EQ(list->Compact(), S_OK);
    // The joined record takes the old value 10 from the first list, and 60 from the second, which
    // alone wrote attribute 6.
    EXPECT_EQ(Reverted(list), "undo~1[5=10,6=60] undo+2");
    // Unlike MergeChanges, compaction keeps the initialiser of object 2 and its child 3.
    EXPECT_EQ(Applied(list), "( +2! c3 ~1[5=12,6=61] )");
    // The second list was read and not changed. By itself it still goes back to 11, its own old
    // value.
    EXPECT_EQ(Reverted(second), "undo~1[5=11,6=60] undo+2");
}

}  // namespace
