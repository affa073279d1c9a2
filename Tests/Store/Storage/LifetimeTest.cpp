// What the objects, classes, blobs, queries and enumerators of a store do when the store goes before them, or while one
// of their calls is under way.
#include <algorithm>
#include <functional>
#include <future>
#include <iterator>
#include <vector>

#include "Support/CallTable.h"
#include "Support/RecordingObserver.h"
#include "Support/StoreFixture.h"

namespace {

using StoreLifetime = CreatedStoreFixture;

// Takes one of each thing that a store hands out, lets the store go, and then calls them all.
// Calls that need the store have to answer E_UNEXPECTED, and those that work on what is already in
// memory still succeed.
TEST_F(StoreLifetime, WhatAStoreHandedOutAnswersACodeOnceTheStoreHasGone) {
    const _GUID targetID = CommitSampler(1);
    const auto target = Find(targetID);
    const auto object = New();
    ASSERT_OK(object->SetI32(SamplerI32Tag, 2));
    ASSERT_OK(object->SetReference(SamplerReferenceTag, target.get()));
    // Kept for the table too, where the same array is offered to the object again after the store
    // has gone.
    IhwsObject* const targets[] = {target.get()};
    ASSERT_OK(object->SetReferenceArray(SamplerReferenceArrayTag, 1, targets));
    const _GUID id = IDOf(*object);
    Commit();

    Ref<IhwsClass> type;
    Ref<IhwsClass> ownClass;
    Ref<IhwsBlob> blob;
    Ref<IhwsQuery> query;
    Ref<IhwsQuery> classQuery;
    Ref<IhwsEnumID> ids;
    Ref<IhwsEnumID> classIDs;
    Ref<IhwsEnumObject> objects;
    Ref<IhwsEnumID> targetIDs;
    Ref<IhwsEnumAttributeID> attributes;
    Ref<IhwsEnumAttributeID> ownAttributes;
    Ref<IhwsMetaAttribute> description;
    Ref<IhwsEnumDictionaryDependency> dependencies;
    ASSERT_OK(m_Store->GetClass(SamplerID, type.put()));
    ASSERT_OK(object->GetClass(ownClass.put()));
    ASSERT_OK(object->GetBlob(SamplerBlobTag, blob.put()));
    ASSERT_OK(m_Store->CreateObjectQuery(SamplerID, true, hwsQueryAnd, query.put()));
    ASSERT_OK(m_Store->CreateClassQuery(SamplerID, true, hwsQueryAnd, classQuery.put()));
    ASSERT_OK(m_Store->EnumObjects(query.get(), ids.put()));
    ASSERT_OK(m_Store->EnumClasses(classQuery.get(), classIDs.put()));
    ASSERT_OK(As<IhwsFastStorage>()->EnumObjects(nullptr, objects.put()));
    ASSERT_OK(object->GetReferenceArrayAsEnum(nullptr, SamplerReferenceArrayTag, targetIDs.put()));
    ASSERT_OK(object->EnumAttributes(attributes.put()));
    const auto classEx = TryQuery<IhwsClassEx>(type.get());
    ASSERT_TRUE(classEx);
    ASSERT_OK(classEx->EnumMetaAttributes(ownAttributes.put()));
    ASSERT_OK(classEx->GetMetaAttribute(SamplerI32Tag, description.put()));
    ASSERT_OK(As<IhwsDictionaryDependencies>()->EnumDependencies(dependencies.put()));
    const auto object3 = TryQuery<IhwsObject3>(object.get());
    const auto fast = TryQuery<IhwsFastObject2>(object.get());
    ASSERT_TRUE(object3 && fast);

    // Its enumerators and blobs keep the store open; the rest does not, and its file opens again once they have gone.
    IhwsStorage* const store = m_Store.detach();
    // Detaching gives up m_Store's reference without releasing it, so that Release can be called
    // by hand and its count read. The four that remain are the two id enumerators of the store,
    // its object enumerator and the blob, which are the four reset below. The enumerator of
    // reference targets is not among them. The raw pointer must not be used after this.
    EXPECT_EQ(store->Release(), 4u);
    _GUID someIDs[2] = {};
    uint32_t count = 0;
    // The host has no reference to the store left, and yet the enumerator goes on delivering ids.
    EXPECT_OK(ids->Next(1, someIDs, &count));
    EXPECT_EQ(count, 1u);
    ids.reset();
    classIDs.reset();
    objects.reset();
    blob.reset();
    // A second store is now open on the same file. The old handles must not find their way to it:
    // they belong to the one that has gone.
    m_Store = OpenStore();

    Ref<IhwsObject> made;
    Ref<IhwsClass> madeClass;
    Ref<IhwsBlob> madeBlob;
    Ref<IhwsStorage> storage;
    Ref<IhwsEnumID> madeIDs;
    // Raw pointers, so nothing here would release an object that a call put in. The check after
    // the loop makes sure that they stay null.
    IhwsObject* some[2] = {};
    uint32_t someAttributes[2] = {};
    _hwsDictionaryDependency someDependencies[2] = {};
    int32_t value = 0;
    int32_t index = 0;
    char16_t* text = nullptr;
    const _GUID sampler[] = {SamplerID};
    // The rows run in this order and share their outputs, which the lambdas capture by reference.
    // Reading a number still gives S_OK, for the class-level value as well as the object's own,
    // while writing the same attribute gives E_UNEXPECTED. Terms can still be added to a query,
    // and the enumerators of targets and attributes still deliver.
    const std::vector<Call> calls = {
        {"SetI32", E_UNEXPECTED, [&] { return object->SetI32(SamplerI32Tag, 3); }},
        {"SetString", E_UNEXPECTED, [&] { return object->SetString(SamplerStringTag, u"gone"); }},
        {"SetReference", E_UNEXPECTED, [&] { return object->SetReference(SamplerReferenceTag, object.get()); }},
        {"SetReferenceArray", E_UNEXPECTED,
         [&] { return object->SetReferenceArray(SamplerReferenceArrayTag, 1, targets); }},
        {"AddToReferenceArray", E_UNEXPECTED,
         [&] { return object->AddToReferenceArray(SamplerReferenceArrayTag, object.get()); }},
        {"RemoveFromReferenceArray", E_UNEXPECTED,
         [&] { return object->RemoveFromReferenceArray(SamplerReferenceArrayTag, target.get()); }},
        {"Clone", E_UNEXPECTED, [&] { return object->Clone(true, made.put()); }},
        {"Clone3", E_UNEXPECTED, [&] { return object3->Clone3(true, true, made.put()); }},
        {"GetStorage", E_UNEXPECTED, [&] { return object->GetStorage(storage.put()); }},
        {"GetReference", E_UNEXPECTED, [&] { return object->GetReference(SamplerReferenceTag, made.put()); }},
        {"GetReferenceArray", E_UNEXPECTED,
         [&] { return object->GetReferenceArray(SamplerReferenceArrayTag, 2, some, &count); }},
        {"GetReferenceArray by class", E_UNEXPECTED,
         [&] { return fast->GetReferenceArray(SamplerReferenceArrayTag, 2, SamplerID, some, &count); }},
        {"GetReferenceArrayAsEnum", E_UNEXPECTED,
         [&] { return object->GetReferenceArrayAsEnum(nullptr, SamplerReferenceArrayTag, madeIDs.put()); }},
        {"GetClass", kAnyCode, [&] { return object->GetClass(madeClass.put()); }},
        {"IsType", kAnyCode, [&] { return object->IsType(1, sampler, &index); }},
        {"GetBlob", E_UNEXPECTED, [&] { return object->GetBlob(SamplerBlobTag, madeBlob.put()); }},
        {"GetI32", S_OK, [&] { return object->GetI32(SamplerI32Tag, &value); }},
        {"GetI32 of the class's", S_OK, [&] { return object->GetI32(SamplerRevisionTag, &value); }},
        {"Revert", kAnyCode, [&] { return object->Revert(); }},
        {"Commit", kAnyCode, [&] { return object->Commit(nullptr); }},

        {"class GetBaseClass", E_UNEXPECTED, [&] { return type->GetBaseClass(madeClass.put()); }},
        {"class IsType", kAnyCode, [&] { return type->IsType(1, sampler, &index); }},
        {"class SetGuid", E_UNEXPECTED, [&] { return type->SetGuid(HwBaseClassIDTag, SamplerID); }},
        {"class GetReference", kAnyCode, [&] { return type->GetReference(SamplerReferenceTag, made.put()); }},
        {"class GetReferenceArray", kAnyCode,
         [&] { return type->GetReferenceArray(SamplerReferenceArrayTag, 2, some, &count); }},
        {"class GetName", S_OK, [&] { return classEx->GetName(&text); }},
        {"class GetI32", S_OK, [&] { return type->GetI32(SamplerRevisionTag, &value); }},
        {"object's class GetBaseClass", E_UNEXPECTED, [&] { return ownClass->GetBaseClass(madeClass.put()); }},
        {"object's class GetStorage", E_UNEXPECTED, [&] { return ownClass->GetStorage(storage.put()); }},

        {"query AddI32Term", S_OK, [&] { return query->AddI32Term(SamplerI32Tag, 2); }},
        {"targets Next", S_OK, [&] { return targetIDs->Next(1, someIDs, &count); }},
        {"attributes Next", S_OK, [&] { return attributes->Next(2, someAttributes, &count); }},
        {"class's own attributes Next", S_OK, [&] { return ownAttributes->Next(2, someAttributes, &count); }},
        {"attribute GetName", S_OK, [&] { return description->GetName(&text); }},
        {"dependencies Next", kAnyCode, [&] { return dependencies->Next(2, someDependencies, &count); }},
    };
    for (const Call& row : calls) {
        ExpectAnswer(row);
        // Two rows receive a name that the caller has to free. Setting the pointer to null at the
        // same time keeps the following rows from freeing the same string again.
        hwsFree(std::exchange(text, nullptr));
    }
    EXPECT_THAT(some, testing::Each(testing::IsNull()));
    EXPECT_FALSE(storage);
    EXPECT_FALSE(madeBlob);

    // None of them wrote to the file.
    EXPECT_EQ(I32Of(*Find(id)), 2);
    // The rows tried to write 3 as the number and the object itself as the target. The file still
    // has the values committed at the start.
    EXPECT_EQ(TargetOf(*Find(id)), targetID);
}

// Every call finds the store open, or answers that it has gone, and its memory goes with whichever lets go last.
TEST_F(StoreLifetime, CallsThatRaceTheStoresLastReleaseFindItOpenOrGone) {
    constexpr int kRounds = 50;
    const _GUID id = CommitSampler(1);
    // The fixture's own store has to go first. Otherwise the release in each round would not be
    // the last one, and nothing would close.
    m_Store.reset();
    for (int round = 0; round < kRounds; ++round) {
        auto store = OpenStore();
        // The object and its class do not keep the store open, so the variable above holds the
        // only lasting reference to it.
        const auto object = FindObject(*store, id);
        Ref<IhwsClass> type;
        ASSERT_OK(object->GetClass(type.put()));
        std::promise<void> started;
        // The launch policy matters: a deferred call would run inside get, after the release, and
        // there would be no race.
        auto calling = std::async(std::launch::async, [&] {
            // Tells the main thread that the calls are about to begin, so that it does not release
            // the store before this thread runs at all.
            started.set_value();
            for (;;) {
                Ref<IhwsStorage> storage;
                Ref<IhwsClass> base;
                int32_t value = 0;
                // The initialisers run from left to right. When GetStorage succeeds, its reference
                // holds the store open for the other three calls. When it fails, they have to cope
                // with a store that has gone.
                const HRESULT results[] = {object->GetStorage(storage.put()), object->SetI32(SamplerI32Tag, round),
                                           object->GetI32(SamplerI32Tag, &value), type->GetBaseClass(base.put())};
                storage.reset();  // may close the store
                const auto gone = [](HRESULT result) { return result == E_UNEXPECTED; };
                const auto broken = [](HRESULT result) { return Failed(result) && result != E_UNEXPECTED; };
                // This comes before the test for a store that has gone, so a pass that gives both
                // E_UNEXPECTED and another failure counts as broken. A pass without failures goes
                // round again, and the loop ends once the main thread's release has taken effect.
                if (std::any_of(std::begin(results), std::end(results), broken)) return false;
                if (std::any_of(std::begin(results), std::end(results), gone)) return true;
            }
        });
        started.get_future().wait();
        // If the other thread holds a reference from GetStorage at this moment, the store closes
        // over there, when that one is reset. Otherwise it closes here. Both orders have to work.
        store.reset();
        // Waiting for the result also keeps the object and the class alive until the other thread
        // has stopped calling them, and only then does the next round open the file.
        EXPECT_TRUE(calling.get());
    }

    // What the calls wrote went with each store.
    m_Store = OpenStore();
    // The calls wrote the round numbers, 0 to 49, without a commit. The sampler keeps the 1 it was
    // committed with.
    EXPECT_EQ(I32Of(*Find(id)), 1);
}

// A host that lets go of its store may open it again at once. The lists on their way are announced first, and their
// observers read the store as it was: what the server still holds of it then keeps its memory, never its file.
TEST_F(StoreLifetime, IsClosedWhenItsHostsLastReleaseReturnsOnceItsObserversHaveHeardWhatWasQueued) {
    constexpr int kRounds = 1000;
    m_Store.reset();
    std::vector<int32_t> heard;  // only for the observers, which run one after the other
    for (int round = 0; round < kRounds; ++round) {
        Ref<IhwsStorage> store;
        // Opening is the check on the round before: it succeeds only if that round's last release
        // had let go of the file by the time it returned.
        ASSERT_OK(hwsinOpenStorage(kDefaultStoreURL, 0, store.put())) << "round " << round;
        const auto observer = MakeRef<RecordingObserver>([&](const auto& event, IhwsStorage*, IhwsObject* object) {
            if (event.kind != RecordingObserver::kAdded) return;
            int32_t value = -1;
            // The rounds count from 0, so the initial -1 cannot pass for a value that was read.
            // The object is read during the notification, which may come while the store is
            // already closing.
            EXPECT_OK(object->GetI32(SamplerI32Tag, &value));
            heard.push_back(value);
        });
        ASSERT_OK(store->AddObserver(hwsObserveAll, GUID_NULL, observer.get()));
        ::CommitSampler(*store, round);
        // This is the host's last reference. The commit just before has queued a list, and the
        // release may not return until the observer has heard of it.
        store.reset();
        // One sampler is added per round, so round 0 leaves one value, round 1 two, and so on. The
        // vector is read here without a lock, which relies on the delivery being finished. A wrong
        // size ends the test before back could be called on an empty vector.
        ASSERT_EQ(heard.size(), static_cast<size_t>(round + 1));
        EXPECT_EQ(heard.back(), round);
    }
}

}  // namespace
