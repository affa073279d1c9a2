// Kit ids last as long as the store: a store that has made and removed far more objects than it has ids for renumbers
// them, and every reference, array, class-level value, lookup and order follows.
#include <cstdlib>

#include "Kit/Environment.h"
#include "Kit/Types.h"
#include "ObjectFixture.h"

namespace {

// HWS_SOAK makes the run long: the ids are then renumbered as often, each time with far more given out.
int32_t IDLimit() {
    return std::getenv("HWS_SOAK") ? 1 << 20 : 2000;
}

// A read that may fail, with its answer.
struct Reading {
    HRESULT result = S_OK;
    ChwsValue value;

    bool operator==(const Reading& other) const { return result == other.result && value == other.value; }
};

void PrintTo(const Reading& reading, std::ostream* out) {
    *out << std::hex << reading.result << ' ' << testing::PrintToString(reading.value);
}

Reading ReadingOf(const Ref<IhwsObject>& object, uint32_t attribute) {
    Reading reading;
    reading.result = reading.value.GetFromObject(object.get(), attribute);
    return reading;
}

int32_t NeoIDOf(const Ref<IhwsObject>& object) {
    const auto withID = TryQuery<IhwsObjectWithNeoID>(object.get());
    int32_t id = 0;
    EXPECT_OK(withID->GetNeoID(&id));
    return id;
}

class KitIDs : public ObjectFixture {
protected:
    KitIDs() { CNeoEnvironment::FEnvironment.idLimit = IDLimit(); }
    ~KitIDs() override { CNeoEnvironment::FEnvironment.idLimit = INT32_MAX; }

    // The owner refers to a, and lists a, b and c; the other one refers to d and lists a and d, and d has gone for
    // good. The class-level values of the preset class refer to objects that its dictionary made.
    void SetUp() override {
        m_Store.reset();
        Reopen();         // With the lower limit.
        MakeAndRemove();  // So that every id below changes.
        owner = New(SamplerID);
        other = New(SamplerID);
        a = New(SamplerID);
        b = New(ChassisID);
        c = New(ModuleID);
        const Ref<IhwsObject> d = New(ChannelID);
        ASSERT_OK(owner->SetReference(SamplerReferenceTag, a.get()));
        ASSERT_OK(SetTargets(owner, {a, b, c}));
        ASSERT_OK(other->SetReference(SamplerReferenceTag, d.get()));
        ASSERT_OK(SetTargets(other, {a, d}));
        ASSERT_OK(a->SetI32(SamplerI32Tag, 7));
        New(PresetID);
        Commit();
        gone = New(ChannelID);
        Commit();
        ASSERT_OK(m_Store->RemoveObject(IDOf(*d), nullptr));
        ASSERT_OK(m_Store->RemoveObject(IDOf(*gone), nullptr));
        Commit();
        Finalize();
    }

    void Finalize() { ASSERT_OK(As<IhwsAtomicCommit>()->FinalizeChanges()); }

    // What a caller can tell of the store, through the objects that it holds and through new lookups.
    struct Picture {
        std::vector<_GUID> order;
        Values owner;
        Values a;
        Values preset;
        Reading otherReference;
        Reading otherArray;
    };

    static void ExpectSame(const Picture& seen, const Picture& expected) {
        EXPECT_EQ(seen.order, expected.order);
        EXPECT_EQ(seen.owner, expected.owner);
        EXPECT_EQ(seen.a, expected.a);
        EXPECT_EQ(seen.preset, expected.preset);
        EXPECT_EQ(seen.otherReference, expected.otherReference);
        EXPECT_EQ(seen.otherArray, expected.otherArray);
    }

    Picture Take(const Ref<IhwsObject>& heldOwner, const Ref<IhwsObject>& heldOther) {
        return {ExpectSkipToPassOverWhatNextHandsOut(*m_Store),
                ValuesOf(heldOwner),
                ValuesOf(Follow(heldOwner)),
                ValuesOf(Class(PresetID)),
                ReadingOf(heldOther, SamplerReferenceTag),
                ReadingOf(heldOther, SamplerReferenceArrayTag)};
    }

