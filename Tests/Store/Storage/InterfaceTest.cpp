/*
 * Checks the interfaces that a store answers beside its main one, and the result codes that
 * callers tell cases apart by. Most tests write through one interface and look at the outcome
 * through another, or reopen the store to see what reached the file. Several go past the
 * interfaces to the implementation object, for saving, loading and making objects under given ids.
 * The last test loads the server as a shared library and opens a store through its exported
 * function.
 */
#include <future>

#include "Changes/ChangeList.h"
#include "Servers/in/Neo/hwsObject/Object.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "Support/StoreFixture.h"
#include "zo/bsl/osdep/SharedLibrary.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

constexpr _GUID kNoSuchID{0xDEAD, 0, 0, {}};

class StoreInterfaces : public CreatedStoreFixture {
protected:
    // The pointer that Recognize returns ends with this statement, so the reference is good only
    // as long as m_Store holds the store.
    ChwsNeoStorage& Itself() { return *Recognize<ChwsNeoStorage>(m_Store.get(), CLSID_hwsNeoStorage); }
};

TEST_F(StoreInterfaces, TwoOfThemAreNotHandedOut) {
    EXPECT_FALSE(As<IhwsChangeNotify>());
    EXPECT_FALSE(As<IPersistFile>());
    // COM identity: asking for IUnknown through one of the store's interfaces has to lead back to
    // the same object.
    EXPECT_EQ(TryQuery<IUnknown>(As<IhwsInternalStorage>().get()).get(), m_Store.get());
}

TEST_F(StoreInterfaces, ALookupPassesOverRemovedObjectsAndClassObjects) {
    const auto module = New(ModuleID);
    const _GUID id = IDOf(*module);
    int32_t neoID = 0;
    // The number is read while the object still exists, because the lookup by number is tried
    // again after the removal.
    EXPECT_OK(TryQuery<IhwsObjectWithNeoID>(module.get())->GetNeoID(&neoID));
    Commit();

    const auto fast = As<IhwsFastStorage>();
    Ref<IhwsObject> found;
    EXPECT_OK(As<IhwsInternalStorage>()->GetObject(neoID, found.put()));

    EXPECT_OK(fast->RemoveObjectByClass(ModuleID, id));
    // A removed id, the id of a class and the null id all get the same code. The removal is not
    // committed at this point: lookups within the transaction hide the object already.
    for (const _GUID& hidden : {id, ModuleID, GUID_NULL}) {
        uint32_t slot = 0;
        EXPECT_EQ(m_Store->GetObject(hidden, found.put()), HWS_E_OBJECT_NOT_FOUND);
        EXPECT_EQ(m_Store->GetObjectU32Value(hidden, ModuleSlotTag, &slot), HWS_E_OBJECT_NOT_FOUND);
    }
    EXPECT_EQ(fast->GetObject(id, ModuleID, found.put()), HWS_E_OBJECT_NOT_FOUND);
    EXPECT_EQ(As<IhwsInternalStorage>()->GetObject(neoID, found.put()), HWS_E_OBJECT_NOT_FOUND);
}

TEST_F(StoreInterfaces, AFastLookupSearchesOneClassForAnObjectThatIsNotKnownYet) {
    const _GUID id = IDOf(*New(ModuleID));
    const _GUID other = CommitSampler();
    // Reopening makes the store forget the objects it has met, so the lookups below have to search
    // for them.
    Reopen();

    const auto fast = As<IhwsFastStorage>();
    Ref<IhwsObject> found;
    EXPECT_EQ(fast->GetObject(id, kNoSuchID, found.put()), HWS_E_CLASS_NOT_FOUND);
    EXPECT_EQ(fast->GetObject(id, ChassisID, found.put()), HWS_E_OBJECT_NOT_FOUND);
    // The order of these lookups matters. DeviceID does not find the module while it is unknown,
    // because only that one class is searched. Once the lookup by ModuleID has found it, the same
    // call with DeviceID succeeds.
    EXPECT_EQ(fast->GetObject(id, DeviceID, found.put()), HWS_E_OBJECT_NOT_FOUND);
    EXPECT_OK(fast->GetObject(id, ModuleID, found.put()));
    EXPECT_OK(fast->GetObject(id, DeviceID, found.put()));
    // This sampler has not been looked up since the reopening, and the null class id finds it all
    // the same.
    EXPECT_OK(fast->GetObject(other, GUID_NULL, found.put()));
}

