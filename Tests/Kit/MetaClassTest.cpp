/*
 * Checks how classes are defined, replaced, removed and loaded on demand, and what that does to
 * records in memory and in the file. The registry of classes is global, so the tests change it
 * under a live store and then look at the store through Find and Numbers. For loading on demand,
 * OnMissingClass installs a handler that notes the request in m_Requests and passes it to the
 * test's own function, which may register the class, use the store or throw.
 */
#include <functional>

#include "Kit/KitTest.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

class MetaClasses : public KitTest {
protected:
    void OnMissingClass(std::function<void(int32_t)> load) {
        // A later call replaces the function but keeps m_Requests, so the requests of one test add
        // up.
        m_Load = std::move(load);
        CNeoEnvironment::FEnvironment.userData = this;
        CNeoEnvironment::FEnvironment.notify = [](uint32_t code, CNeoDatabase* database, int32_t classID, void* user) {
            // The handler captures nothing and gets the test from userData, which was stored as a
            // MetaClasses pointer and must be cast back to just that.
            auto* test = static_cast<MetaClasses*>(user);
            EXPECT_EQ(code, kNeoNotifyLoadMetaClass);
            // Noted before loading, so that a request whose loading throws counts too.
            test->m_Requests.emplace_back(database, classID);
            test->m_Load(classID);
            return true;
        };
    }

    std::function<void(int32_t)> m_Load;
    std::vector<std::pair<CNeoDatabase*, int32_t>> m_Requests;
};

std::vector<uint32_t> Tags(const CNeoMetaClass::Members& members) {
    std::vector<uint32_t> tags;
    for (const CNeoMember* member : members) tags.push_back(member->getTag());
    return tags;
}

TEST_F(MetaClasses, ListInheritedMembersFirstAndRedeclaredOnesInTheirPlace) {
    const CNeoMetaClass& sensor = *CNeoMetaClass::FindByID(kSensor);
    // Sensor declares kNumber again, yet it stays second, where Base put it; the default alone
    // changes, from -1 to -2, and Device keeps its own.
    EXPECT_THAT(Tags(sensor.getMembers()),
                ElementsAre(HwObjectIDTag, kNumber, kFlags, kGain, kName, kParent, kData, kSlotCount));
    EXPECT_EQ(sensor.getSuper(), CNeoMetaClass::FindByID(kDevice));
    EXPECT_EQ(sensor.getMember(kNumber)->getDefault(), Bytes(kDefaultSensorNumber));
    EXPECT_EQ(sensor.getSuper()->getMember(kNumber)->getDefault(), Bytes(kDefaultNumber));
}

TEST_F(MetaClasses, KeepAnEqualDefinitionAndOutliveADifferentOne) {
    CNeoMetaClass* device = CNeoMetaClass::FindByID(kDevice);
    // The format serves as a mark: it is still there after an equal definition is registered, so
    // the class object was kept and not rebuilt.
    device->getMembers().back()->setFormat(5);
    EXPECT_EQ(&CNeoMetaClass::Register(DefinitionOf(kDevice)), device);
    EXPECT_EQ(device->getMember(kSlotCount)->getFormat(), 5U);

    const Record record = Add(1, kSensor);
    // Refers to the list of the old class, which must stay readable after Device has been
    // replaced, while the record itself already answers with the new list.
    const CNeoMetaClass::Members& members = record->getMetaClass().getMembers();
    CNeoMetaClass::Register({kDevice, kBase, "Device", {{kGain, "Gain"}}});
    CNeoMetaClass::SortMetaClasses();
    EXPECT_THAT(Tags(record->getMetaClass().getMembers()), ElementsAre(HwObjectIDTag, kNumber, kGain));
    EXPECT_EQ(members.back()->getName(), "SlotCount");

    EXPECT_TRUE(CNeoMetaClass::Unregister(kSensor));
    EXPECT_FALSE(CNeoMetaClass::Unregister(kSensor));
    EXPECT_FALSE(CNeoPersist::GetByClassID(kSensor));
    EXPECT_FALSE(Find(1));
    // The store no longer finds the record, but one that is held keeps its values.
    EXPECT_EQ(Number(record), 1);

    CNeoMetaClass::Register({kSensor, kBase, "Renamed", {}});
    EXPECT_EQ(Find(1)->getClassName(), "Renamed");
}

