// Queries, and the enumerators over what they select.
#include <cmath>
#include <functional>

#include "ObjectFixture.h"
#include "Servers/in/Neo/hwsObject/RecordEnumerators.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"

namespace {

using testing::UnorderedElementsAre;
using testing::UnorderedElementsAreArray;

// Select makes a query without terms, a test adds its terms, and Matches runs the query and
// collects the ids in the order in which the store hands them out.
class Queries : public ObjectFixture {
protected:
    Ref<IhwsQuery2> Select(const _GUID& classID, bool deep = false, _hwsQueryOperator op = hwsQueryAnd) {
        Ref<IhwsQuery> query;
        EXPECT_OK(m_Store->CreateObjectQuery(classID, deep, op, query.put()));
        // The store hands out the older interface, but the terms that ignore case are on
        // IhwsQuery2.
        return TryQuery<IhwsQuery2>(query.get());
    }

    Ref<IhwsEnumID> Enumerate(const Ref<IhwsQuery2>& query) {
        Ref<IhwsEnumID> ids;
        EXPECT_OK(m_Store->EnumObjects(query.get(), ids.put()));
        return ids;
    }

    // A null query is allowed and selects the objects of all classes.
    std::vector<_GUID> Matches(const Ref<IhwsQuery2>& query) { return Drain<_GUID>(Enumerate(query)); }

    _GUID NewDevice(const _GUID& classID, const char16_t* name, uint32_t serialNumber) {
        const Ref<IhwsObject> device = New(classID);
        EXPECT_OK(device->SetString(DeviceNameTag, name));
        EXPECT_OK(device->SetU32(DeviceSerialNumberTag, serialNumber));
        return IDOf(*device);
    }

    // The query also matches no class object, so the enumerators' counts and skips are exact.
    Ref<IhwsQuery2> ThreeModules(std::vector<_GUID>& ids) {
        // The ids are appended in the order of making, which is the order that the tests expect
        // back. Nothing is committed here, so a test that needs a committed state calls Commit
        // itself.
        for (uint32_t serialNumber = 1; serialNumber <= 3; ++serialNumber) {
            ids.push_back(NewDevice(ModuleID, u"module", serialNumber));
        }
        Ref<IhwsQuery2> query = Select(ModuleID);
        EXPECT_OK(query->AddStringTerm(DeviceNameTag, u"module"));
        return query;
    }