TEST_F(StoreInterfaces, AFastLookupHandsOutAClassObjectWhichCannotBeRemoved) {
    ClassOf(*m_Store, SamplerID);
    const auto fast = As<IhwsFastStorage>();
    Ref<IhwsObject> found;
    // The class object is filed under its own class id, and the null id finds it too.
    for (const _GUID& classID : {SamplerID, GUID_NULL}) {
        ASSERT_OK(fast->GetObject(SamplerID, classID, found.put()));
        EXPECT_EQ(I32Of(*found, SamplerRevisionTag), 7);
    }

    // Three ways to remove the class object are tried: by pointer, by id and through a list. The
    // pointer gives an invalid request, while the two that go by id do not find it.
    EXPECT_EQ(fast->RemoveObject(found.get()), HWS_E_INVALID_REQUEST);
    EXPECT_EQ(m_Store->RemoveObject(SamplerID, nullptr), HWS_E_OBJECT_NOT_FOUND);
    const auto list = MakeRef<ChwsChangeList>();
    EXPECT_OK(list->AppendRemoveObjectID(SamplerID, SamplerID));
    EXPECT_EQ(As<IhwsAtomicCommit>()->CommitChanges(list.get(), nullptr), HWS_E_OBJECT_NOT_FOUND);
    EXPECT_THAT(AllClasses(*m_Store), testing::Contains(SamplerID));
}

TEST_F(StoreInterfaces, OnlyTheNumericShortcutsIgnoreTheClass) {
    const _GUID sampler = CommitSampler(5);
    int32_t number = 0;
    EXPECT_OK(m_Store->GetObjectI32Value(sampler, SamplerI32Tag, &number));
    EXPECT_EQ(number, 5);
    // The number goes from 5 to 0 here, as the failed call clears its output. An object's own
    // GetI32 does read this class-level attribute; the shortcut does not.
    EXPECT_EQ(m_Store->GetObjectI32Value(sampler, SamplerRevisionTag, &number), HWS_E_ATTRIBUTE_NOT_FOUND);
    EXPECT_EQ(number, 0);

    Owned<char16_t> vendor;
    EXPECT_OK(m_Store->GetObjectStringValue(IDOf(*New(ModuleID)), DeviceVendorTag, vendor.put()));
    EXPECT_EQ(std::u16string(vendor.get()), u"Example Instruments");
    Ref<IhwsObject> target;
    // A reference that was never set is no error: the answer is S_FALSE.
    EXPECT_EQ(m_Store->GetObjectReferenceValue(sampler, SamplerReferenceTag, target.put()), S_FALSE);
}