TEST_F(MetaClasses, RefuseBadDefinitionsAndCutCircles) {
    // In turn: an id of 0, one tag used twice, a default of the wrong size for kGain, and three
    // bytes for a text of two-byte units. A refusal must leave the registered Device as it was.
    const NeoClassDefinition definitions[] = {
        {0, kBase, "NoID", {}},
        {kDevice, kBase, "Twice", {{kGain, "A"}, {kGain, "B"}}},
        {kDevice, kBase, "Short", {{kGain, "A", kNeoPerObject, false, 0, "1234"}}},
        {kDevice, kBase, "Odd", {{kName, "A", kNeoPerObject, false, 0, "123"}}},
    };
    for (const NeoClassDefinition& definition : definitions) {
        EXPECT_EQ(Thrown([&] { CNeoMetaClass::Register(definition); }), kNeoErrorMisuse) << definition.name;
    }
    EXPECT_EQ(CNeoMetaClass::FindByID(kDevice)->getName(), "Device");

    // Base now derives from Sensor, which derives from Device, which derives from Base. A search
    // for kNote up this chain has to end with false instead of going round for ever.
    CNeoMetaClass::Register({kBase, kSensor, "Circle", {}});
    EXPECT_FALSE(CNeoMetaClass::GetMetaClass(kSensor)->isKindOf(kNote));
}

TEST_F(MetaClasses, MakeTheirRecordsWithTheirFactory) {
    struct Note : CNeoPersist {
        explicit Note(const CNeoMetaClass& metaClass) : CNeoPersist(metaClass) {}
    };
    NeoClassDefinition definition = DefinitionOf(kNote);
    definition.factory = [](const CNeoMetaClass& metaClass) { return Record(new Note(metaClass)); };
    CNeoMetaClass::Register(definition);

    Add(1, kNote);
    m_Database->commit();
    Reopen();
    // After Reopen the record is made anew from the file, so this shows that loading uses the
    // factory as well.
    EXPECT_NE(dynamic_cast<Note*>(m_Database->findObject({kNote, NeoDepth::Shallow}).get()), nullptr);
}

TEST_F(MetaClasses, ThatAreUnknownLoseNeitherRecordsNorValues) {
    Add(1, kSensor);
    Add(2, kDevice)->setValue(kName, u"kept");
    m_Database->commit();
    CNeoMetaClass::Unregister(kSensor);
    // This Device lacks kName, and Sensor is not known at all. Changing record 2 and rewriting the
    // file must carry along the name and record 1 all the same.
    CNeoMetaClass::Register({kDevice, kBase, "Older", {}});
    Reopen();

    EXPECT_THAT(Numbers(m_Database), ElementsAre(2));
    Find(2)->setValue(kNumber, 3);
    Compact();

    for (const int32_t classID : {kSensor, kDevice}) CNeoMetaClass::Register(DefinitionOf(classID));
    Reopen();
    EXPECT_THAT(Numbers(m_Database), ElementsAre(3, 1));
    EXPECT_EQ(Get<std::u16string>(Find(2), kName), u"kept");
}

TEST_F(MetaClasses, AreAskedForWhenARecordOfTheirsIsMet) {
    Add(1, kSensor);
    Add(2, kNote);
    m_Database->commit();
    for (const int32_t classID : {kBase, kDevice, kSensor}) CNeoMetaClass::Unregister(classID);
    OnMissingClass([](int32_t classID) { CNeoMetaClass::Register(DefinitionOf(classID)); });

    Reopen();
    EXPECT_THAT(Numbers(m_Database, {kNote, NeoDepth::Shallow}), ElementsAre(2));
    EXPECT_THAT(m_Requests, IsEmpty());

    // The classes are asked for from the bottom up: Sensor for the record, then each superclass
    // that turns out to be missing, once each.
    EXPECT_EQ(Number(Find(1)), 1);
    CNeoDatabase* database = m_Database.get();
    EXPECT_THAT(m_Requests, ElementsAre(Pair(database, kSensor), Pair(database, kDevice), Pair(database, kBase)));
}

TEST_F(MetaClasses, MayBeLoadedByAHandlerThatCallsBackOrThrows) {
    Add(1, kSensor);
    Add(2, kSensor);
    CNeoMetaClass::Unregister(kSensor);
    // The exception must come out of Find unchanged, and the class must be asked for again next
    // time.
    OnMissingClass([](int32_t) { throw int32_t{kNeoErrorLimit}; });
    EXPECT_EQ(Thrown([&] { Find(1); }), kNeoErrorLimit);

    OnMissingClass([&](int32_t classID) {
        // Sensor is still missing here. The inner Find has to come back empty and not call the
        // handler again, or the two would call each other without end.
        EXPECT_FALSE(Find(1));
        CNeoMetaClass::Register(DefinitionOf(classID));
        m_Database->removeObject(*Find(1));
        for (int32_t number = 3; number <= 40; ++number) Add(number, kSensor);
        Compact();
    });
    // Record 1 is removed and 3 to 40 are added while Numbers is under way: record 2 and 38 new
    // ones make 39.
    EXPECT_EQ(Numbers(m_Database).size(), 39U);

    CNeoMetaClass::Unregister(kSensor);
    OnMissingClass([&](int32_t classID) {
        CNeoMetaClass::Register(DefinitionOf(classID));
        m_Database->close();
    });
    // The handler has closed the store, so the search must end empty although the class is now
    // there.
    EXPECT_FALSE(Find(2));
    EXPECT_EQ(m_Requests.size(), 3U);
}

}  // namespace
