/*
 * Runs commits through a configuration whose experts are scripted, and checks what a commit sets
 * off: which experts are called and in what order, which change lists are announced, and what is
 * stored. Experts are registered before Start; the reactions given to On may be set or replaced
 * later. Calls and Announced hand over what has gathered since they were last asked, so tests call
 * them once with the result dropped to clear away the setup. Restart then shows whether the stored
 * objects agree with what was seen in memory.
 */
#include <future>

#include "Changes/ChangeList.h"
#include "Configuration/ConfigurationFixture.h"
#include "Support/MemoryStream.h"
#include "Support/ScopedFileObserver.h"
#include "Support/StubObject.h"

namespace {

class Cascade : public ConfigurationFixture {
protected:
    // The reaction keeps a reference to the class ID, not a copy, so pass a constant such as
    // ModuleID. A temporary would be gone by the time the expert is called.
    static Reaction Creates(const _GUID& classID) {
        return [&classID](const ExpertCall& call) {
            NewObject(*call.configuration, classID);
            return S_OK;
        };
    }

    // The result of SetU32 becomes the expert's answer, so a write that fails would fail the
    // commit too.
    static Reaction Sets(uint32_t attribute) {
        return [attribute](const ExpertCall& call) { return call.object->SetU32(attribute, 77); };
    }
};

TEST_F(Cascade, RunsOverSeveralGenerationsAndIsAnnouncedAsOneList) {
    AddResourceExpert(1, ChassisID, kPlain, "Category = 2");
    AddResourceExpert(2, ModuleID, kCascading);
    AddObjectExpert(3, ChannelID);
    On(1, "Add", Creates(ModuleID));
    // The index is set as well as the channel made, which gives expert 3 an attribute change to be
    // called for: the 131 in its expected call.
    On(2, "Added",
       [](const ExpertCall& call) { return NewObject(*call.configuration, ChannelID)->SetU32(ChannelIndexTag, 1); });
    On(3, "Commit", [](const ExpertCall& call) { return call.object->SetString(ChannelNameTag, u"ai1"); });
    Start();

    CommitNew(ChassisID);
    EXPECT_THAT(Calls(), ElementsAre("1 Add", "2 Added", "3 Commit 131"));
    {
        const auto lists = Announced();
        ASSERT_EQ(lists.size(), 1U);
        // One entry for each step of the chain: the chassis, the module made by expert 1, the
        // channel made by expert 2 and then its index, and last the name set by expert 3.
        EXPECT_THAT(Describe(*lists[0]),
                    ElementsAre("8:hws:+", "4:scripted:+", "5:scripted:+", "5:scripted:~", "3:scripted:~"));
    }
    Restart();
    EXPECT_EQ(AllObjects(*m_Configuration).size(), 3U);
}

TEST_F(Cascade, CallsTheExpertsInFourPhases) {
    AddResourceExpert(1, ChassisID);
    AddObjectExpert(2, ChassisID);
    AddResourceExpert(3, ModuleID, kCascading);
    AddObjectExpert(4, ModuleID);
    AddResourceExpert(5, DeviceID);  // never an object's first
    Start();
    const _GUID chassis = CommitNew(ChassisID);
    const _GUID module = CommitNew(ModuleID);
    Calls();

    // The removals are written first and the modifications last, yet the expected calls follow
    // another order, so the order of writing cannot pass for the phases.
    ASSERT_OK(m_Configuration->RemoveObject(chassis, nullptr));
    ASSERT_OK(m_Configuration->RemoveObject(module, nullptr));
    ASSERT_OK(New(ChassisID)->SetU32(ChassisSlotCountTag, 4));
    ASSERT_OK(New(ModuleID)->SetU32(ModuleSlotTag, 2));
    ASSERT_OK(Commit());
    // The phases are the cascading expert's calls, then Add of the plain resource expert, then
    // Commit of the object expert, and Remove of the plain one at the end. Expert 4 stays silent:
    // the module's new slot goes to cascading expert 3 as Modified, whereas the chassis's slot
    // count goes to object expert 2.
    EXPECT_THAT(Calls(), ElementsAre("3 Added", "3 Removed", "3 Modified 120", "1 Add", "2 Commit 110", "1 Remove"));
}

TEST_F(Cascade, ShowsAListOnlyToTheExpertsThatItsSourceConcerns) {
    AddResourceExpert(1, ChassisID, kCascading, "Category = 2");
    AddResourceExpert(2, ModuleID, kCascading, "Category = 3");
    AddObjectExpert(3, ChannelID);
    Start();
    const std::pair<_GUID, uint32_t> targets[] = {{CommitNew(ChassisID), ChassisSlotCountTag},
                                                  {CommitNew(ModuleID), ModuleSlotTag},
                                                  {CommitNew(ChannelID), ChannelIndexTag}};
    // Each digit of shownTo is an expert that must be called, in that order. With hwsServerSource,
    // author 0 is none of the three and all are called, "123"; author 1 leaves "23" and author 3
    // leaves "12", as an expert is not shown its own list.
    const struct {
        _hwsChangeSourceKind kind;
        int author;
        const char* shownTo;
    } cases[] = {{hwsClientSource, 0, "123"},          {hwsObjectExpert2Source, 0, ""},
                 {hwsObjectExpert3Source, 0, "23"},    {hwsResourceExpert2Source, 0, "12"},
                 {hwsResourceExpert3Source, 0, "123"}, {hwsServerSource, 0, "123"},
                 {hwsServerSource, 1, "23"},           {hwsServerSource, 3, "12"}};

    uint32_t value = 0;
    for (const auto& [kind, author, shownTo] : cases) {
        // The counter grows with each write and is never reset between cases, so no write repeats
        // the value that its attribute already has.
        for (const auto& [id, attribute] : targets) StoreFixture::Find(id)->SetU32(attribute, ++value);
        Ref<IhwsChangeList> list;
        ASSERT_OK(As<IhwsAtomicCommit>()->CommitChanges(nullptr, list.put()));
        // A real commit supplies the contents of the list; only its source is replaced, so the
        // cases differ in nothing else that matters to the choice of experts.
        list->SetSource(MakeChangeSource(kind, ExpertID(author)));
        Calls();

        ASSERT_OK(m_Configuration->CommitChanges(list.get(), nullptr));
        std::string shown;
        // Takes the first character of each call as the expert's number, which works only while
        // the numbers have one digit.
        for (const std::string& call : Calls()) shown += call.front();
        EXPECT_EQ(shown, shownTo) << "kind " << kind << " by " << author;
    }
}

TEST_F(Cascade, OfAGivenListHandsOutWhatWasDerivedOrUndoesBoth) {
    AddObjectExpert(1, SamplerID);
    On(1, "Commit", Sets(SamplerU32Tag));
    Start();
    const _GUID id = CommitNew();
    const auto listThatSets = [&](int32_t number) {
        _hwsValue value{};
        value.type = hwsI32Type;
        value.i32 = number;
        auto list = MakeRef<ChwsChangeList>(hwsClientSource, GUID_NULL, u"remote");
        list->AppendModifyObject(StoreFixture::Find(id).get(), SamplerI32Tag, nullptr, &value, false);
        return list;
    };
    Announced();

    Ref<IhwsChangeList> derived;
    // The list that comes back holds the expert's write alone, not the caller's 5. Two lists are
    // announced, against one for an ordinary commit with its cascade.
    ASSERT_OK(m_Configuration->CommitChanges(listThatSets(5).get(), derived.put()));
    EXPECT_THAT(Describe(*derived), ElementsAre("3:scripted:~"));
    EXPECT_EQ(Announced().size(), 2U);

    On(1, "Commit", [](const ExpertCall&) { return E_INVALIDARG; });
    EXPECT_EQ(m_Configuration->CommitChanges(listThatSets(6).get(), derived.put()), E_INVALIDARG);
    // 5 is what the accepted list left. The 6 was undone although the refusal came from an expert,
    // and nothing was announced.
    EXPECT_EQ(I32Of(*Find(id)), 5);
    EXPECT_THAT(Announced(), IsEmpty());
}

// A list from elsewhere may set an attribute twice in one record. Refused, it leaves neither value, not even on disk.
TEST_F(Cascade, OfAGivenListThatSetsAnAttributeTwiceUndoesBothWhenRefused) {
    AddObjectExpert(1, SamplerID);
    Start();
    const _GUID id = CommitNew();
    _hwsValue value{};
    value.type = hwsI32Type;
    value.i32 = 6;
    const auto list = MakeRef<ChwsChangeList>(hwsClientSource, GUID_NULL, u"remote");
    ASSERT_OK(list->AppendModifyObject(StoreFixture::Find(id).get(), SamplerI32Tag, nullptr, &value, false));
    MemoryOutputStream output;
    ASSERT_OK(list->Save(&output));
    // The list is built with a single write of 6, and the repetition is put into its saved bytes,
    // so that loading yields one record that sets the attribute to 6 and then to 7.
    MemoryInputStream input(RepeatI32Modification(output.Bytes(), SamplerI32Tag, 6, 7));
    const auto loaded = MakeRef<ChwsChangeList>();
    ASSERT_OK(loaded->Load(&input));

    On(1, "Commit", [](const ExpertCall&) { return E_INVALIDARG; });
    EXPECT_EQ(m_Configuration->CommitChanges(loaded.get(), nullptr), E_INVALIDARG);
    // The value from before the whole record is 0. An undo that noted the old value only at the
    // second write would bring back 6.
    EXPECT_EQ(I32Of(*Find(id)), 0);
    Restart();
    EXPECT_EQ(I32Of(*Find(id)), 0);
}

// The announced list brings the caller's write and the expert's rename of that object to another store as one.
TEST_F(Cascade, WhenAnExpertRenamesAWrittenObjectTheListStillAppliesElsewhere) {
    AddObjectExpert(1, SamplerID);
    Start();
    const auto replica = CreateStore(kOtherStoreURL);
    // Saving and loading sends the changes across as bytes, so the replica cannot lean on objects
    // of the first store.
    const auto apply = [&](IhwsChangeList& changes) {
        MemoryOutputStream output;
        EXPECT_OK(changes.Save(&output));
        MemoryInputStream input(output.Bytes());
        const auto loaded = MakeRef<ChwsChangeList>();
        EXPECT_OK(loaded->Load(&input));
        return TryQuery<IhwsAtomicCommit>(replica.get())->CommitChanges(loaded.get(), nullptr);
    };
    // One ID lies near the bottom of the range of Data1 and one near the top, so an original
    // between them is renamed once downwards and once upwards.
    const _GUID renames[] = {{3, 0, 0, {}}, {0xFFFFFFF3, 0, 0, {}}};
    for (const _GUID& renamed : renames) {
        SCOPED_TRACE(renamed.Data1);
        const _GUID original = CommitNew();
        // The replica needs the object under its original ID first, or the later list would have
        // nothing there to modify and rename.
        for (const auto& list : Announced()) ASSERT_OK(apply(*list));
        On(1, "Commit", [&](const ExpertCall& call) {
            return IDOf(*call.object) == original ? call.object->SetGuid(HwObjectIDTag, renamed) : S_OK;
        });
        EXPECT_OK(Find(original)->SetI32(SamplerI32Tag, 4));
        ASSERT_OK(Commit());
        // The reaction refers to variables of this round of the loop. Left in place, it would be
        // called in the next round, by when they are gone.
        On(1, "Commit", nullptr);
        ASSERT_TRUE(Find(renamed));

        for (const auto& list : Announced()) ASSERT_OK(apply(*list));
        const auto copy = FindObject(*replica, renamed);
        ASSERT_TRUE(copy);
        EXPECT_EQ(I32Of(*copy), 4);
        EXPECT_FALSE(FindObject(*replica, original));
    }
}

// A list from elsewhere whose nested lists hold nothing is no change: nothing is applied, run or announced.
TEST_F(Cascade, OfAGivenListOfEmptyNestedListsIsNoCommit) {
    AddResourceExpert(1, ModuleID, kCascading);
    Start();
    Announced();
    Calls();

    const auto sent = MakeRef<ChwsChangeList>(hwsClientSource, GUID_NULL, u"remote");
    const auto emptied = MakeRef<ChwsChangeList>(hwsClientSource, GUID_NULL, u"remote");
    // The nested list has a removal in it while it is appended and is cleared only afterwards,
    // which leaves the outer list with a nested list but no change.
    ASSERT_OK(emptied->AppendRemoveObjectID(ModuleID, ExpertID(0)));
    ASSERT_OK(sent->AppendChanges(emptied.get()));
    ASSERT_OK(emptied->ClearChanges());
    MemoryOutputStream output;  // a list whose one nested list holds nothing, as another peer may write it
    output.DisableLog();
    // The first pass writes the outer list, which announces one nested list; the second writes
    // that nested list with the same header and a count of 0.
    for (const uint32_t compositeCount : {1U, 0U}) {
        output.WriteU32(1);
        output.WriteU32(0);
        output.WriteString(nullptr);
        output.WriteU32(hwsClientSource);
        output.WriteGuid(&GUID_NULL);
        output.WriteString(u"remote");
        for (const uint32_t word : {0U, 0U, 0U, 0U, compositeCount}) output.WriteU32(word);
        if (compositeCount) output.WriteU32(4);
    }
    MemoryInputStream input(output.Bytes());
    const auto loaded = MakeRef<ChwsChangeList>();
    ASSERT_OK(loaded->Load(&input));

    for (IhwsChangeList* list :
         {static_cast<IhwsChangeList*>(sent.get()), static_cast<IhwsChangeList*>(loaded.get())}) {
        Ref<IhwsChangeList> derived;
        EXPECT_EQ(m_Configuration->CommitChanges(list, derived.put()), S_FALSE);
        EXPECT_THAT(Announced(), IsEmpty());
        EXPECT_THAT(Calls(), IsEmpty());
    }
}

TEST_F(Cascade, IgnoresAnExpertsOwnCommitAndRevert) {
    AddResourceExpert(1, ModuleID);
    // The object must outlive the expert's Revert, and the expert's Commit must not produce a list
    // of its own: the test ends with two objects, the module and this one, and one announcement. A
    // commit of the fixture from inside the running one is answered with HWS_S_COMMIT_IN_PROGRESS.
    On(1, "Add", [&](const ExpertCall& call) {
        NewObject(*call.configuration);
        EXPECT_OK(call.configuration->Revert());
        EXPECT_OK(call.configuration->Commit(0, nullptr));
        EXPECT_EQ(Commit(), HWS_S_COMMIT_IN_PROGRESS);
        return S_OK;
    });
    Start();

    CommitNew(ModuleID);
    EXPECT_EQ(AllObjects(*m_Configuration).size(), 2U);
    EXPECT_EQ(Announced().size(), 1U);
}

TEST_F(Cascade, LeavesObjectExpertsOutForGoodWhenTheyAreSwitchedOff) {
    AddResourceExpert(1, ModuleID);
    AddObjectExpert(2, ModuleID);
    Start(hwsOptionNoExpertDispatch);

    // The second round would show an object expert that was merely put off until a later commit.
    // Calls(true) also reports Initialize, so expert 2 is seen not even to have been initialised.
    for (int round = 0; round < 2; ++round) {
        ASSERT_OK(New(ModuleID)->SetU32(ModuleSlotTag, 1));
        ASSERT_OK(Commit());
    }
    EXPECT_THAT(Calls(true), ElementsAre("1 Initialize", "1 Add", "1 Add"));
}

TEST_F(Cascade, OfflineReachesOnlyTheOfflineInterface) {
    AddResourceExpert(1, ModuleID, {&IID_IhwsResourceExpert4, &IID_IhwsOfflineResourceExpert});
    AddResourceExpert(2, ChassisID, kCascading);
    Start(0, /*offline=*/true);
    // Even Initialize would show here, so starting offline calls neither expert.
    EXPECT_THAT(Calls(true), IsEmpty());

    CommitNew(ChassisID);
    ASSERT_OK(m_Configuration->RemoveObject(CommitNew(ModuleID), nullptr));
    ASSERT_OK(Commit());
    EXPECT_EQ(m_Configuration->RunResourceExperts(0, nullptr), S_FALSE);
    EXPECT_THAT(Calls(),
                ElementsAre("1 OfflineAdd", "1 OfflineRemove", "1 OfflineSynchronize", "1 OfflineSynchronize"));
}

TEST_F(Cascade, ToleratesTheFailedRemovalsOfOneExpertOnly) {
    AddResourceExpert(1, ChassisID);
    AddResourceExpert(9, ModuleID);
    // Answers with the failure of removing an ID that no object has. Both experts use it, so the
    // outcomes differ by the expert alone: the failure of expert 9 is let pass, that of expert 1
    // fails the commit.
    const auto removeNothing = [](const ExpertCall& call) {
        return call.configuration->RemoveObject(ExpertID(0), nullptr);
    };
    On(1, "Add", removeNothing);
    On(9, "Add", removeNothing);
    Start();

    CommitNew(ModuleID);
    New(ChassisID);
    EXPECT_EQ(Commit(), HWS_E_OBJECT_NOT_FOUND);
}

TEST_F(Cascade, SyncsOncePerStepThatChangesSomethingAndShowsOnlyWhatChanged) {
    AddResourceExpert(1, ModuleID, kCascading);
    AddObjectExpert(2, ChannelID);
    On(1, "Added", Creates(ChannelID));
    Start();
    const _GUID channel = CommitNew(ChannelID);
    CommitNew(ModuleID);

    int syncs = 0;
    const ScopedFileObserver counter([&](const FileCall& call) {
        syncs += call.operation == FileOperation::Sync;
        return FileVerdict();
    });
    for (int i = 0; i < 200; ++i) New(ModuleID);
    ASSERT_OK(Commit());
    // Two syncs for 200 modules: one for the step that adds them and one for the step with what
    // expert 1 made in answer. The exchange also sets the count back to 0 for the next part.
    EXPECT_EQ(std::exchange(syncs, 0), 2);

    Calls();
    ASSERT_OK(Find(channel)->SetU32(ChannelIndexTag, 3));
    ASSERT_OK(Commit());
    // This second commit has nothing open and must add neither a sync nor a call, so the count
    // stays at 1.
    ASSERT_OK(Commit());
    EXPECT_EQ(syncs, 1);
    EXPECT_THAT(Calls(), ElementsAre("2 Commit 131"));
}

TEST_F(Cascade, DoesNotDisturbAnotherTasksReads) {
    AddResourceExpert(1, ModuleID);
    AddObjectExpert(2, SamplerID, "AttributeHooks = yes");
    Start();
    const _GUID id = CommitNew();
    On(1, "Add", [&](const ExpertCall& call) {
        // The expert waits for the other task's read before it returns, so a read that waited for
        // the running commit would hang both.
        std::async(std::launch::async, [&] { I32Of(*Find(id)); }).get();
        I32Of(*FindObject(*call.configuration, id), SamplerRevisionTag);
        return S_OK;
    });

    CommitNew(ModuleID);
    // The sampler is read twice but only one BeforeGet is expected, that of the expert's own read.
    EXPECT_THAT(Calls(), ElementsAre("1 Add", "2 BeforeGet 140"));
}

TEST_F(Cascade, OfTheExampleExpertsKeepsAModulesChannels) {
    RegisterExampleExperts();
    Start(0);
    const _GUID module = CommitNew(ModuleID);
    const std::vector<_GUID> channels = TargetsOf(*Find(module), ModuleChannelsTag);
    ASSERT_EQ(channels.size(), 4U);
    EXPECT_EQ(TargetOf(*Find(channels[3]), ChannelModuleTag), module);

    ASSERT_OK(Find(channels[0])->SetF64(ChannelMinimumTag, 11));
    // The refused minimum must not stay open, or the commit after the next removal would carry it
    // again and fail.
    EXPECT_EQ(Commit(), E_INVALIDARG);

    ASSERT_OK(m_Configuration->RemoveObject(channels[1], nullptr));
    ASSERT_OK(Commit());
    // Three channels are left by now, and the module has to take them with it for the store to end
    // up empty.
    ASSERT_OK(m_Configuration->RemoveObject(module, nullptr));
    ASSERT_OK(Commit());
    EXPECT_THAT(AllObjects(*m_Configuration), IsEmpty());
}

// A child record of a list from elsewhere may only name what an addition of that list made. One that reaches an object
// from before through a reference would rename it where no refusal could take the rename back, so it is refused whole.
TEST_F(Cascade, OfAGivenListRefusesAChildRecordThatWouldRenameAnObjectFromBefore) {
    AddObjectExpert(1, SamplerID);
    Start();
    const _GUID parentID = CommitNew();
    const _GUID childID = CommitNew();
    ASSERT_OK(Find(parentID)->SetReference(SamplerReferenceTag, Find(childID).get()));
    ASSERT_OK(Commit());

    constexpr _GUID kNewID{0x7E57, 0, 0, {}};
    const auto list = MakeRef<ChwsChangeList>(hwsClientSource, GUID_NULL, u"remote");
    // The path leads from the parent through its reference, which already points to the existing
    // child, so applying the record would give that child the ID of the stub.
    const _hwsChildPathEntry step{SamplerReferenceTag, hwsSingleReference};
    const auto parent = StoreFixture::Find(parentID);
    ASSERT_OK(list->AppendAddChildObject(parent.get(), MakeRef<StubObject>(kNewID).get(), 1, &step));
    _hwsValue value{};
    value.type = hwsI32Type;
    value.i32 = 6;
    // This write would be valid by itself. It shows that the whole list is refused: the parent
    // must still read 0 afterwards, not 6.
    ASSERT_OK(list->AppendModifyObject(parent.get(), SamplerI32Tag, nullptr, &value, false));
    MemoryOutputStream output;
    ASSERT_OK(list->Save(&output));
    MemoryInputStream input(output.Bytes());
    const auto loaded = MakeRef<ChwsChangeList>();
    ASSERT_OK(loaded->Load(&input));

    On(1, "Commit", [](const ExpertCall&) { return E_INVALIDARG; });
    // The expert would have answered E_INVALIDARG, so this other code shows that the list was
    // refused on its own account and not by the expert.
    EXPECT_EQ(m_Configuration->CommitChanges(loaded.get(), nullptr), HWS_E_INVALID_REQUEST);
    Restart();
    EXPECT_TRUE(Find(childID));
    EXPECT_FALSE(Find(kNewID));
    EXPECT_EQ(I32Of(*Find(parentID)), 0);
    EXPECT_EQ(TargetOf(*Find(parentID)), childID);
}

}  // namespace
