/*
 * Steps enumerators of objects, IDs and dictionary dependencies through Next, Skip, Reset and
 * Clone. Two ID sources with the same contents go through one shared test, and a table then holds
 * the points where they differ. The enumerators keep a position, so the order of calls within a
 * test matters.
 */
#include <gmock/gmock.h>

#include <vector>

#include "Changes/ValueSamples.h"
#include "Support/StubObject.h"
#include "Values/Sequences.h"

namespace {

using testing::ElementsAre;
using zo::bsl::Vector;

// Preset for counts that a call may leave alone; the sequences here are far shorter, so 99 can't
// be a real count.
constexpr uint32_t kUnwritten = 99;

// Each enumerates the ids 1 to 3.
Ref<IhwsEnumID> ObjectSequence() {
    std::vector<Ref<IhwsObject>> objects;
    for (const uint32_t number : {1, 2, 3}) objects.emplace_back(MakeRef<StubObject>(SampleID(number)));
    return MakeRef<ChwsEnumObjectSequence<decltype(objects)>>(objects);
}

Ref<IhwsEnumID> IDSequence() {
    Vector<_GUID> ids;
    for (const uint32_t number : {1, 2, 3}) ids.push_back(SampleID(number));
    return MakeRef<ChwsEnumIDSequence<Vector<_GUID>>>(ids);
}

// Moves the enumerator to its end, one ID at a time, and stops at the first result other than
// S_OK.
std::vector<uint32_t> RestOf(IhwsEnumID* ids) {
    std::vector<uint32_t> numbers;
    for (_GUID id{}; ids->Next(1, &id, nullptr) == S_OK;) numbers.push_back(id.Data1);
    return numbers;
}

TEST(Sequences, IDsAreFetchedCountedAndSkipped) {
    for (const Ref<IhwsEnumID>& ids : {ObjectSequence(), IDSequence()}) {
        _GUID places[3] = {};
        uint32_t fetched = kUnwritten;
        EXPECT_EQ(ids->Next(0, places, nullptr), E_INVALIDARG);
        EXPECT_EQ(ids->Next(1, nullptr, &fetched), E_INVALIDARG);
        EXPECT_EQ(ids->Skip(1), S_OK);
        // Asking for zero items without a place for them reports how many are left and moves
        // nothing: 3 less the 1 skipped is 2.
        EXPECT_EQ(ids->Next(0, nullptr, &fetched), S_OK);
        EXPECT_EQ(fetched, 2U);
        // Position 1 plus UINT32_MAX would wrap to 0 in 32 bits, so the request has to be cut to
        // the two items left. The third place stays null.
        EXPECT_EQ(ids->Next(UINT32_MAX, places, &fetched), S_FALSE);
        EXPECT_EQ(fetched, 2U);
        EXPECT_THAT(places, ElementsAre(SampleID(2), SampleID(3), GUID_NULL));

        // Skipping 2 from position 1 lands exactly on the end, 3, and that already answers
        // S_FALSE.
        for (const uint32_t count : {2U, UINT32_MAX}) {
            EXPECT_EQ(ids->Reset(), S_OK);
            EXPECT_EQ(ids->Skip(1), S_OK);
            EXPECT_EQ(ids->Skip(count), S_FALSE);
            EXPECT_THAT(RestOf(ids.get()), ElementsAre());
        }
        EXPECT_EQ(ids->Clone(nullptr), E_POINTER);
    }
}

TEST(Sequences, TheTwoKindsDifferInTheirClonesAndAtTheEnd) {
    const struct {
        Ref<IhwsEnumID> ids;
        std::vector<uint32_t> inClone;
        // A clone of the object sequence goes on from the current position, while one of the ID
        // sequence starts over. At the end, the first writes a count of 0 and the second leaves
        // the count unwritten.
        uint32_t fetchedAtEnd;
    } cases[] = {{ObjectSequence(), {3}, 0}, {IDSequence(), {1, 2, 3}, kUnwritten}};

    for (const auto& [ids, inClone, fetchedAtEnd] : cases) {
        ids->Skip(2);
        Ref<IhwsEnumID> clone;
        ASSERT_EQ(ids->Clone(clone.put()), S_OK);
        EXPECT_EQ(RestOf(clone.get()), inClone);
        EXPECT_THAT(RestOf(ids.get()), ElementsAre(3));

        _GUID id{};
        uint32_t fetched = kUnwritten;
        EXPECT_EQ(ids->Next(1, &id, &fetched), S_FALSE);
        EXPECT_EQ(fetched, fetchedAtEnd);
    }
}

TEST(Sequences, ObjectsAndTheirIDsShareOnePositionAndEveryReferenceIsGivenBack) {
    const Ref<IhwsObject> object = MakeRef<StubObject>(SampleID(1));
    Vector<IhwsObject*> list(5);
    // The vector holds plain pointers and adds no references. Read from index 1, it gives object,
    // null, object, null.
    list[1] = list[3] = object.get();

    Ref<IhwsEnumObject> objects = MakeRef<ChwsEnumObjectSequence<Vector<IhwsObject*>>>(list, 1);
    uint32_t fetched = kUnwritten;
    EXPECT_EQ(objects->Next(1, nullptr, &fetched), E_INVALIDARG);
    EXPECT_EQ(fetched, 0U);

    // The second place is preset, so the null item must really be written over it.
    IhwsObject* places[2] = {nullptr, object.get()};
    EXPECT_EQ(objects->Next(2, places, &fetched), S_OK);
    EXPECT_THAT(places, ElementsAre(object.get(), nullptr));
    // The ID interface goes on where the object interface stopped. The object gives 1 and the null
    // entry gives 0.
    EXPECT_THAT(RestOf(TryQuery<IhwsEnumID>(objects.get()).get()), ElementsAre(1, 0));

    objects.reset();
    // With the enumerator gone, the references left are this one and the one in object, so the
    // release leaves 1.
    EXPECT_EQ(places[0]->Release(), 1U);
}

TEST(Sequences, DependenciesAreCountedWholeAndNeverCloned) {
    ChwsNeoEnumDependency::Records records;
    for (const uint32_t number : {1, 2, 3}) records.push_back({SampleID(number), number, number});
    const auto dependencies = MakeRef<ChwsNeoEnumDependency>();
    ASSERT_EQ(dependencies->Init(records), S_OK);
    // Init has to copy the records, as they are read after this.
    records.clear();

    _hwsDictionaryDependency places[3] = {};
    uint32_t fetched = kUnwritten;
    EXPECT_EQ(dependencies->Next(1, nullptr, &fetched), E_POINTER);
    EXPECT_EQ(dependencies->Next(0, places, nullptr), E_INVALIDARG);
    // Reaching the end exactly is S_OK here, unlike in the ID sequences.
    EXPECT_EQ(dependencies->Skip(3), S_OK);
    EXPECT_EQ(dependencies->Skip(1), S_FALSE);
    EXPECT_EQ(dependencies->Next(1, places, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0U);
    // This count is the whole number of records, 3, even though the position is at the end.
    EXPECT_EQ(dependencies->Next(0, nullptr, &fetched), S_OK);
    EXPECT_EQ(fetched, 3U);

    dependencies->Reset();
    EXPECT_EQ(dependencies->Next(3, places, nullptr), S_OK);
    EXPECT_EQ(places[2].dictionaryID, SampleID(3));

    // Preset to a non-null pointer, to show that the failing Clone clears it.
    IhwsEnumDictionaryDependency* clone = dependencies.get();
    EXPECT_EQ(dependencies->Clone(&clone), E_FAIL);
    EXPECT_EQ(clone, nullptr);
}

}  // namespace