TEST_F(StoreInterfaces, PlainBatchesStopAtAFailureAndFastOnesGoOn) {
    // The unknown id stands in the middle, so that a batch that stops at it differs from one that
    // goes on to the third.
    const _GUID ids[] = {CommitSampler(), kNoSuchID, CommitSampler()};
    const _GUID classes[] = {SamplerID, SamplerID, SamplerID};
    const auto fast = As<IhwsFastStorage>();
    IhwsObject* objects[3] = {};
    // Takes over the raw pointers that a batch handed out, which releases them, and tells which
    // slots were filled. It also sets each slot to null, so the next batch starts from an empty
    // array and no reference is released twice.
    const auto takeObjects = [&] {
        std::vector<bool> present;
        for (IhwsObject*& object : objects) present.push_back(bool(Ref<IhwsObject>::Adopt(std::exchange(object, {}))));
        return present;
    };

    EXPECT_EQ(m_Store->GetObjects(0, ids, objects), S_FALSE);
    EXPECT_EQ(m_Store->GetObjects(3, ids, objects), HWS_E_OBJECT_NOT_FOUND);
    EXPECT_THAT(takeObjects(), ElementsAre(true, false, false));
    // A fast batch in which nothing is found answers an error. With two of three found, as in the
    // next call, it answers S_FALSE.
    EXPECT_EQ(fast->GetObjects(1, &ids[1], classes, objects), HWS_E_OBJECT_NOT_FOUND);
    EXPECT_EQ(fast->GetObjects(3, ids, classes, objects), S_FALSE);

    EXPECT_EQ(m_Store->RemoveObjects(3, ids), HWS_E_OBJECT_NOT_FOUND);
    // The plain removal took the first object, stopped at the unknown id and did not put the first
    // one back, so only the third is left.
    EXPECT_THAT(AllObjects(*m_Store), ElementsAre(ids[2]));
    EXPECT_EQ(fast->RemoveObjects(0, objects), E_FAIL);
    // The slots still hold what the fast batch found: the first object, which is removed already,
    // null, and the third. Only the third can still go, hence S_FALSE and an empty store.
    EXPECT_EQ(fast->RemoveObjects(3, objects), S_FALSE);
    EXPECT_THAT(AllObjects(*m_Store), IsEmpty());
    // Removing the objects did not release the caller's pointers to them.
    EXPECT_THAT(takeObjects(), ElementsAre(true, false, true));

    EXPECT_EQ(m_Store->CreateInstances(SamplerID, 0, objects), S_FALSE);
    EXPECT_EQ(m_Store->CreateInstances(kNoSuchID, 2, objects), HWS_E_CLASS_NOT_FOUND);
    EXPECT_OK(m_Store->CreateInstances(SamplerID, 2, objects));
    EXPECT_THAT(takeObjects(), ElementsAre(true, true, false));
}

TEST_F(StoreInterfaces, AnObjectCanBeMadeAgainUnderItsOldIds) {
    constexpr _GUID kOldID{0x01D, 0, 0, {}};
    constexpr int32_t kOldNeoID = 4711;
    Ref<ChwsNeoObject> made;
    // A refused call uses up neither id: the next one takes the same two.
    EXPECT_EQ(Itself().CreateInstanceWithIdentityLocked(kNoSuchID, kOldID, kOldNeoID, true, made.put()),
              HWS_E_CLASS_NOT_FOUND);
    ASSERT_OK(Itself().CreateInstanceWithIdentityLocked(ModuleID, kOldID, kOldNeoID, true, made.put()));
    EXPECT_EQ(Itself().TranslateNeoID(kOldNeoID), made->Record().getID());

    // With the wrapper released and the store reopened, the id that is found comes from the file.
    made.reset();
    Commit();
    Reopen();
    EXPECT_EQ(IDOf(*Find(kOldID)), kOldID);
}

TEST_F(StoreInterfaces, ObjectsOfOthersAreNotRemoved) {
    const auto other = CreateStore(kOtherStoreURL);
    const auto foreign = NewObject(*other);
    EXPECT_EQ(As<IhwsFastStorage>()->RemoveObject(foreign.get()), HWS_E_INVALID_REQUEST);
    EXPECT_EQ(As<IhwsFastStorage>()->RemoveObject(ClassOf(*m_Store, SamplerID).get()), HWS_E_INVALID_REQUEST);
    // The refusal left the object in its own store.
    EXPECT_TRUE(FindObject(*other, IDOf(*foreign)));
}

