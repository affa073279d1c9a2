/*
 * Saves change lists to memory streams, loads them back, and checks both the exact calls and what
 * the loaded list can do. Sample supplies one list with each kind of record, Saved turns a list
 * into bytes, and WriteList with LoadFrom feeds the loader streams that are written by hand. A
 * loaded record knows its object by ID until the list is applied, so the order of applying,
 * announcing and reverting matters in these tests. Other tests cut or break the stream at each
 * possible place and try misplaced records, deep nesting and empty nested lists.
 */
#include <gmock/gmock.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Changes/ListFixtures.h"

namespace {

// The sources 0x10 and 0x11 appear in announcements as 16 and 17, since the log prints decimal
// numbers.
List Sample() {
    List list = MakeRef<ChwsChangeList>(hwsCascadeSource, Id(0x10), u"outer");
    list->SetChangeNumber(42);
    list->SetGroupName(u"group");
    Add(list, 1, true);
    AddChild(list, 1, 2);
    Modify(list, 3, 5, 50, 51);
    const ChwsValue text(u"text");
    // Object 3 already has a record for attribute 5, so this write joins it. The saved form is one
    // modification with two attributes.
    list->AppendModifyObject(MakeRef<FakeObject>(3).get(), 6, nullptr, &text, 0);
    Remove(list, 4);
    return Nest(list, {Adding(0x11, 5)});
}

std::vector<uint8_t> Saved(const List& list) {
    MemoryOutputStream stream;
    stream.DisableLog();
    EXPECT_EQ(list->Save(&stream), S_OK);
    return stream.Bytes();
}

// Writes a list's label and then bare words.
void WriteList(MemoryOutputStream& stream, const char16_t* name, std::initializer_list<uint32_t> words) {
    // The label is the version, the change number, the group name and the source's kind, ID and
    // name. Five sections must follow in the words, each led by its count: additions, child
    // additions, modifications, removals and nested lists. A record starts with its kind: 0 adds,
    // 1 adds a child, 2 removes, 3 modifies and 4 is a nested list.
    stream.WriteU32(1);
    stream.WriteU32(0);
    stream.WriteString(nullptr);
    stream.WriteU32(hwsClientSource);
    stream.WriteGuid(&GUID_NULL);
    stream.WriteString(name);
    for (const uint32_t word : words) stream.WriteU32(word);
}

// The default argument is evaluated on each call, so a caller that passes no list gets a new one
// every time.
HRESULT LoadFrom(const MemoryOutputStream& written, const List& list = NewList()) {
    MemoryInputStream stream(written.Bytes());
    stream.DisableLog();
    return list->Load(&stream);
}

TEST(ChangeListStream, SavesThisSequenceOfCalls) {
    MemoryOutputStream stream;
    ASSERT_EQ(Sample()->Save(&stream), S_OK);
    // clang-format off
    EXPECT_THAT(stream.Log(), testing::ElementsAreArray<std::string>({
        "U32 1", "U32 42", "String \"group\"", "U32 7", "Guid {00000010}", "String \"outer\"",
        "U32 1", "U32 0", "Guid {00000090}", "Guid {00000001}", "U32 1",
        "U32 1", "U32 1", "Guid {00000001}", "Guid {00000002}",
            "U32 2", "AttributeID 0x00000005", "I32 -1", "AttributeID 0x00000006", "I32 2",
        "U32 1", "U32 3", "Guid {00000003}", "Guid {00000090}", "I32 0", "U32 4294967295", "U32 0",
            "U32 2", "AttributeID 0x00000005", "Type 1", "I32 51", "AttributeID 0x00000006", "Type 4", "String \"text\"",
        "U32 1", "U32 2", "Guid {00000004}", "Guid {00000090}", "I32 0",
        "U32 1", "U32 4",
            "U32 1", "U32 0", "String \"\"", "U32 8", "Guid {00000011}", "String \"\"",
            "U32 1", "U32 0", "Guid {00000090}", "Guid {00000005}", "U32 0",
            "U32 0", "U32 0", "U32 0", "U32 0"}));
    // clang-format on
}

TEST(ChangeListStream, ALoadedListGetsItsObjectsWhenItIsApplied) {
    const List list = Reloaded(Sample());
    // Equal bytes show that the trip loses nothing that is saved, even before the records have
    // objects.
    EXPECT_EQ(Saved(list), Saved(Sample()));
    // No record has an object yet, so only the brackets of the two lists are announced.
    EXPECT_EQ(Announced(list), "(16 (17 17) 16)");

    // The target supplies an object for each ID here, and the records keep it, which is why the
    // next line finds the same announcement as from a list that was never saved.
    EXPECT_EQ(Applied(list), "( +1! c2 ~3[5=51,6=?] -4 ( +5 ) )");
    EXPECT_EQ(Announced(list), Announced(Sample()));
    // The old values are 99, as the target reported them, and not the 50 that Sample passed. The
    // child has no undo word of its own.
    EXPECT_EQ(Reverted(list), "undo+5 undo-4 undo~3[5=99,6=99] undo+1");
}

TEST(ChangeListStream, ARecordWithoutItsObjectCannotBeReverted) {
    const List lists[] = {Adding(0, 1), NewList(), NewList()};
    Modify(lists[1], 1, 5, 0, 1);
    Remove(lists[2], 1);
    // The three lists hold an addition, a modification and a removal. Each must fail before the
    // target is called at all, hence the empty log.
    for (const List& list : lists) {
        Counterpart target;
        EXPECT_EQ(Reloaded(list)->RevertChanges(&target), E_FAIL);
        EXPECT_EQ(target.TakeLog(), "");
    }
}

TEST(ChangeListStream, CarriesResultsAndSilenceAndAddsToTheList) {
    const List list = NewList();
    Modify(list, 1, 5, 0, 1, true);
    Modify(list, 2, 5, 0, 1);
    Counterpart target;
    target.answers["~2[5=1]"] = HWS_E_CHANGE_NOT_APPLIED;
    list->ApplyChanges(&target);

    const List loaded = Adding(0, 3);
    // The loaded list already has a record for object 1, on attribute 9. The record from the
    // stream takes its place, so the dump below shows attribute 5 alone.
    Modify(loaded, 1, 9, 0, 9);
    MemoryInputStream stream(Saved(list));
    ASSERT_EQ(loaded->Load(&stream), S_OK);
    // Old values are not saved and print as "?". The refused write keeps its target word 0 and its
    // failure, shown as "#0" and "!".
    EXPECT_EQ(Dumped(loaded), "( +3@0 ~1[5=?][5=1]@0 ~2[5=?][5=1]#0@0! )");
    Applied(loaded);
    // This target accepts everything, so the write to object 2 is now announced. The one to object
    // 1 was applied too, but it was saved as silent and stays out.
    EXPECT_EQ(Announced(loaded), "(0 +3 ~2[5=1] 0)");
}

TEST(ChangeListStream, TheFirstFailingCallIsTheLast) {
    MemoryOutputStream whole;
    Sample()->Save(&whole);
    // Loading has to make as many calls as saving did, since the count from the written stream
    // drives both halves.
    for (size_t call = 0; call < whole.CallCount(); ++call) {
        MemoryOutputStream out;
        out.FailAt(call);
        EXPECT_EQ(Sample()->Save(&out), StreamProbe::kInjectedFailure);
        // Calls are numbered from zero, so failing at call 3 must leave a count of 4: nothing may
        // be tried after the failure.
        EXPECT_EQ(out.CallCount(), call + 1);

        MemoryInputStream in(whole.Bytes());
        in.FailAt(call);
        EXPECT_EQ(NewList()->Load(&in), StreamProbe::kInjectedFailure);
        EXPECT_EQ(in.CallCount(), call + 1);
    }
}

TEST(ChangeListStream, AStreamCutAnywhereFailsAndLeavesAUsableList) {
    const std::vector<uint8_t> bytes = Saved(Sample());
    // Stops one byte short of the full size, so every prefix tried is incomplete, the empty one
    // included.
    for (size_t size = 0; size < bytes.size(); ++size) {
        MemoryInputStream stream(bytes.data(), size);
        const List list = NewList();
        EXPECT_EQ(list->Load(&stream), StreamProbe::kEndOfStream) << size;
        Counterpart target;
        // Whatever was read before the cut has to be in a state that can be applied.
        EXPECT_TRUE(Succeeded(list->ApplyChanges(&target))) << size;
    }
}

TEST(ChangeListStream, RefusesMisplacedRecordsAndPassesOverUnknownOnes) {
    const struct {
        // In the first case the additions count 2 and have the kinds 4 and 9, which are passed
        // over, as is kind 9 among the nested lists. A modification among the additions, as in {1,
        // 3}, is refused. A count of 0xFFFFFFFF must run into the end of the stream and not be
        // taken as a size to prepare for.
        std::initializer_list<uint32_t> sections;
        HRESULT answer;
    } cases[] = {
        {{2, 4, 9, 0, 0, 0, 1, 9}, S_OK},
        {{1, 3}, HWS_E_INVALID_REQUEST},
        {{0, 0, 1, 2}, HWS_E_INVALID_REQUEST},
        {{0, 0, 0, 0, 1, 0}, HWS_E_INVALID_REQUEST},
        {{0xFFFFFFFF, 9}, StreamProbe::kEndOfStream},
        {{0, 0, 0, 0, 0xFFFFFFFF}, StreamProbe::kEndOfStream},
        {{0, 0, 0, 0, 1, 4, 2}, HWS_E_INVALID_REQUEST},  // a nested list of version 2
    };
    for (const auto& test : cases) {
        MemoryOutputStream stream;
        WriteList(stream, u"", test.sections);
        EXPECT_EQ(LoadFrom(stream), test.answer) << &test - cases;
    }
}

TEST(ChangeListStream, ASourceNameIsCutOrEmpty) {
    const List list = NewList();
    for (const auto& [written, read] :
         {std::pair<const char16_t*, std::u16string>{u"twenty units in name", u"twenty units in"}, {nullptr, u""}}) {
        MemoryOutputStream stream;
        WriteList(stream, written, {0, 0, 0, 0, 0});
        // Both rounds load into the same list, so the null name must also clear the name left by
        // the first. That one has 20 units and is cut to 15.
        ASSERT_EQ(LoadFrom(stream, list), S_OK);
        _hwsChangeSource source{};
        list->GetSource(&source);
        EXPECT_EQ(source.name, read);
    }
}

TEST(ChangeListStream, NestingIsBounded) {
    for (const size_t excess : {0, 1}) {
        MemoryOutputStream stream;
        stream.DisableLog();
        for (size_t level = 0; level < ChwsChangeList::kMaxLoadedNesting + excess; ++level) {
            // Four empty sections and then one nested list, whose own label comes next in the
            // stream. Each turn of the loop thus goes one level deeper.
            WriteList(stream, u"", {0, 0, 0, 0, 1, 4});
        }
        // Closes the chain with a list that holds nothing. It lies exactly at the bound when
        // excess is 0 and one level beyond it when excess is 1.
        WriteList(stream, u"", {0, 0, 0, 0, 0});
        EXPECT_EQ(LoadFrom(stream), excess ? HWS_E_INVALID_REQUEST : S_OK);
    }
}

TEST(ChangeListStream, ANestedListThatHasBecomeCleanIsLeftOut) {
    const List emptied = Adding(1, 1);
    const List list = Nest(NewList(), {emptied, Adding(2, 2)});
    // Cleared only after nesting, so the outer list took it in while it was dirty and has to look
    // again when it saves.
    emptied->ClearChanges();
    EXPECT_EQ(Saved(list), Saved(Nest(NewList(), {Adding(2, 2)})));
}

// Nested lists that hold nothing, however deep, make no list dirty and are not saved, so a saved list loads as it was.
TEST(ChangeListStream, NestedListsThatHoldNothingAreNoChange) {
    const struct {
        const char* name;
        std::function<void(MemoryOutputStream&)> write;
        bool dirty;
    } cases[] = {
        {"one empty nested list",
         [](auto& stream) {
             WriteList(stream, u"", {0, 0, 0, 0, 1, 4});
             WriteList(stream, u"", {0, 0, 0, 0, 0});
         },
         false},
        {"an empty one inside an empty one",
         [](auto& stream) {
             WriteList(stream, u"", {0, 0, 0, 0, 1, 4});
             WriteList(stream, u"", {0, 0, 0, 0, 1, 4});
             WriteList(stream, u"", {0, 0, 0, 0, 0});
         },
         false},
        {"a removal beside an empty one inside an empty one",
         [](auto& stream) {
             WriteList(stream, u"", {0, 0, 0, 0, 2, 4});
             WriteList(stream, u"", {0, 0, 0, 0, 1, 4});
             // The five zeros end the empty list inside the first nested one. The 4 after them
             // belongs to the outer list again and starts its second nested list.
             WriteList(stream, u"", {0, 0, 0, 0, 0, 4});
             WriteList(stream, u"", {0, 0, 0, 1, 2});
             // The removal still needs its two IDs and a number, and the last zero is the count of
             // nested lists in the second nested list.
             stream.WriteGuid(&GUID_NULL);
             stream.WriteGuid(&GUID_NULL);
             stream.WriteI32(0);
             stream.WriteU32(0);
         },
         true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        MemoryOutputStream written;
        written.DisableLog();
        test.write(written);
        const List loaded = NewList();
        ASSERT_EQ(LoadFrom(written, loaded), S_OK);
        EXPECT_EQ(loaded->IsDirty(), test.dirty ? S_OK : S_FALSE);

        MemoryOutputStream saved;
        saved.DisableLog();
        // A clean list answers S_FALSE and writes not even its label.
        EXPECT_EQ(loaded->Save(&saved), test.dirty ? S_OK : S_FALSE);
        if (!test.dirty) {
            EXPECT_THAT(saved.Bytes(), testing::IsEmpty());
            continue;
        }
        const List again = NewList();
        ASSERT_EQ(LoadFrom(saved, again), S_OK);
        EXPECT_EQ(Saved(again), saved.Bytes());
    }

    // The same holds for a list that becomes empty two levels down, after the lists around it were
    // built.
    const List emptied = Adding(1, 1);
    const List list = Nest(NewList(), {Nest(NewList(), {emptied})});
    emptied->ClearChanges();
    EXPECT_EQ(list->IsDirty(), S_FALSE);
}

TEST(ChangeListStream, TheChangeNumberCanBePatchedInPlace) {
    const List list = Sample();
    std::vector<uint8_t> bytes = Saved(list);
    list->SetChangeNumber(0x01020304);
    EXPECT_EQ(ChwsChangeList::PatchSavedChangeNumber(bytes.data(), 0x01020304), S_OK);
    // Comparing all the bytes shows that the patch wrote the new number in its place and touched
    // nothing else.
    EXPECT_EQ(bytes, Saved(list));

    // The first byte is part of the version, so the patch must refuse a label it does not know.
    bytes[0] = 2;
    EXPECT_EQ(ChwsChangeList::PatchSavedChangeNumber(bytes.data(), 0), HWS_E_INVALID_REQUEST);
    EXPECT_EQ(ChwsChangeList::PatchSavedChangeNumber(nullptr, 0), E_POINTER);
}

}  // namespace