    // The end and a failure both answer GUID_NULL, so a loop that runs until then stops at either.
    static _GUID NextID(const Ref<IhwsEnumObject>& objects) {
        Ref<IhwsObject> object;
        uint32_t fetched = 0;
        return objects->Next(1, object.put(), &fetched) == S_OK ? IDOf(*object) : GUID_NULL;
    }
};

TEST_F(Queries, EachTypeOfTermMatchesItsValueBeforeAndAfterARestart) {
    Ref<IhwsObject> wanted = New(SamplerID);
    const _GUID id = IDOf(*wanted);
    const Values values = SampleValues(1);
    Assign(wanted, values);
    // A second object with other values: a term that ignored its value would find both.
    Assign(New(SamplerID), SampleValues(2));
    // Let go because the store is reopened below. The id is a plain value and outlasts that.
    wanted.reset();

    // The string and guid terms pass pointers into values, which therefore has to live as long as
    // this array is in use.
    const std::function<HRESULT(IhwsQuery&)> terms[] = {
        [&](IhwsQuery& query) { return query.AddI32Term(SamplerI32Tag, values.at(SamplerI32Tag).i32); },
        [&](IhwsQuery& query) { return query.AddU32Term(SamplerU32Tag, values.at(SamplerU32Tag).u32); },
        [&](IhwsQuery& query) { return query.AddF64Term(SamplerF64Tag, values.at(SamplerF64Tag).f64); },
        [&](IhwsQuery& query) { return query.AddStringTerm(SamplerStringTag, values.at(SamplerStringTag).string); },
        [&](IhwsQuery& query) { return query.AddGuidTerm(SamplerGuidTag, *values.at(SamplerGuidTag).guid); },
    };
    // The first pass queries the objects as just written, the second as loaded from the committed
    // store.
    for (int boot = 0; boot < 2; ++boot) {
        for (const auto& addTerm : terms) {
            const Ref<IhwsQuery2> query = Select(SamplerID);
            ASSERT_OK(addTerm(*query));
            EXPECT_THAT(Matches(query), ElementsAre(id));
        }
        Commit();
        Reopen();
    }
}

TEST_F(Queries, AFloatTermFindsAStoredNaNAndZeroOfEitherSign) {
    const Ref<IhwsObject> notANumber = New(SamplerID);
    const Ref<IhwsObject> negativeZero = New(SamplerID);
    ASSERT_OK(notANumber->SetF64(SamplerF64Tag, std::nan("")));
    ASSERT_OK(negativeZero->SetF64(SamplerF64Tag, -0.0));
    const auto matches = [&](double value) {
        const Ref<IhwsQuery2> query = Select(SamplerID);
        EXPECT_OK(query->AddF64Term(SamplerF64Tag, value));
        return Matches(query);
    };

    // The NaN looked for differs from the stored one in sign and payload. With == no NaN equals
    // another, and a comparison of the bits would tell these two apart, so neither alone would
    // find the object.
    EXPECT_THAT(matches(-std::nan("7")), ElementsAre(IDOf(*notANumber)));
    // Here the bits differ too, but 0.0 == -0.0 holds.
    EXPECT_THAT(matches(0.0), ElementsAre(IDOf(*negativeZero)));
}

// An object reads a class-level value from its class, and so a term finds it by that value; the class too.
TEST_F(Queries, AClassLevelTermFindsTheObjectsThatReadItsValue) {
    // Neither object sets a value of its own, so whatever a term finds comes from the class.
    const _GUID first = IDOf(*New(PresetID));
    const _GUID second = IDOf(*New(PresetID));
    const std::vector<_GUID> none;
    // With held the term asks for the class's value, without it for a near miss: 7 for -7, or
    // "presets" for "preset". PresetID is a near miss as well, since the class holds it in its
    // guid array but not under SamplerGuidTag.
    const std::function<HRESULT(IhwsQuery2&, bool)> terms[] = {
        [](IhwsQuery2& query, bool held) { return query.AddI32Term(SamplerI32Tag, held ? -7 : 7); },
        [](IhwsQuery2& query, bool held) { return query.AddGuidTerm(SamplerGuidTag, held ? kPresetGuid : PresetID); },
        [](IhwsQuery2& query, bool held) {
            return query.AddCaseInsensitiveStringTerm(SamplerStringTag, held ? u"PReset" : u"presets");
        },
    };
    for (int boot = 0; boot < 2; ++boot) {
        for (const auto& addTerm : terms) {
            for (const bool held : {true, false}) {
                const Ref<IhwsQuery2> query = Select(PresetID);
                ASSERT_OK(addTerm(*query, held));
                // The one query serves both enumerators: EnumObjects answers the two objects and
                // leaves out the class, and EnumClasses answers the class alone.
                EXPECT_THAT(Matches(query), UnorderedElementsAreArray(held ? std::vector{first, second} : none));
                Ref<IhwsEnumID> classes;
                ASSERT_OK(m_Store->EnumClasses(query.get(), classes.put()));
                EXPECT_THAT(Drain<_GUID>(classes), UnorderedElementsAreArray(held ? std::vector{PresetID} : none));
            }
        }
        Commit();
        Reopen();
    }
}

TEST_F(Queries, TermsAreJoinedAndSubclassesTakenInAsAsked) {
    // Name and serial number are crossed: device meets both terms, chassis only the name, module
    // only the number, and other neither.
    const _GUID device = NewDevice(DeviceID, u"a", 1);
    const _GUID chassis = NewDevice(ChassisID, u"a", 2);
    const _GUID module = NewDevice(ModuleID, u"b", 1);
    const _GUID other = NewDevice(ModuleID, u"b", 2);
    const auto matches = [&](bool deep, _hwsQueryOperator op) {
        const Ref<IhwsQuery2> query = Select(DeviceID, deep, op);
        EXPECT_OK(query->AddStringTerm(DeviceNameTag, u"a"));
        EXPECT_OK(query->AddU32Term(DeviceSerialNumberTag, 1));
        return Matches(query);
    };

    EXPECT_THAT(matches(true, hwsQueryAnd), ElementsAre(device));
    EXPECT_THAT(matches(true, hwsQueryOr), UnorderedElementsAre(device, chassis, module));
    // Chassis and module each meet a term, but they are of subclasses, and a query that is not
    // deep leaves those out.
    EXPECT_THAT(matches(false, hwsQueryOr), ElementsAre(device));
    // Without terms everything matches, even under "or", where no term is there to be met.
    EXPECT_THAT(Matches(Select(DeviceID, true, hwsQueryOr)), UnorderedElementsAre(device, chassis, module, other));
}

TEST_F(Queries, AStringTermMayIgnoreCaseOrBeEmpty) {
    const _GUID lower = NewDevice(DeviceID, u"rack", 0);
    const _GUID upper = NewDevice(DeviceID, u"RACK", 0);
    const _GUID unnamed = NewDevice(DeviceID, u"", 0);
    // The two kinds of term are members of different interfaces, so the type of the member pointer
    // is left open.
    const auto matches = [&](auto addTerm, const char16_t* name) {
        const Ref<IhwsQuery2> query = Select(DeviceID);
        EXPECT_OK(((*query).*addTerm)(DeviceNameTag, name));
        return Matches(query);
    };

    EXPECT_THAT(matches(&IhwsQuery::AddStringTerm, u"rack"), ElementsAre(lower));
    // Both spellings match, and come in the order in which the objects were made.
    EXPECT_THAT(matches(&IhwsQuery2::AddCaseInsensitiveStringTerm, u"Rack"), ElementsAre(lower, upper));
    // Capitals from outside ASCII, looked for by their small forms: folding only A to Z would find
    // nothing.
    const _GUID letters = NewDevice(DeviceID, u"\u0218\u01CD\u1EA0\u03E2\u0490\u04D8", 0);
    EXPECT_THAT(matches(&IhwsQuery2::AddCaseInsensitiveStringTerm, u"\u0219\u01CE\u1EA1\u03E3\u0491\u04D9"),
                ElementsAre(letters));
    // An empty string is a term like any other: it selects the unnamed device and not all of them.
    EXPECT_THAT(matches(&IhwsQuery::AddStringTerm, u""), ElementsAre(unnamed));
}

TEST_F(Queries, ARefusedTermLeavesTheQueryAsItWas) {
    const _GUID device = NewDevice(DeviceID, u"a", 1);
    const Ref<IhwsQuery2> query = Select(DeviceID);
    EXPECT_EQ(query->AddStringTerm(DeviceNameTag, nullptr), E_POINTER);
    EXPECT_EQ(query->AddCaseInsensitiveStringTerm(DeviceNameTag, nullptr), E_POINTER);
    // The serial number is unsigned, and a term of another type is refused, even where the number
    // would fit both.
    EXPECT_EQ(query->AddI32Term(DeviceSerialNumberTag, 1), E_FAIL);
    // The terms are joined by "and", so a refused one that had stayed in the query could have shut
    // the device out.
    EXPECT_THAT(Matches(query), ElementsAre(device));
}

TEST_F(Queries, ObjectsAndClassesAreListedApartAndRemovedObjectsNotAtAll) {
    const _GUID kept = NewDevice(ModuleID, u"a", 1);
    const _GUID removed = NewDevice(ModuleID, u"b", 2);
    Commit();
    // Not committed: a pending removal is enough to keep an object out of the list.
    ASSERT_OK(m_Store->RemoveObject(removed, nullptr));

    Ref<IhwsQuery> query;
    Ref<IhwsEnumID> classes;
    ASSERT_OK(m_Store->CreateClassQuery(DeviceID, 1, hwsQueryAnd, query.put()));
    ASSERT_OK(m_Store->EnumClasses(query.get(), classes.put()));
    EXPECT_THAT(Drain<_GUID>(classes), UnorderedElementsAre(DeviceID, ChassisID, ModuleID));
    EXPECT_THAT(Matches(nullptr), ElementsAre(kept));

    // The term is added after the query has been used, and the next enumeration heeds it. DeviceID
    // drops out, because its own base is another class.
    ASSERT_OK(query->AddGuidTerm(HwBaseClassIDTag, DeviceID));
    ASSERT_OK(m_Store->EnumClasses(query.get(), classes.put()));
    EXPECT_THAT(Drain<_GUID>(classes), UnorderedElementsAre(ChassisID, ModuleID));
}

TEST_F(Queries, TheCloneOfAnIDEnumeratorMovesOnItsOwn) {
    std::vector<_GUID> modules;
    const Ref<IhwsEnumID> ids = Enumerate(ThreeModules(modules));
    Ref<IhwsEnumID> clone;
    uint32_t count = 0;
    EXPECT_OK(ids->Skip(1));
    // A request for no ids answers how many there are in all: 3, although one has been skipped.
    EXPECT_OK(ids->Next(0, nullptr, &count));
    EXPECT_EQ(count, 3u);
    // The clone starts at the place that the original has now, after the first module.
    ASSERT_OK(ids->Clone(clone.put()));

    // Only two are left, so skipping three fails. The clone still has both to give.
    EXPECT_EQ(ids->Skip(3), E_FAIL);
    EXPECT_THAT(Drain<_GUID>(clone), ElementsAre(modules[1], modules[2]));
    EXPECT_OK(ids->Reset());
    EXPECT_EQ(Drain<_GUID>(ids), modules);
    // The enumerator is at its end, but the missing buffer is what gets reported.
    EXPECT_EQ(ids->Next(1, nullptr, &count), E_POINTER);
}

// The query without terms also meets the class object, and a removal that is pending: Skip passes over neither.
TEST_F(Queries, SkipPassesOverExactlyWhatNextWouldHandOut) {
    std::vector<_GUID> modules;
    for (uint32_t serialNumber = 1; serialNumber <= 4; ++serialNumber) {
        modules.push_back(NewDevice(ModuleID, u"module", serialNumber));
    }
    Commit();
    // The second of four goes, so three remain and the gap lies between them.
    ASSERT_OK(m_Store->RemoveObject(modules[1], nullptr));
    modules.erase(modules.begin() + 1);
    const Ref<IhwsQuery2> query = Select(ModuleID);
    const Ref<IhwsEnumID> ids = Enumerate(query);
    Ref<IhwsEnumObject> objects;
    ASSERT_OK(As<IhwsFastStorage>()->EnumObjects(query.get(), objects.put()));
    // The ids as Next hands them out are the yardstick for each skip below, for both enumerators.
    const std::vector<_GUID> all = Drain<_GUID>(ids);
    ASSERT_THAT(all, testing::UnorderedElementsAreArray(modules));

    // Runs from 0 to 3 inclusive. Skipping 1 leaves two ids, and skipping all 3 still succeeds and
    // leaves none; only a fourth, tried at the end, is too many.
    for (uint32_t skipped = 0; skipped <= all.size(); ++skipped) {
        SCOPED_TRACE(skipped);
        const std::vector<_GUID> rest(all.begin() + skipped, all.end());
        ASSERT_OK(ids->Reset());
        EXPECT_OK(ids->Skip(skipped));
        EXPECT_EQ(Drain<_GUID>(ids), rest);

        ASSERT_OK(objects->Reset());
        EXPECT_OK(objects->Skip(skipped));
        std::vector<_GUID> handedOut;
        for (_GUID id = NextID(objects); id != GUID_NULL; id = NextID(objects)) handedOut.push_back(id);
        EXPECT_EQ(handedOut, rest);
    }
    ASSERT_OK(ids->Reset());
    EXPECT_EQ(ids->Skip(static_cast<uint32_t>(all.size()) + 1), E_FAIL);
}

TEST_F(Queries, AnObjectEnumeratorStepsBothWaysAndSharesItsPlaceWithItsClone) {
    std::vector<_GUID> modules;
    Ref<IhwsEnumObject> objects;
    Ref<IhwsEnumObject> clone;
    ASSERT_OK(As<IhwsFastStorage>()->EnumObjects(ThreeModules(modules).get(), objects.put()));
    ASSERT_OK(objects->Clone(clone.put()));

    // The place is shared, so the two take turns through one list: the clone gets the second
    // module, not the first again.
    EXPECT_EQ(NextID(objects), modules[0]);
    EXPECT_EQ(NextID(clone), modules[1]);
    EXPECT_EQ(NextID(objects), modules[2]);
    EXPECT_EQ(NextID(objects), GUID_NULL);

    const auto bothWays = TryQuery<IhwsEnumObjectBiDirectional>(objects.get());
    // The place is past the third module, and two steps back put it before the second.
    EXPECT_OK(bothWays->SkipReverse(2));
    EXPECT_EQ(NextID(objects), modules[1]);
    // Going back further than the start is no error; it stops at the first module.
    EXPECT_OK(bothWays->SkipReverse(UINT32_MAX));
    EXPECT_EQ(NextID(objects), modules[0]);
}

TEST_F(Queries, AnEnumeratorSeesChangesAsItGoesAndKeepsItsStoreAlive) {
    std::vector<_GUID> modules;
    const Ref<IhwsEnumID> ids = Enumerate(ThreeModules(modules));
    Commit();
    // This removal and the new module come after the enumerator was made, and neither is
    // committed.
    ASSERT_OK(m_Store->RemoveObject(modules[0], nullptr));
    const _GUID added = NewDevice(ModuleID, u"module", 4);
    // Gives up the fixture's hold on the store, which leaves the enumerator to keep it open.
    m_Store.reset();
    EXPECT_THAT(Drain<_GUID>(ids), ElementsAre(modules[1], modules[2], added));
}

// Hands out what its base finds, until it has handed out two.
class FailingEnumerator final : public ChwsNeoEnumObject {
public:
    explicit FailingEnumerator(const ChwsNeoEnumObject& other) : ChwsNeoEnumObject(other) {}

private:
    // Overrides the step that yields a single object. The batch form of Next is built on it, so
    // the third step of a batch fails here.
    HRESULT Next(IhwsObject** object) override { return ++m_Steps > 2 ? E_FAIL : ChwsNeoEnumObject::Next(object); }