TEST_F(StoreInterfaces, TheyTellWhichDictionaryDefinesWhat) {
    // Starts as something other than null, so that the check below shows the failed call clearing
    // it.
    _GUID dictionary = kNoSuchID;
    const auto mapping = As<IhwsDictionaryMapping>();
    EXPECT_EQ(mapping->GetDictionary(kNoSuchID, &dictionary), HWS_E_CLASS_NOT_FOUND);
    EXPECT_EQ(dictionary, GUID_NULL);
    EXPECT_OK(mapping->GetDictionary(ChannelID, &dictionary));
    EXPECT_EQ(dictionary, RackDictionaryID);

    Ref<IhwsEnumID> classes;
    EXPECT_EQ(mapping->GetClasses(kNoSuchID, classes.put()), E_FAIL);
    ASSERT_OK(mapping->GetClasses(RackDictionaryID, classes.put()));
    _GUID ids[5];
    uint32_t fetched = 0;
    // Next answers S_OK only when it delivers as many as were asked for, so the dictionary defines
    // at least these five classes.
    EXPECT_OK(classes->Next(5, ids, &fetched));
    EXPECT_THAT(ids, UnorderedElementsAre(DeviceID, ChassisID, ModuleID, ChannelID, SamplerID));

    Ref<IhwsEnumDictionaryDependency> dependencies;
    ASSERT_OK(As<IhwsDictionaryDependencies>()->EnumDependencies(dependencies.put()));
    _hwsDictionaryDependency records[2];
    EXPECT_OK(dependencies->Next(2, records, &fetched));
    // The dependencies come in a fixed order, the rig's dictionary before the rack's.
    EXPECT_EQ(records[0].dictionaryID, RigDictionaryID);
    EXPECT_EQ(std::tuple(records[1].dictionaryID, records[1].firstVersion, records[1].secondVersion),
              std::tuple(RackDictionaryID, 1u, 1u));
}

TEST_F(StoreInterfaces, AFailedImportCommitsNothing) {
    New();
    EXPECT_EQ(m_Store->ImportFromFile(kOtherStoreURL), E_FAIL);
    EXPECT_EQ(m_Store->ImportFromFile(nullptr), E_POINTER);
    // IsDirty answers S_OK for a store with uncommitted changes, so the new object is still
    // pending: neither import committed or reverted it.
    EXPECT_OK(Itself().IsDirty());
}

TEST_F(StoreInterfaces, SavingUnderAnotherNameMovesTheStoreWithItsTransaction) {
    const _GUID before = CommitSampler();
    const _GUID pending = IDOf(*New());
    // A save that fails leaves the store on the file it had, as the path read next shows.
    EXPECT_EQ(Itself().Save(u"/c/no/folder.hws", true), E_FAIL);
    Owned<char16_t> path;
    EXPECT_OK(Itself().GetCurFile(path.put()));
    EXPECT_EQ(std::u16string(path.get()), kDefaultStoreURL);

    EXPECT_OK(Itself().Save(kOtherStoreURL, true));
    // S_FALSE means that nothing is pending: the save took the open transaction along into the new
    // file.
    EXPECT_EQ(Itself().IsDirty(), S_FALSE);
    // The store lets go of the new file, so that it can be opened a second time to look inside.
    EXPECT_OK(Itself().ReleaseDatabase());
    EXPECT_THAT(AllObjects(*OpenStore(kOtherStoreURL)), UnorderedElementsAre(before, pending));
    // The same store object is put back on the old file. That holds only what was committed before
    // the save, so the pending object is missing there.
    EXPECT_OK(Itself().Load(kDefaultStoreURL, 0));
    EXPECT_THAT(AllObjects(*m_Store), ElementsAre(before));
}

