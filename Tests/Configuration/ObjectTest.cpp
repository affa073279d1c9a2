// Configuration objects, with and without an object expert, and the proxies that experts get.
#include "Configuration/ConfigurationFixture.h"
#include "Support/StubObject.h"
#include "Values/ChwsValue.h"
#include "Values/Value.h"

namespace {

// Wrappers answer QueryInterface for their own class id, which tells them from other objects. The
// reference that a successful query gives is released at once, so asking leaves the count as it
// was.
bool Is(IUnknown* object, const _GUID& classID) {
    void* answer = nullptr;
    if (Failed(object->QueryInterface(classID, &answer))) return false;
    static_cast<IUnknown*>(answer)->Release();
    return true;
}

// One object for each way of getting one, from a sampler that refers to itself.
std::vector<Ref<IhwsObject>> ReachFrom(IhwsStorage& storage) {
    const Ref<IhwsObject> object = NewObject(storage);
    const _GUID id = IDOf(*object);
    // With itself as the only target, the object can be reached again by each kind of reference
    // without a second one.
    EXPECT_OK(object->SetReference(SamplerReferenceTag, object.get()));
    EXPECT_OK(object->AddToReferenceArray(SamplerReferenceArrayTag, object.get()));
    const auto fast = TryQuery<IhwsFastStorage>(&storage);
    Ref<IhwsEnumObject> all, clone;
    EXPECT_OK(fast->EnumObjects(nullptr, all.put()));
    // Enumerating through the clone covers both: the clone has to come from a working enumerator
    // and hand out wrapped objects itself.
    EXPECT_OK(all->Clone(clone.put()));

    std::vector<Ref<IhwsObject>> reached{object};
    // Adds an empty entry and gives its address to the call under test. The address holds only
    // until the following next(), which may move the vector's elements. A route that fails leaves
    // its entry null, and ExpectAllFrom stops there.
    const auto next = [&] { return reached.emplace_back().put(); };
    uint32_t count = 0;
    EXPECT_OK(clone->Next(1, next(), &count));
    EXPECT_OK(storage.CreateInstances(SamplerID, 1, next()));
    EXPECT_OK(storage.GetObjects(1, &id, next()));
    EXPECT_OK(storage.GetObjectReferenceValue(id, SamplerReferenceTag, next()));
    EXPECT_OK(fast->GetObject(id, SamplerID, next()));
    EXPECT_OK(object->GetReference(SamplerReferenceTag, next()));
    EXPECT_OK(object->GetReferenceArray(SamplerReferenceArrayTag, 1, next(), &count));
    EXPECT_OK(TryQuery<IhwsFastObject>(object.get())
                  ->GetReferenceArray(SamplerReferenceArrayTag, 1, SamplerID, next(), &count));
    Ref<IhwsEnumID> ids;
    EXPECT_OK(object->GetReferenceArrayAsEnum(nullptr, SamplerReferenceArrayTag, ids.put()));
    // The enumerator of ids must also enumerate objects, a second way out that could leak an
    // unwrapped one.
    if (const auto targets = TryQuery<IhwsEnumObject>(ids.get())) {
        Ref<IhwsEnumObject> again;
        // Cloned before the first Next, while the position is still at the start, so that both
        // enumerators have the one target left to give.
        EXPECT_OK(targets->Clone(again.put()));
        EXPECT_OK(targets->Next(1, next(), &count));
        EXPECT_OK(again->Next(1, next(), &count));
    } else {
        ADD_FAILURE() << "The targets are not enumerated as objects";
    }
    EXPECT_OK(object->Clone(true, next()));
    EXPECT_OK(TryQuery<IhwsObject3>(object.get())->Clone3(false, false, next()));
    return reached;
}

// Being wrapped is not enough: each object must also name the very storage that it was reached
// from, compared by pointer, so that a proxy does not lead back to the configuration behind it.
void ExpectAllFrom(IhwsStorage& storage, const _GUID& wrapperClassID) {
    for (const Ref<IhwsObject>& object : ReachFrom(storage)) {
        ASSERT_TRUE(object);
        EXPECT_TRUE(Is(object.get(), wrapperClassID));
        Ref<IhwsStorage> home;
        EXPECT_OK(object->GetStorage(home.put()));
        EXPECT_EQ(home.get(), &storage);
    }
}

using CfgObject = ConfigurationFixture;

TEST_F(CfgObject, LeadsOnlyToConfigurationObjects) {
    Start();
    ExpectAllFrom(*m_Configuration, CLSID_hwsCfgObject);
}

TEST_F(CfgObject, RefersToItsOwnKindAndToStoreObjectsOnly) {
    Start();
    const Ref<IhwsObject> object = New();
    const Ref<IhwsObject> stored = StoreFixture::New();
    EXPECT_OK(object->SetReference(SamplerReferenceTag, stored.get()));
    // The stub belongs to neither the configuration nor the store. Its refusal must leave the
    // target of the accepted write before it in place.
    EXPECT_EQ(object->SetReference(SamplerReferenceTag, MakeRef<StubObject>().get()), E_FAIL);
    EXPECT_EQ(TargetOf(*object), IDOf(*stored));

    // The first target is a good one and the second is null. The array is refused as a whole, so
    // not even the first is stored.
    IhwsObject* const targets[] = {object.get(), nullptr};
    EXPECT_EQ(object->SetReferenceArray(SamplerReferenceArrayTag, 2, targets), E_INVALIDARG);
    EXPECT_THAT(TargetsOf(*object), IsEmpty());
}

// Its class is what the configuration routes it by: no write changes it, and nothing reaches the store.
TEST_F(CfgObject, KeepsItsClass) {
    Start();
    const _GUID id = CommitNew();
    // One class that exists and one id that names none: both are refused alike, before any
    // question of whether the class would do.
    for (const _GUID& classID : {ModuleID, GUID_NULL}) {
        EXPECT_EQ(Find(id)->SetGuid(HwClassIDTag, classID), HWS_E_INVALID_REQUEST);
    }
    // The refused writes must not spoil the transaction. After the restart the class is read
    // afresh.
    EXPECT_OK(Commit());
    Restart();
    _GUID classID{};
    ASSERT_OK(Find(id)->GetGuid(HwClassIDTag, &classID));
    EXPECT_EQ(classID, SamplerID);
}

// The enumeration meets class objects and a removal that is pending, which Skip passes over as Next does.
TEST_F(CfgObject, AreSkippedAsTheyAreHandedOut) {
    Start();
    const _GUID removed = CommitNew();
    CommitNew();
    CommitNew(ModuleID);
    // Left uncommitted on purpose: the enumeration has to pass over an object whose removal is
    // only pending.
    ASSERT_OK(m_Configuration->RemoveObject(removed, nullptr));
    EXPECT_THAT(ExpectSkipToPassOverWhatNextHandsOut(*m_Configuration), testing::Not(testing::Contains(removed)));
}

TEST_F(CfgObject, IsFoundByItsNumberInTheFileAndSoIsItsClass) {
    Start();
    const _GUID id = CommitNew();
    int32_t objectNumber = 0, classNumber = 0;
    // Both numbers are taken from the store beneath, before the restart, and must still find the
    // same object and class through the configuration afterwards.
    ASSERT_OK(TryQuery<IhwsObjectWithNeoID>(FindObject(*m_Store, id).get())->GetNeoID(&objectNumber));
    ASSERT_OK(TryQuery<IhwsClassEx>(ClassOf(*m_Store, SamplerID).get())->GetNeoID(&classNumber));

    Restart();
    // Through this interface GetClass and GetObject take a number, where IhwsStorage takes an id.
    IhwsInternalStorage& numbered = *m_Configuration;
    Ref<IhwsClass> type;
    Ref<IhwsObject> object;
    ASSERT_OK(numbered.GetClass(classNumber, type.put()));
    EXPECT_EQ(IDOf(*type), SamplerID);
    ASSERT_OK(numbered.GetObject(objectNumber, object.put()));
    EXPECT_EQ(IDOf(*object), id);
    EXPECT_TRUE(Is(object.get(), CLSID_hwsCfgObject));
    EXPECT_EQ(numbered.GetClass(-1, type.put()), HWS_E_CLASS_NOT_FOUND);
    EXPECT_EQ(numbered.GetObject(-1, object.put()), HWS_E_OBJECT_NOT_FOUND);
}

using SmartObject = ConfigurationFixture;

TEST_F(SmartObject, ConsultsItsExpertAroundAccessesAndOffersWhatWasWritten) {
    AddObjectExpert(1, SamplerID, "AttributeHooks = yes");
    Start();
    Ref<IhwsObject> object = New();
    EXPECT_OK(object->SetI32(SamplerI32Tag, 1));
    EXPECT_OK(object->SetI32(SamplerI32Tag, 2));
    // A sampler does not have this attribute, so the write fails, and the expert is not told of
    // it.
    EXPECT_TRUE(Failed(object->SetU32(ChannelIndexTag, 2)));
    EXPECT_OK(object->AddToReferenceArray(SamplerReferenceArrayTag, object.get()));
    I32Of(*object);
    // 140 is SamplerI32Tag as the list shows it. Each successful write of the number is told, the
    // read once before it happens, and the addition to the reference array not at all.
    EXPECT_THAT(Calls(true), ElementsAre("1 Attach", "1 AfterSet 140", "1 AfterSet 140", "1 BeforeGet 140"));

    // A refused Check must not use up the list of written attributes: the commit that follows
    // offers the same two entries again.
    On(1, "Check", [](const ExpertCall&) { return E_INVALIDARG; });
    EXPECT_EQ(object->Commit(nullptr), E_INVALIDARG);
    On(1, "Check", nullptr);
    EXPECT_OK(object->Commit(nullptr));
    EXPECT_OK(object->Check(nullptr));
    object.reset();
    // The attribute stands twice because it was written twice; entries are not merged. The
    // successful commit empties the list, so the Check after it comes without attributes, and
    // releasing the last reference detaches the expert.
    EXPECT_THAT(Calls(true),
                ElementsAre("1 Check 140 140", "1 Check 140 140", "1 Commit 140 140", "1 Check", "1 Detach"));
}

TEST_F(SmartObject, OffersNothingThatWasReverted) {
    AddObjectExpert(1, SamplerID);
    Start();
    const Ref<IhwsObject> object = Find(CommitNew());
    EXPECT_OK(object->SetI32(SamplerI32Tag, 1));
    EXPECT_OK(object->Revert());
    EXPECT_EQ(I32Of(*object), 0);

    // Drops the calls recorded so far, so that the list below holds only those that Check causes.
    Calls();
    EXPECT_OK(object->Check(nullptr));
    EXPECT_THAT(Calls(), ElementsAre("1 Check"));
}

TEST_F(SmartObject, TakesBackAWriteThatItsExpertRefuses) {
    AddObjectExpert(1, SamplerID, "AttributeHooks = yes");
    bool refuses = false;
    // The handler reads the flag at each call, so the test can switch between accepting and
    // refusing while the configuration runs.
    On(1, "AfterSet", [&](const ExpertCall&) -> HRESULT { return refuses ? E_INVALIDARG : S_OK; });
    Start();
    const _GUID id = CommitNew();
    const _GUID targets[] = {CommitNew(), CommitNew()};

    // Two values for each kind of setter.
    const int32_t i32s[] = {1, 2};
    const uint32_t u32s[] = {3, 4};
    const double f64s[] = {1.5, 2.5};
    const _GUID guids[] = {{1, 0, 0, {}}, {2, 0, 0, {}}};
    const char16_t* const texts[] = {u"one", u"two"};
    const _hwsReference references[] = {MakeReference(targets[0]), MakeReference(targets[1])};
    const auto twoOf = [](auto first, auto second) { return std::pair{ChwsValue(first), ChwsValue(second)}; };
    // The two values share their elements and differ in length: for i32s the first is {1} and the
    // second {1, 2}.
    const auto arrays = [](const auto* elements) {
        return std::pair{ChwsValue(BorrowedValue(1, elements)), ChwsValue(BorrowedValue(2, elements))};
    };
    const std::pair<uint32_t, std::pair<ChwsValue, ChwsValue>> writes[] = {
        {SamplerI32Tag, twoOf(i32s[0], i32s[1])},
        {SamplerU32Tag, twoOf(u32s[0], u32s[1])},
        {SamplerF64Tag, twoOf(f64s[0], f64s[1])},
        {SamplerGuidTag, twoOf(guids[0], guids[1])},
        {SamplerStringTag, twoOf(texts[0], texts[1])},
        {SamplerReferenceTag, twoOf(references[0], references[1])},
        {SamplerI32ArrayTag, arrays(i32s)},
        {SamplerU32ArrayTag, arrays(u32s)},
        {SamplerF64ArrayTag, arrays(f64s)},
        {SamplerGuidArrayTag, arrays(guids)},
        {SamplerStringArrayTag, arrays(texts)},
        {SamplerReferenceArrayTag, arrays(references)},
    };
    // Reads from the store's own object, past the object expert. The values come in the order of
    // `writes`, so that an index means the same attribute in both.
    const auto stored = [&] {
        std::vector<ChwsValue> values;
        const Ref<IhwsObject> inStore = FindObject(*m_Store, id);
        for (const auto& [attribute, unused] : writes) {
            EXPECT_TRUE(Succeeded(values.emplace_back().GetFromObject(inStore.get(), attribute))) << attribute;
        }
        return values;
    };

    // Refused first in a transaction, and after an accepted write of the same attribute.
    const std::vector<ChwsValue> committed = stored();
    // In the first round all twelve writes are refused, so the committed values must stay. In the
    // second each attribute takes its first value and refuses its second: the number goes from 0
    // to 1, refuses 2 and must be 1 again, not 0.
    for (const bool afterAnother : {false, true}) {
        SCOPED_TRACE(afterAnother);
        // Starting from `committed` is right in the second round too, since the first one must
        // have changed nothing.
        std::vector<ChwsValue> expected = committed;
        {
            const Ref<IhwsObject> object = Find(id);  // gone before the restart, as the configuration goes with it
            for (size_t i = 0; i < std::size(writes); ++i) {
                const auto& [attribute, values] = writes[i];
                refuses = false;
                if (afterAnother) {
                    ASSERT_OK(values.first.SetOnObject(object.get(), attribute));
                }
                refuses = true;
                EXPECT_EQ(values.second.SetOnObject(object.get(), attribute), E_INVALIDARG) << std::hex << attribute;
                if (afterAnother) expected[i] = values.first;
            }
        }
        // Checked before the commit as well: the store already shows the accepted writes, and a
        // refused one must have been undone there at once, not when the transaction ends.
        EXPECT_EQ(stored(), expected);
        // Empties the record, so that the lists counted below are those of this commit alone.
        Announced();
        EXPECT_OK(Commit());
        const auto lists = Announced();
        // Refused writes leave no trace in the change list. With nothing else in the transaction
        // there is no list to announce; with accepted writes there is a single one for them all.
        EXPECT_EQ(lists.size(), afterAnother ? 1u : 0u);
        Restart();
        EXPECT_EQ(stored(), expected);
    }
}

// The id that a refused write of the object's own id takes back is the object's: nobody else may have it.
TEST_F(SmartObject, TakesBackARefusedWriteOfItsOwnID) {
    AddObjectExpert(1, SamplerID, "AttributeHooks = yes");
    bool refuses = true;
    On(1, "AfterSet", [&](const ExpertCall&) -> HRESULT { return refuses ? E_INVALIDARG : S_OK; });
    Start();
    const _GUID id = CommitNew();
    constexpr _GUID kRenamed{1, 0, 0, {}};
    constexpr _GUID kRefused{2, 0, 0, {}};
    {
        const Ref<IhwsObject> object = Find(id);
        EXPECT_EQ(object->SetGuid(HwObjectIDTag, kRenamed), E_INVALIDARG);
        EXPECT_EQ(IDOf(*object), id);
        refuses = false;
        ASSERT_OK(object->SetGuid(HwObjectIDTag, kRenamed));
        refuses = true;
        // The object now has an id from an earlier write of the same transaction. The refusal must
        // go back to that one, not to the id that was committed.
        EXPECT_EQ(object->SetGuid(HwObjectIDTag, kRefused), E_INVALIDARG);
        EXPECT_EQ(IDOf(*object), kRenamed);
    }
    EXPECT_OK(Commit());
    Restart();
    // Looked up in the store after a restart: the accepted id was written, and the refused one
    // names no object.
    EXPECT_TRUE(FindObject(*m_Store, kRenamed));
    Ref<IhwsObject> none;
    EXPECT_EQ(m_Store->GetObject(kRefused, none.put()), HWS_E_OBJECT_NOT_FOUND);
}

TEST_F(SmartObject, EveryReadOfAReferenceArrayIsRefusedWhenTheExpertRefuses) {
    AddObjectExpert(1, SamplerID, "AttributeHooks = yes");
    On(1, "BeforeGet", [](const ExpertCall&) { return E_INVALIDARG; });
    Start();
    const Ref<IhwsObject> object = New();
    // Only reads are refused, so the array can be filled and there is something that a read could
    // give away.
    ASSERT_OK(object->AddToReferenceArray(SamplerReferenceArrayTag, object.get()));
    const auto fast = TryQuery<IhwsFastObject2>(object.get());

    IhwsObject* targets[1] = {};
    uint32_t count = 0;
    Ref<IhwsEnumID> ids;
    // Capacity 0 leaves no room for a target, yet such a call counts as a read and is refused as
    // well.
    for (const uint32_t capacity : {0u, 1u}) {
        EXPECT_EQ(object->GetReferenceArray(SamplerReferenceArrayTag, capacity, targets, &count), E_INVALIDARG);
        EXPECT_EQ(fast->GetReferenceArray(SamplerReferenceArrayTag, capacity, SamplerID, targets, &count),
                  E_INVALIDARG);
    }
    EXPECT_EQ(object->GetReferenceArrayAsEnum(nullptr, SamplerReferenceArrayTag, ids.put()), E_INVALIDARG);
    EXPECT_EQ(fast->GetReferenceArrayAsEnum(nullptr, SamplerReferenceArrayTag, SamplerID, ids.put()), E_INVALIDARG);
    // The refused calls must not have handed out anything along with their error.
    EXPECT_FALSE(targets[0]);
    EXPECT_FALSE(ids);
}

TEST_F(SmartObject, HasAnInstanceOfItsOwnUnlessTheExpertIsSingle) {
    AddObjectExpert(1, SamplerID);
    AddObjectExpert(2, ChannelID, "SingleInstance = yes");
    // The handlers throw instead of returning an error. The exception must not reach the caller,
    // who gets E_FAIL.
    for (const int expert : {1, 2}) On(expert, "Check", [](const ExpertCall&) -> HRESULT { throw 1; });
    Start();
    {
        const Ref<IhwsObject> samplers[] = {New(), New()};
        const Ref<IhwsObject> channels[] = {New(ChannelID), New(ChannelID)};
        // Two of the four are the samplers' own and go with them at the end of the block. The
        // other two outlive the objects, and the two channels bring none of their own.
        EXPECT_EQ(liveExperts, 4);

        EXPECT_EQ(samplers[0]->Check(nullptr), E_FAIL);
        EXPECT_EQ(channels[0]->Check(nullptr), E_FAIL);
        // An expert that has thrown is not used again, so even a write fails. The second sampler
        // has another instance and goes on working.
        EXPECT_EQ(samplers[0]->SetI32(SamplerI32Tag, 1), E_FAIL);
        EXPECT_OK(samplers[1]->SetI32(SamplerI32Tag, 1));
        EXPECT_OK(Commit());
        // This channel's Check never ran, but it shares the expert that threw for the other
        // channel.
        EXPECT_EQ(channels[1]->SetU32(ChannelIndexTag, 1), E_FAIL);
    }
    EXPECT_EQ(liveExperts, 2);
}

TEST_F(SmartObject, GetsTheExpertNearestTheRootAndNoneIfThatIsUnclearOrMissing) {
    AddObjectExpert(1, ModuleID);
    // A module gets this expert, registered for DeviceID, and not the one for its own class. A
    // channel has two candidates for one class, and the sampler's names a module that cannot be
    // found, so neither gets any.
    AddObjectExpert(2, DeviceID);
    AddObjectExpert(3, ChannelID);
    AddObjectExpert(4, ChannelID);
    AddObjectExpert(5, HwConfiguredID);
    AddObjectExpert(6, SamplerID, "Module = missing.out");
    Start();

    // The reference that New returns is dropped at once, so Detach follows Attach immediately.
    for (const _GUID& classID : {ModuleID, ChannelID, SamplerID}) New(classID);
    EXPECT_THAT(Calls(true), ElementsAre("2 Attach", "2 Detach"));
}

class Proxy : public ConfigurationFixture {
protected:
    // Runs the check inside a commit.
    void AsExpert(const std::function<void(IhwsConfiguration& proxy, IhwsObject& module)>& check) {
        // The expert is registered for modules only, so the samplers and channels that a check
        // makes do not call it again.
        AddResourceExpert(1, ModuleID);
        On(1, "Add", [&](const ExpertCall& call) {
            check(*call.configuration, *call.object);
            return S_OK;
        });
        Start();
        CommitNew(ModuleID);
        // Also proves that the check ran, exactly once: without the Add call its expectations
        // would be passed over in silence.
        EXPECT_THAT(Calls(), ElementsAre("1 Add"));
    }
};

TEST_F(Proxy, LeadsOnlyToProxiesOverPlainObjects) {
    AddObjectExpert(2, ChannelID, "AttributeHooks = yes");
    AsExpert([](IhwsConfiguration& proxy, IhwsObject& module) {
        EXPECT_TRUE(Is(&module, CLSID_ChwsIppObject));
        ExpectAllFrom(proxy, CLSID_ChwsIppObject);
        // Reading the name must go past the channel's object expert although that has hooks:
        // AsExpert expects the Add as the only call.
        StringOf(*NewObject(proxy, ChannelID), ChannelNameTag);
    });
}

TEST_F(Proxy, RefusesWhatAnExpertMustNotDo) {
    AsExpert([&](IhwsConfiguration& proxy, IhwsObject& module) {
        EXPECT_EQ(proxy.SetStorage(m_Store.get()), HWS_E_READ_ONLY);
        EXPECT_EQ(proxy.RunResourceExperts(0, nullptr), HWS_E_READ_ONLY);
        EXPECT_FALSE(TryQuery<IhwsConfiguration2>(&proxy));
        // The configuration itself, reached around the proxy, does not let the experts run again
        // while they are running.
        EXPECT_EQ(m_Configuration->RunResourceExperts(0, nullptr), E_UNEXPECTED);

        Ref<IhwsClass> type;
        ASSERT_OK(module.GetClass(type.put()));
        EXPECT_EQ(type->SetU32(ModuleSlotTag, 1), E_FAIL);

        const Ref<IhwsObject> object = NewObject(proxy);
        ASSERT_OK(object->SetReference(SamplerReferenceTag, &module));
        // New makes an object of the configuration, not of the proxy, so it is refused as a
        // target, and the reference to the module stays.
        EXPECT_EQ(object->SetReference(SamplerReferenceTag, New().get()), E_INVALIDARG);
        EXPECT_EQ(TargetOf(*object), IDOf(module));

        const auto fast = TryQuery<IhwsFastStorage>(&proxy);
        // An object from outside the proxy cannot be removed through it, while naming one by class
        // and id works. The removal shows in the configuration at once, still inside the commit.
        EXPECT_EQ(fast->RemoveObject(New().get()), E_NOINTERFACE);
        EXPECT_TRUE(Succeeded(fast->RemoveObjectByClass(SamplerID, IDOf(*object))));
        EXPECT_FALSE(Find(IDOf(*object)));
    });
}

}  // namespace