    int m_Steps = 0;
};

TEST_F(Queries, ABatchHandsOutNothingWhenASubclassFailsAStep) {
    std::vector<_GUID> modules;
    Ref<IhwsEnumObject> objects;
    ASSERT_OK(As<IhwsFastStorage>()->EnumObjects(ThreeModules(modules).get(), objects.put()));
    // Continues as a copy of the store's own enumerator. The constructor needs the implementing
    // class, which Recognize finds behind the interface.
    objects = MakeRef<FailingEnumerator>(*Recognize<ChwsNeoEnumObject>(objects.get(), CLSID_hwsNeoEnumObject));

    IhwsObject* batch[3] = {};
    uint32_t fetched = 0;
    // Two objects have been found when the third step fails. The caller gets neither, since on a
    // failure it would not know to release them.
    EXPECT_EQ(objects->Next(3, batch, &fetched), E_FAIL);
    EXPECT_EQ(fetched, 0u);
    EXPECT_THAT(batch, testing::Each(nullptr));
}

TEST_F(Queries, AListOfKitIDsIsEnumeratedAsGuids) {
    const Ref<IhwsObject> object = New();
    // The second id belongs to no object. It is listed as GUID_NULL and keeps its place, so that
    // the guids still line up with the ids.
    int32_t neoIDs[] = {0, INT32_MAX};
    ASSERT_OK(TryQuery<IhwsObjectWithNeoID>(object.get())->GetNeoID(&neoIDs[0]));
    CNeoDatabase& database = Recognize<ChwsNeoStorage>(m_Store.get(), CLSID_hwsNeoStorage)->Database();
    const Ref<IhwsEnumID> ids = MakeRef<ChwsEnumNeoIDArray>(neoIDs, 2, &database);
    EXPECT_THAT(Drain<_GUID>(ids), ElementsAre(IDOf(*object), GUID_NULL));

    Ref<IhwsEnumID> clone;
    EXPECT_OK(ids->Reset());
    EXPECT_OK(ids->Skip(1));
    ASSERT_OK(ids->Clone(clone.put()));
    // Skipping the last entry answers S_FALSE, where skipping the first answered S_OK. The clone
    // was made before this, and still has the last one to give.
    EXPECT_EQ(ids->Skip(1), S_FALSE);
    EXPECT_THAT(Drain<_GUID>(clone), ElementsAre(GUID_NULL));
}

}  // namespace
