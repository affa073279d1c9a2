/*
 * Drives the objects, classes, blobs and enumerators that a client hands out, and checks what they
 * accept, refuse and give back. Each test makes its clients inside RunBoot and edits through them;
 * edits stay with the client until Commit, which several tests rely on by looking before or after
 * it. Objects that come out of a call go to ExpectOwnedBy, which checks their kind and their
 * client and releases them, while Rest drains the enumerators of IDs. Tests that need the presets
 * dictionary install it before the boot.
 */
#include <array>
#include <cstdint>
#include <vector>

#include "Modules/Presets.h"
#include "Support/Install.h"
#include "Support/Server.h"
#include "Support/SharedValue.h"
#include "hws/ClassIDs.h"

namespace {

using testing::AllOf;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::IsNull;
using testing::Not;

using ClientObject = ServerFixture;

constexpr uint8_t kBytes[] = {1, 2, 3};

// Tells whether the object gives a pointer for the ID. The returned code is ignored: the pointer
// starts null and a refusal is expected to leave it so. Adopt takes the reference that
// QueryInterface added and drops it at the end of the statement, so the object's count is the same
// afterwards.
bool Answers(IhwsObject* object, const _GUID& id) {
    void* answer = nullptr;
    object->QueryInterface(id, &answer);
    return bool(Ref<IhwsObject>::Adopt(static_cast<IhwsObject*>(answer)));
}

// Collects what is left from the enumerator's present position, one element at a time, and leaves
// it at the end, so a second pass needs a Reset. Any code but S_OK ends the list. Element has to
// be named by the caller, as it cannot be deduced, and should be a plain value, because nothing
// here releases it.
template <typename Element, typename Enumerator>
std::vector<Element> Rest(Enumerator& enumerator) {
    std::vector<Element> rest;
    Element element{};
    for (uint32_t fetched = 0; enumerator.Next(1, &element, &fetched) == S_OK;) rest.push_back(element);
    return rest;
}

// Takes over the reference.
void ExpectOwnedBy(IhwsStorage* client, IhwsObject* given) {
    const auto object = Ref<IhwsObject>::Adopt(given);
    // Leaves only this helper when the pointer is null; the calling test goes on.
    ASSERT_TRUE(object);
    // The class ID tells which kind of object is behind the pointer: one from a client answers to
    // the first and to neither of the other two.
    EXPECT_TRUE(Answers(given, CLSID_hwsIpcObject));
    EXPECT_FALSE(Answers(given, CLSID_hwsCfgObject) || Answers(given, CLSID_hwsNeoObject));

    Ref<IhwsStorage> storage;
    EXPECT_OK(object->GetStorage(storage.put()));
    // Compares pointers, so another client on the same store would not pass.
    EXPECT_EQ(storage.get(), client);
}

TEST_F(ClientObject, EveryKindOfValueReachesTheStoreAndComesBack) {
    RunBoot([] {
        const auto client = NewClient();
        const auto written = NewObject(*client);
        // Sets a value and an array of one through member pointers, then reads the single value
        // into read[0] and the array's element into read[1], so that one Each checks both. The
        // type of the value decides the type of the buffers, which is why the unsigned case passes
        // 5u.
        const auto expectRoundTrip = [&](auto set, auto get, uint32_t tag, auto setArray, auto getArray,
                                         uint32_t arrayTag, auto value) {
            decltype(value) read[2] = {};
            uint32_t count = 0;
            EXPECT_OK((*written.*set)(tag, value));
            EXPECT_OK((*written.*setArray)(arrayTag, 1, &value));
            EXPECT_OK((*written.*get)(tag, &read[0]));
            EXPECT_OK((*written.*getArray)(arrayTag, 1, &read[1], &count));
            EXPECT_THAT(read, Each(value));
        };
        using O = IhwsObject;
        // The numbers used are not zero, because the buffers start zeroed and a getter that wrote
        // nothing would otherwise pass.
        expectRoundTrip(&O::SetI32, &O::GetI32, SamplerI32Tag, &O::SetI32Array, &O::GetI32Array, SamplerI32ArrayTag,
                        -5);
        expectRoundTrip(&O::SetU32, &O::GetU32, SamplerU32Tag, &O::SetU32Array, &O::GetU32Array, SamplerU32ArrayTag,
                        5u);
        expectRoundTrip(&O::SetF64, &O::GetF64, SamplerF64Tag, &O::SetF64Array, &O::GetF64Array, SamplerF64ArrayTag,
                        0.5);
        expectRoundTrip(&O::SetGuid, &O::GetGuid, SamplerGuidTag, &O::SetGuidArray, &O::GetGuidArray,
                        SamplerGuidArrayTag, ChassisID);

        // Strings cannot go through the helper: they come back as memory the caller owns, so the
        // text has to be compared and not the pointer.
        const char16_t* const text = u"text";
        Owned<char16_t> element;
        uint32_t count = 0;
        EXPECT_OK(written->SetString(SamplerStringTag, text));
        EXPECT_OK(written->SetStringArray(SamplerStringArrayTag, 1, &text));
        EXPECT_EQ(StringOf(*written), text);
        ASSERT_OK(written->GetStringArray(SamplerStringArrayTag, 1, element.put(), &count));
        EXPECT_EQ(std::u16string(element.get()), text);

        Ref<IhwsBlob> blob;
        uint8_t bytes[sizeof kBytes] = {};
        ASSERT_OK(written->GetBlob(SamplerBlobTag, blob.put()));
        // The blob writes straight to its object's attribute; there is no call to set it on the
        // object afterwards.
        EXPECT_OK(blob->SetBytes(sizeof kBytes, kBytes));
        EXPECT_OK(blob->GetBytes(sizeof bytes, bytes, &count));
        EXPECT_THAT(bytes, testing::ElementsAreArray(kBytes));
    });
}

TEST_F(ClientObject, WhateverLeadsToAnObjectGivesOneOfTheSameClient) {
    RunBoot([] {
        const auto client = NewClient();
        const auto fast = TryQuery<IhwsFastStorage>(client.get());
        const auto holder = NewObject(*client);
        const auto target = NewObject(*client);
        const auto fastHolder = TryQuery<IhwsFastObject>(holder.get());
        const _GUID id = IDOf(*holder);
        ASSERT_OK(holder->SetReference(SamplerReferenceTag, target.get()));
        // One target, held both singly and in the array, so each way below yields exactly one
        // object.
        ASSERT_OK(holder->AddToReferenceArray(SamplerReferenceArrayTag, target.get()));
        Ref<IhwsEnumObject> all;
        Ref<IhwsEnumObject> clone;
        ASSERT_OK(fast->EnumObjects(nullptr, all.put()));
        // Cloned before the first Next, so that the clone and the original each still have an
        // object to give.
        ASSERT_OK(all->Clone(clone.put()));

        // A capacity far beyond the data must cost nothing.
        uint32_t count = 0;
        using Out = IhwsObject**;
        // Each entry puts one object into the slot it is given. The slot is a single pointer even
        // where the capacity says UINT32_MAX, which works because the array has one target and no
        // more than that is written.
        const std::function<HRESULT(Out)> ways[] = {
            [&](Out out) { return client->CreateInstances(SamplerID, 1, out); },
            [&](Out out) { return client->GetObjects(1, &id, out); },
            [&](Out out) { return client->GetObjectReferenceValue(id, SamplerReferenceTag, out); },
            [&](Out out) { return fast->GetObjects(1, &id, &SamplerID, out); },
            [&](Out out) { return holder->GetReference(SamplerReferenceTag, out); },
            [&](Out out) { return holder->GetReferenceArray(SamplerReferenceArrayTag, UINT32_MAX, out, nullptr); },
            [&](Out out) { return fastHolder->GetReference(SamplerReferenceTag, GUID_NULL, out); },
            [&](Out out) {
                return fastHolder->GetReferenceArray(SamplerReferenceArrayTag, UINT32_MAX, SamplerID, out, &count);
            },
            [&](Out out) { return holder->Clone(true, out); },
            [&](Out out) { return TryQuery<IhwsObject2>(holder.get())->Clone2(true, out); },
            [&](Out out) { return TryQuery<IhwsObject3>(holder.get())->Clone3(false, false, out); },
            [&](Out out) { return all->Next(1, out, &count); },
            [&](Out out) { return clone->Next(1, out, nullptr); },
        };
        for (const auto& way : ways) {
            // Adds the index of the way to a failure, since the lambdas have no names.
            SCOPED_TRACE(&way - ways);
            IhwsObject* object = nullptr;
            EXPECT_OK(way(&object));
            // Also releases the object, which each way hands out with a reference of its own.
            ExpectOwnedBy(client.get(), object);
        }
    });
}

TEST_F(ClientObject, TakesTargetsOfAnyClientAndNoOthers) {
    RunBoot([] {
        const auto client = NewClient();
        const auto other = NewClient();
        // Committed, so that the other client and the shared configuration can find the sampler
        // too.
        const _GUID id = CommitSampler(*client);
        const auto holder = NewObject(*client);
        const auto ofOther = FindObject(*other, id);
        // The same stored object as ofOther, but reached without a client. That alone is what
        // makes it unfit as a target.
        const auto bare = FindObject(*SharedConfiguration(), id);

        IhwsObject* targets[] = {ofOther.get(), bare.get()};
        EXPECT_OK(holder->SetReference(SamplerReferenceTag, ofOther.get()));
        // The count of 1 keeps the bare object in the second place out of this call.
        EXPECT_OK(holder->SetReferenceArray(SamplerReferenceArrayTag, 1, targets));
        EXPECT_EQ(holder->SetReference(SamplerReferenceTag, bare.get()), E_INVALIDARG);
        EXPECT_EQ(holder->RemoveFromReferenceArray(SamplerReferenceArrayTag, bare.get()), E_INVALIDARG);
        // A null passed by itself is a pointer error, while a null inside an array, as below,
        // makes the array an invalid argument.
        EXPECT_EQ(holder->AddToReferenceArray(SamplerReferenceArrayTag, nullptr), E_POINTER);
        // Only two entries exist, so the call has to give up by the second one, the bare object,
        // whatever the count claims.
        EXPECT_EQ(holder->SetReferenceArray(SamplerReferenceArrayTag, UINT32_MAX, targets), E_INVALIDARG);
        targets[1] = nullptr;
        EXPECT_EQ(holder->SetReferenceArray(SamplerReferenceArrayTag, 2, targets), E_INVALIDARG);
        // The refused calls changed nothing. The last of them had a good target in first place,
        // and still the array holds just the one set earlier.
        EXPECT_EQ(TargetOf(*holder), id);
        EXPECT_THAT(TargetsOf(*holder), ElementsAre(id));

        // Starts out as a pointer that is not null, to show which calls write to it: a failed one
        // leaves it alone, while an empty reference answers S_FALSE and sets it to null. It is
        // borrowed from holder and must not be released.
        IhwsObject* target = holder.get();
        EXPECT_TRUE(Failed(holder->GetReference(SamplerI32Tag, &target)));
        EXPECT_EQ(target, holder.get());
        // Null is allowed here, unlike in the array calls, and empties the reference.
        EXPECT_OK(holder->SetReference(SamplerReferenceTag, nullptr));
        EXPECT_EQ(client->GetObjectReferenceValue(IDOf(*holder), SamplerReferenceTag, &target), S_FALSE);
        EXPECT_EQ(target, nullptr);
    });
}

TEST_F(ClientObject, IsRemovedByPointerOrByClassAndID) {
    RunBoot([] {
        const auto client = NewClient();
        const auto fast = TryQuery<IhwsFastStorage>(client.get());
        // Four objects for three ways of removal: two as an array of pointers, one by pointer, one
        // by class and ID.
        const Ref<IhwsObject> objects[] = {NewObject(*client), NewObject(*client), NewObject(*client),
                                           NewObject(*client)};
        ASSERT_OK(client->Commit(0, nullptr));

        IhwsObject* const pair[] = {objects[0].get(), objects[1].get()};
        EXPECT_OK(fast->RemoveObjects(2, pair));
        EXPECT_OK(fast->RemoveObject(objects[2].get()));
        EXPECT_OK(fast->RemoveObjectByClass(SamplerID, IDOf(*objects[3])));
        ASSERT_OK(client->Commit(0, nullptr));
        // 2 + 1 + 1 removals account for all four, so a way that did nothing would leave an object
        // in the list.
        EXPECT_THAT(AllObjects(*client), IsEmpty());
    });
}

TEST_F(ClientObject, FetchingSeveralGivesAllOrNone) {
    RunBoot([] {
        const auto client = NewClient();
        const auto fast = TryQuery<IhwsFastStorage>(client.get());
        // The first ID belongs to a stored sampler. The second is that of a class, so no object is
        // found for it and the whole fetch has to fail.
        const _GUID ids[] = {CommitSampler(*client), ChassisID};
        const _GUID classes[] = {SamplerID, SamplerID};

        IhwsObject* objects[2] = {};
        EXPECT_EQ(client->GetObjects(2, ids, objects), HWS_E_OBJECT_NOT_FOUND);
        EXPECT_EQ(fast->GetObjects(2, ids, classes, objects), HWS_E_OBJECT_NOT_FOUND);
        // Asking for nothing is no error, and the null arrays are then accepted.
        EXPECT_EQ(client->GetObjects(0, nullptr, nullptr), S_FALSE);
        EXPECT_EQ(fast->GetObjects(0, nullptr, nullptr, nullptr), S_FALSE);
        // An object's ID is no class, and that has to be found out before the huge count matters:
        // there is room for two pointers only.
        EXPECT_EQ(client->CreateInstances(ids[0], UINT32_MAX, objects), HWS_E_CLASS_NOT_FOUND);
        // The slot of the sampler that does exist is null as well, so a caller has nothing to
        // release after a failure.
        EXPECT_THAT(objects, Each(IsNull()));
    });
}

TEST_F(ClientObject, EnumeratorsMoveBothWaysAndRefuseACountOfZero) {
    RunBoot([] {
        const auto client = NewClient();
        CommitSampler(*client);
        CommitSampler(*client);
        Ref<IhwsEnumID> ids;
        Ref<IhwsEnumObject> objects;
        // Classes cannot be listed without a query, whereas the next call lists objects with none.
        EXPECT_EQ(client->EnumClasses(nullptr, ids.put()), E_POINTER);
        ASSERT_OK(client->EnumObjects(nullptr, ids.put()));
        ASSERT_OK(TryQuery<IhwsFastStorage>(client.get())->EnumObjects(nullptr, objects.put()));

        Ref<IhwsEnumID> clone;
        Ref<IhwsObject> object;
        _GUID id{};
        uint32_t fetched = 0;
        ASSERT_OK(ids->Clone(clone.put()));
        // A count of zero is refused even though the pointers are good.
        EXPECT_EQ(clone->Next(0, &id, &fetched), E_INVALIDARG);
        EXPECT_EQ(objects->Next(0, object.put(), &fetched), E_INVALIDARG);

        ASSERT_OK(objects->Next(1, object.put(), &fetched));
        const _GUID first = IDOf(*object);
        // Steps the same enumerator back by way of its other interface, so the next object has to
        // be the first one again.
        EXPECT_OK(TryQuery<IhwsEnumObjectBiDirectional>(objects.get())->SkipReverse(1));
        ASSERT_OK(objects->Next(1, object.put(), &fetched));
        EXPECT_EQ(IDOf(*object), first);

        IhwsObject* rest[2] = {};
        // Of the two samplers one has been handed out: the position went 0, 1, 0, 1. Asking for
        // two therefore gives one, with S_FALSE and a count of 1, and the second slot is not
        // filled.
        EXPECT_EQ(objects->Next(2, rest, &fetched), S_FALSE);
        EXPECT_EQ(fetched, 1u);
        ExpectOwnedBy(client.get(), rest[0]);
    });
}

TEST_F(ClientObject, EnumeratorsSkipWhatTheyWouldHandOut) {
    RunBoot([] {
        const auto client = NewClient();
        const _GUID removed = CommitSampler(*client);
        // An object of another class between the two samplers, so that the list is not all of one
        // kind.
        NewObject(*client, ModuleID);
        CommitSampler(*client);
        // Not committed, so the store still has the sampler while this client must no longer see
        // it.
        ASSERT_OK(client->RemoveObject(removed, nullptr));
        // Skip has to count just the objects that Next would give. Were the removed one counted, a
        // Skip would stop short of where the same number of Next calls ends.
        EXPECT_THAT(ExpectSkipToPassOverWhatNextHandsOut(*client), Not(Contains(removed)));
    });
}

TEST_F(ClientObject, EveryEnumeratorRefusesANullArray) {
    RunBoot([] {
        const auto client = NewClient();
        const auto holder = NewObject(*client);
        IhwsObject* const targets[] = {holder.get()};
        // Here and with the sampler below, the enumerators get something to hand out, so that the
        // refusal cannot come from an empty list.
        ASSERT_OK(holder->SetReferenceArray(SamplerReferenceArrayTag, 1, targets));
        CommitSampler(*client);

        Ref<IhwsQuery> query;
        ASSERT_OK(client->CreateClassQuery(DeviceID, /*deep=*/true, hwsQueryAnd, query.put()));
        Ref<IhwsEnumID> classes;
        Ref<IhwsEnumID> objects;
        Ref<IhwsEnumID> targetIDs;
        Ref<IhwsEnumID> targetsByClass;
        Ref<IhwsEnumObject> wrapped;
        ASSERT_OK(client->EnumClasses(query.get(), classes.put()));
        ASSERT_OK(client->EnumObjects(nullptr, objects.put()));
        ASSERT_OK(holder->GetReferenceArrayAsEnum(nullptr, SamplerReferenceArrayTag, targetIDs.put()));
        ASSERT_OK(TryQuery<IhwsFastObject2>(holder.get())
                      ->GetReferenceArrayAsEnum(nullptr, SamplerReferenceArrayTag, SamplerID, targetsByClass.put()));
        ASSERT_OK(TryQuery<IhwsFastStorage>(client.get())->EnumObjects(nullptr, wrapped.put()));

        uint32_t fetched = 0;
        // These four come from different calls, so each is asked: the classes of a query, the
        // objects, and a reference array both whole and narrowed to a class.
        for (IhwsEnumID* ids : {classes.get(), objects.get(), targetIDs.get(), targetsByClass.get()}) {
            EXPECT_EQ(ids->Next(1, nullptr, &fetched), E_POINTER);
        }
        EXPECT_EQ(wrapped->Next(1, nullptr, &fetched), E_POINTER);
    });
}

TEST_F(ClientObject, ListsTheTargetsOfAReferenceArrayAllOrByClass) {
    RunBoot([] {
        const auto client = NewClient();
        const auto holder = NewObject(*client);
        const auto chassis = NewObject(*client, ChassisID);
        IhwsObject* const targets[] = {holder.get(), chassis.get()};
        // The order counts: the enumerator is expected to give the targets as they were set.
        ASSERT_OK(holder->SetReferenceArray(SamplerReferenceArrayTag, 2, targets));

        Ref<IhwsEnumID> ids;
        ASSERT_OK(holder->GetReferenceArrayAsEnum(nullptr, SamplerReferenceArrayTag, ids.put()));
        // Passes over holder, which leaves only chassis; after the Reset both come again.
        EXPECT_OK(ids->Skip(1));
        EXPECT_THAT(Rest<_GUID>(*ids), ElementsAre(IDOf(*chassis)));
        EXPECT_OK(ids->Reset());
        EXPECT_THAT(Rest<_GUID>(*ids), ElementsAre(IDOf(*holder), IDOf(*chassis)));

        const auto fast = TryQuery<IhwsFastObject2>(holder.get());
        // The holder is a sampler, so narrowing to the chassis class leaves one of the two
        // targets.
        ASSERT_OK(fast->GetReferenceArrayAsEnum(nullptr, SamplerReferenceArrayTag, ChassisID, ids.put()));
        EXPECT_THAT(Rest<_GUID>(*ids), ElementsAre(IDOf(*chassis)));
    });
}

TEST_F(ClientObject, ClassesAndTheirAttributesCanBeBrowsed) {
    RunBoot([] {
        const auto client = NewClient();
        Ref<IhwsQuery> query;
        Ref<IhwsEnumID> classes;
        ASSERT_OK(client->CreateClassQuery(DeviceID, /*deep=*/true, hwsQueryAnd, query.put()));
        ASSERT_OK(client->EnumClasses(query.get(), classes.put()));
        // A deep query takes in the class it names as well as those derived from it.
        EXPECT_THAT(Rest<_GUID>(*classes), testing::UnorderedElementsAre(DeviceID, ChassisID, ModuleID));

        const auto type = ClassOf(*client, ChassisID);
        Owned<char16_t> name;
        ASSERT_OK(type->GetName(name.put()));
        EXPECT_EQ(std::u16string(name.get()), u"Chassis");

        Ref<IhwsEnumAttributeID> attributes;
        ASSERT_OK(type->EnumMetaAttributes(attributes.put()));
        // The class lists the attributes it adds itself, without those of its base. The object
        // below does list the inherited name, but not the vendor, which is kept on the class.
        EXPECT_THAT(Rest<uint32_t>(*attributes), AllOf(Contains(ChassisModulesTag), Not(Contains(DeviceNameTag))));
        ASSERT_OK(NewObject(*client, ChassisID)->EnumAttributes(attributes.put()));
        EXPECT_THAT(Rest<uint32_t>(*attributes), AllOf(Contains(DeviceNameTag), Not(Contains(DeviceVendorTag))));

        Ref<IhwsMetaAttribute> inherited;
        _hwsAttributeStorage storage{};
        // Asked for by tag, an inherited attribute is found even though the list above is limited
        // to the class's own.
        ASSERT_OK(type->GetMetaAttribute(DeviceVendorTag, inherited.put()));
        EXPECT_OK(inherited->GetStorage(&storage));
        EXPECT_EQ(storage, hwsStaticStorage);
    });
}

TEST_F(ClientObject, RevertingOneKeepsItsEditsOutOfTheCommitAndTheOthersIn) {
    // Carries the IDs from the first boot to the second, where the objects have to be found again.
    const SharedValue<std::array<_GUID, 2>> ids;
    RunBoot([&] {
        const auto client = NewClient();
        *ids = {CommitSampler(*client, 1), CommitSampler(*client, 1)};
        for (const _GUID& id : *ids) ASSERT_OK(FindObject(*client, id)->SetI32(SamplerI32Tag, 2));
        // Reverts through a newly found object, not the one that made the edit, so the edit
        // belongs to the stored object within the client and not to one pointer.
        EXPECT_OK(FindObject(*client, ids->front())->Revert());
        ASSERT_OK(client->Commit(0, nullptr));
    });
    // A second boot with a new client reads what was really stored: 1 for the reverted sampler, 2
    // for the other.
    RunBoot([&] {
        const auto client = NewClient();
        EXPECT_EQ(I32Of(*FindObject(*client, ids->front())), 1);
        EXPECT_EQ(I32Of(*FindObject(*client, ids->back())), 2);
    });
}

TEST_F(ClientObject, ClassLevelAttributesAreReadFromTheClassAndNeverWritten) {
    RunBoot([] {
        const auto client = NewClient();
        // Two samplers, because the value is the class's: both have to show the same 7, also after
        // the refused write.
        for (const auto& sampler : {NewObject(*client), NewObject(*client)}) {
            EXPECT_EQ(sampler->SetI32(SamplerRevisionTag, 8), HWS_E_READ_ONLY);
            EXPECT_EQ(I32Of(*sampler, SamplerRevisionTag), 7);
        }
        const auto chassis = NewObject(*client, ChassisID);
        EXPECT_EQ(chassis->SetString(DeviceVendorTag, u"other"), HWS_E_READ_ONLY);
        // The revision belongs to the sampler class. A chassis does not have it, and that is
        // reported as not found, not as read-only.
        EXPECT_EQ(chassis->SetI32(SamplerRevisionTag, 8), HWS_E_ATTRIBUTE_NOT_FOUND);

        Ref<IhwsClass> type;
        Ref<IhwsClass> base;
        Ref<IhwsClass> itself;
        Ref<IhwsStorage> storage;
        ASSERT_OK(chassis->GetClass(type.put()));
        ASSERT_OK(type->GetBaseClass(base.put()));
        EXPECT_EQ(IDOf(*base), DeviceID);
        EXPECT_OK(base->GetClass(itself.put()));
        // A class is its own class: the same pointer comes back.
        EXPECT_EQ(itself.get(), base.get());
        EXPECT_EQ(base->SetString(DeviceNameTag, u"other"), HWS_E_READ_ONLY);
        EXPECT_EQ(base->GetStorage(storage.put()), HWS_E_READ_ONLY);
        EXPECT_EQ(type->AddToReferenceArray(ChassisModulesTag, chassis.get()), E_FAIL);
        // At the top of the hierarchy there is no base, which is answered with S_FALSE and not
        // with a failure.
        EXPECT_EQ(ClassOf(*client, HwConfiguredID)->GetBaseClass(base.put()), S_FALSE);
    });
}

TEST_F(ClientObject, OneThatClaimsAnotherClassDoesNotSpoilTheObjectsOfThatClass) {
    RunBoot([] {
        const auto client = NewClient();
        const auto impostor = NewObject(*client);
        EXPECT_EQ(impostor->SetGuid(HwClassIDTag, ChassisID), HWS_E_INVALID_REQUEST);
        _GUID classID{};
        // Finds the object anew, so that the answer does not come from the pointer that tried the
        // change.
        EXPECT_OK(FindObject(*client, IDOf(*impostor))->GetGuid(HwClassIDTag, &classID));
        EXPECT_EQ(classID, SamplerID);
        // The class that was claimed still has to work for a real object of its own.
        EXPECT_OK(NewObject(*client, ChassisID)->SetString(DeviceNameTag, u"name"));
    });
}

TEST_F(ClientObject, WhatAnInitialiserWroteIsReadBackByID) {
    InstallDictionary(m_Root, "presets", "presetsdd.out");
    RunBoot([] {
        const auto client = NewClient();
        // The reference is read from the class itself, so no preset has to be made to reach its
        // default sampler.
        const _GUID id = TargetOf(*ClassOf(*client, PresetID), PresetDefaultTag);
        double number = 0;
        _GUID guid{};
        Owned<char16_t> text;
        // These getters take only the ID and need no object; the arrays further down are read
        // through one.
        EXPECT_OK(client->GetObjectF64Value(id, SamplerF64Tag, &number));
        EXPECT_EQ(number, 2.5);
        EXPECT_OK(client->GetObjectGuidValue(id, SamplerGuidTag, &guid));
        EXPECT_EQ(guid, PresetID);
        ASSERT_OK(client->GetObjectStringValue(id, SamplerStringTag, text.put()));
        EXPECT_EQ(std::u16string(text.get()), u"");

        const auto sampler = FindObject(*client, id);
        double gains[2] = {};
        uint32_t count = 0;
        EXPECT_OK(sampler->GetF64Array(SamplerF64ArrayTag, 2, gains, &count));
        EXPECT_THAT(gains, ElementsAre(0.5, 1.5));
        ASSERT_OK(sampler->GetStringArray(SamplerStringArrayTag, 1, text.put(), &count));
        EXPECT_EQ(std::u16string(text.get()), u"low");
    });
}

TEST_F(ClientObject, WhatAClassHoldsIsReadOnlyThroughAndThrough) {
    InstallDictionary(m_Root, "presets", "presetsdd.out");
    RunBoot([] {
        const auto client = NewClient();
        const auto preset = NewObject(*client, PresetID);
        // The preset is an ordinary new object, but this array is held by its class, so it cannot
        // be added to.
        EXPECT_EQ(preset->AddToReferenceArray(PresetChoicesTag, preset.get()), E_FAIL);

        Ref<IhwsBlob> blob;
        ASSERT_OK(preset->GetBlob(PresetIconTag, blob.put()));
        EXPECT_EQ(blob->SetBytes(sizeof kBytes, kBytes), HWS_E_READ_ONLY);

        // One object from the single reference and one from the array, since both paths have to
        // pass on the protection.
        Ref<IhwsObject> held[2];
        ASSERT_OK(preset->GetReference(PresetDefaultTag, held[0].put()));
        ASSERT_OK(preset->GetReferenceArray(PresetChoicesTag, 1, held[1].put(), nullptr));
        for (const auto& object : held) {
            ASSERT_TRUE(object);
            // The protection covers more than the class's own attributes: the sampler it refers to
            // refuses edits when reached this way, and so does that sampler's blob.
            EXPECT_EQ(object->SetI32(SamplerI32Tag, 1), HWS_E_READ_ONLY);
            EXPECT_EQ(object->AddToReferenceArray(SamplerReferenceArrayTag, preset.get()), HWS_E_READ_ONLY);
            EXPECT_EQ(object->RemoveFromReferenceArray(SamplerReferenceArrayTag, preset.get()), HWS_E_READ_ONLY);
            ASSERT_OK(object->GetBlob(SamplerBlobTag, blob.put()));
            EXPECT_EQ(blob->SetBytes(sizeof kBytes, kBytes), HWS_E_READ_ONLY);
            EXPECT_EQ(blob->AppendBytes(sizeof kBytes, kBytes), HWS_E_READ_ONLY);
        }

        // A choice that is gone is passed over.
        ASSERT_OK(client->RemoveObject(IDOf(*held[1]), nullptr));
        ASSERT_OK(client->Commit(0, nullptr));
        IhwsObject* choices[2] = {};
        uint32_t count = 0;
        EXPECT_OK(preset->GetReferenceArray(PresetChoicesTag, 2, choices, &count));
        // There is room for two, yet one is counted, and it sits in the first slot: the removed
        // choice leaves no gap and does not make the call fail.
        ASSERT_EQ(count, 1u);
        ExpectOwnedBy(client.get(), choices[0]);
    });
}

}  // namespace
