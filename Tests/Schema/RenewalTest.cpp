// What renewing a class object takes with it, and what it leaves: its parts go, what they refer to stays.
#include "Controller.h"

namespace {

class Renewal : public Controller {};

Ref<IhwsObject> Manual(IhwsStorage& store) {
    Ref<IhwsClass> pump;
    Ref<IhwsObject> manual;
    EXPECT_EQ(store.GetClass(PumpID, pump.put()), S_OK);
    EXPECT_EQ(pump->GetReference(ManualTag, manual.put()), S_OK);
    return manual;
}

// The pump class's manual comes to refer to objects of both dictionaries, which refer to all the others.
void LinkTheManual(IhwsStorage& store) {
    const Ref<IhwsObject> manual = Manual(store);
    const Ref<IhwsObject> targets[] = {Named(store, "second"), Named(store, "site"), Named(store, "booster")};
    IhwsObject* parts[] = {targets[1].get(), targets[2].get()};
    ASSERT_EQ(manual->SetReference(PartnerTag, targets[0].get()), S_OK);
    ASSERT_EQ(manual->SetReferenceArray(PartsTag, std::size(parts), parts), S_OK);
    ASSERT_EQ(store.Commit(0, nullptr), S_OK);
}

TEST_F(Renewal, OfAVersionChangeLeavesWhatTheClassObjectsPartsReferTo) {
    const struct {
        int populated;
        const char* installed;
        const Contents& expected;
    } kCases[] = {{1, "plant_v2", kUpgraded}, {2, "plant_v1", kDowngraded}};
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.installed);
        Populate(test.populated);
        WithStore(LinkTheManual);
        Install(m_Root, test.installed);
        ExpectContents(test.expected);
    }
}

// The backup's class object is older than the one that the class cache knows, so it is renewed.
TEST_F(Renewal, OfARestoredBackupsClassObjectsLeavesWhatTheirPartsReferTo) {
    Populate(1);
    WithStore(LinkTheManual);
    const std::string backup = m_Root.Read(kStore);
    for (const char* build : {"plant_v2", "plant_v1"}) {
        Install(m_Root, build);
        WithStore([](IhwsStorage&) {});
    }

    m_Root.Write(kStore, "ruined");
    m_Root.Write(kBackup, backup);
    ExpectContents(kAtVersion1);
}

TEST_F(Renewal, UndoingAnAdditionLeavesWhatTheNewObjectReferredTo) {
    Populate(1);
    WithStore([](IhwsStorage& store) {
        const Ref<IhwsObject> added = Make(store, PumpID, "added");
        const Ref<IhwsObject> targets[] = {Named(store, "second"), Named(store, "site")};
        IhwsObject* parts[] = {targets[1].get()};
        ASSERT_EQ(added->SetReference(PartnerTag, targets[0].get()), S_OK);
        ASSERT_EQ(added->SetReferenceArray(PartsTag, std::size(parts), parts), S_OK);
        EXPECT_EQ(store.Revert(), S_OK);
        EXPECT_EQ(ContentsOf(store), kAtVersion1);
    });
    ExpectContents(kAtVersion1);
}

}  // namespace