    // Each object that is found again by its new kit id is the same one.
    void ExpectLookupsByNeoID() {
        const auto internal = As<IhwsInternalStorage>();
        for (const Ref<IhwsObject>& object : {owner, other, a, b, c}) {
            Ref<IhwsObject> found;
            ASSERT_OK(internal->GetObject(NeoIDOf(object), found.put()));
            EXPECT_EQ(IDOf(*found), IDOf(*object));
        }
    }

    // Makes a batch of objects and removes them again. Answers the kit id of the first, or 0 after a failure.
    int32_t MakeAndRemove() {
        constexpr uint32_t kBatch = 40;
        IhwsObject* made[kBatch] = {};
        EXPECT_OK(m_Store->CreateInstances(SamplerID, kBatch, made));
        if (!made[kBatch - 1]) return 0;
        const int32_t first = NeoIDOf(Ref<IhwsObject>(made[0]));
        std::vector<_GUID> ids;
        for (IhwsObject* object : made) ids.push_back(IDOf(*Ref<IhwsObject>::Adopt(object)));
        Commit();
        EXPECT_OK(m_Store->RemoveObjects(kBatch, ids.data()));
        Commit();
        Finalize();
        return first;
    }

    // Until the ids have been renumbered `times` times, with only a few live objects, and compares after each.
    void Churn(int times) {
        const Picture before = Take(owner, other);
        int renumberings = 0;
        for (int32_t lastID = 0; renumberings < times && !HasFailure();) {
            const int32_t id = MakeAndRemove();
            const bool isRenumbered = id < lastID;
            lastID = id;
            if (!isRenumbered) continue;
            ++renumberings;
            ExpectSame(Take(owner, other), before);
            ExpectSame(Take(Find(IDOf(*owner)), Find(IDOf(*other))), before);
            ExpectLookupsByNeoID();
        }
    }

    Ref<IhwsObject> owner, other, a, b, c, gone;
};

TEST_F(KitIDs, LastAsLongAsTheStoreWithEveryReferenceFollowing) {
    const Picture before = Take(owner, other);
    // Enumerators that stand at each place the whole time, and go on from there.
    std::vector<Ref<IhwsEnumID>> held(before.order.size());
    for (size_t place = 0; place < held.size(); ++place) {
        ASSERT_OK(m_Store->EnumObjects(nullptr, held[place].put()));
        ASSERT_OK(held[place]->Skip(static_cast<uint32_t>(place)));
    }
    Churn(10);

    for (size_t place = 0; place < held.size(); ++place) {
        std::vector<_GUID> rest;
        uint32_t fetched = 0;
        for (_GUID id{}; held[place]->Next(1, &id, &fetched) == S_OK;) rest.push_back(id);
        EXPECT_EQ(rest, std::vector<_GUID>(before.order.begin() + place, before.order.end())) << place;
    }
    held.clear();  // They would keep the store open.

    // Writes and new objects after a renumbering go back with a revert, as any do.
    MakeAndRemove();
    ASSERT_OK(owner->SetReference(SamplerReferenceTag, b.get()));
    ASSERT_OK(SetTargets(owner, {c}));
    New(ChannelID);
    ASSERT_OK(m_Store->Revert());
    ExpectSame(Take(owner, other), before);

    // An object that left the store before, and is still held, leads nowhere.
    EXPECT_EQ(owner->SetReference(SamplerReferenceTag, gone.get()), HWS_E_OBJECT_NOT_FOUND);
    ASSERT_OK(owner->AddToReferenceArray(SamplerReferenceArrayTag, gone.get()));
    EXPECT_EQ(TargetsOf(*owner), IDsOf({a, b, c}));
    ASSERT_OK(m_Store->Revert());

    std::vector<_GUID> ids;
    for (Ref<IhwsObject>* object : {&owner, &other, &a, &b, &c}) {
        ids.push_back(IDOf(**object));
        object->reset();
    }
    gone.reset();
    Reopen();
    auto id = ids.begin();
    for (Ref<IhwsObject>* object : {&owner, &other, &a, &b, &c}) *object = Find(*id++);
    ExpectSame(Take(owner, other), before);
    ExpectLookupsByNeoID();
    Churn(2);
}

}  // namespace