TEST_F(StoreInterfaces, AReleasedDatabaseIsFreeAndItsStoreAnswersACode) {
    const _GUID id = CommitSampler(1);
    const auto held = Find(id);
    EXPECT_OK(held->SetI32(SamplerI32Tag, 2));
    Ref<IhwsEnumID> ids;
    EXPECT_OK(m_Store->EnumObjects(nullptr, ids.put()));
    ASSERT_OK(As<IhwsStorageRelease>()->ReleaseDatabase());

    _GUID next;
    uint32_t fetched = 0;
    // The enumerator made before the release answers that it is at its end, not with the error
    // code that the calls below get.
    EXPECT_EQ(ids->Next(1, &next, &fetched), S_FALSE);
    Ref<IhwsObject> object;
    Ref<IhwsClass> type;
    for (const HRESULT result :
         {m_Store->Commit(0, nullptr), m_Store->Revert(), m_Store->GetObject(id, object.put()),
          m_Store->CreateInstance(SamplerID, true, object.put()), m_Store->GetClass(ModuleID, type.put()),
          m_Store->EnumClasses(nullptr, ids.put()), m_Store->RemoveObject(id, nullptr),
          As<IhwsAtomicCommit>()->FinalizeChanges(), As<IhwsChangeTarget>()->BeginChanges(),
          held->SetI32(SamplerI32Tag, 3), held->Clone(true, object.put())}) {
        EXPECT_EQ(result, E_UNEXPECTED);
    }
    // The file opens again although m_Store is still alive. It holds the committed 1, since the
    // uncommitted 2 went with the release and the 3 was refused.
    EXPECT_EQ(I32Of(*FindObject(*OpenStore(), id)), 1);
}

TEST_F(StoreInterfaces, ClearingReferenceArraysIsPartOfTheTransaction) {
    const auto holder = New();
    // The holder refers to itself, so one object is enough to show the array emptied and then
    // restored.
    EXPECT_OK(holder->AddToReferenceArray(SamplerReferenceArrayTag, holder.get()));
    Commit();
    EXPECT_OK(Itself().ClearReferenceArrays(Recognize<ChwsNeoObject>(holder.get(), CLSID_hwsNeoObject).get()));
    EXPECT_THAT(TargetsOf(*holder), IsEmpty());
    EXPECT_OK(m_Store->Revert());
    EXPECT_THAT(TargetsOf(*holder), ElementsAre(IDOf(*holder)));
}

TEST_F(StoreInterfaces, TheProcessWideLockIsRecursiveAndOnlyItsHolderUnlocks) {
    Ref<IhwsCriticalSection> locks[2];
    for (auto& lock : locks) ASSERT_OK(hwsGetProcessWideDatabaseCriticalSection(reinterpret_cast<void**>(lock.put())));
    EXPECT_EQ(hwsGetProcessWideDatabaseCriticalSection(nullptr), E_POINTER);

    EXPECT_OK(locks[0]->Lock());
    CommitSampler();
    EXPECT_EQ(std::async([&] { return locks[1]->Unlock(); }).get(), E_UNEXPECTED);
    // What was locked through the first pointer is unlocked through the second: both stand for one
    // lock. That was the only Lock, so one more Unlock fails, even from the same thread.
    EXPECT_OK(locks[1]->Unlock());
    EXPECT_EQ(locks[0]->Unlock(), E_UNEXPECTED);
}

using ServerModule = StoreFixture;

TEST_F(ServerModule, ServesAStoreAndCanBeLoadedAgain) {
    // The count is also the number of objects expected: each round adds one to the same file, so
    // the second finds two.
    for (const size_t count : {1, 2}) {
        const zo::bsl::osdep::SharedLibrary module(zo::bsl::WString(u"/c/zo-rt/system/hwsin.out"), true, false);
        ASSERT_TRUE(module.isLoaded());
        const auto open = reinterpret_cast<decltype(&hwsinOpenStorage)>(
            module.getFunctionPointer(zo::bsl::String("hwsinOpenStorage"), false));
        // Declared after the module, and therefore released before it: the store's code lives in
        // there.
        Ref<IhwsStorage> store;
        EXPECT_EQ(open(nullptr, 0, store.put()), E_POINTER);
        ASSERT_OK(open(kOtherStoreURL, 0, store.put()));
        NewObject(*store);
        EXPECT_OK(store->Commit(0, nullptr));
        EXPECT_EQ(AllObjects(*store).size(), count);
    }
}

}  // namespace
