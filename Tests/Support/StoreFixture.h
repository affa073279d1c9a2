// A fresh target with a store on it, and helpers that keep tests of stores short. Link hws_store_fixture.
//
// A helper throws when its call fails, which fails the test.
#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RackDictionary.h"
#include "Support/TargetRoot.h"
#include "hws/hws.h"

#define EXPECT_OK(...) EXPECT_EQ((__VA_ARGS__), S_OK)
#define ASSERT_OK(...) ASSERT_EQ((__VA_ARGS__), S_OK)

inline constexpr const char16_t* kDefaultStoreURL = u"/c/zo-rt/system/config3.hws";
inline constexpr const char* kDefaultStorePath = "/c/zo-rt/system/config3.hws";
inline constexpr const char16_t* kOtherStoreURL = u"/c/zo-rt/system/other.hws";
inline constexpr const char* kOtherStorePath = "/c/zo-rt/system/other.hws";

Ref<IhwsStorage> CreateStore(const char16_t* url = kDefaultStoreURL);
Ref<IhwsStorage> OpenStore(const char16_t* url = kDefaultStoreURL);

Ref<IhwsObject> NewObject(IhwsStorage& store, const _GUID& classID = SamplerID, bool initialise = true);
Ref<IhwsObject> FindObject(IhwsStorage& store, const _GUID& id);  // null when there is none
Ref<IhwsClass> ClassOf(IhwsStorage& store, const _GUID& classID);

// Sorted.
std::vector<_GUID> AllObjects(IhwsStorage& store);
std::vector<_GUID> AllClasses(IhwsStorage& store);

_GUID IDOf(IhwsObject& object);
int32_t I32Of(IhwsObject& object, uint32_t attribute = SamplerI32Tag);
std::u16string StringOf(IhwsObject& object, uint32_t attribute = SamplerStringTag);

// GUID_NULL for a reference that is empty or dangles. The array leaves out what has been removed.
_GUID TargetOf(IhwsObject& object, uint32_t attribute = SamplerReferenceTag);
std::vector<_GUID> TargetsOf(IhwsObject& object, uint32_t attribute = SamplerReferenceArrayTag);

// The staged root, and no store until the test makes one. A test lets go of its objects before the store goes.
class StoreFixture : public testing::Test {
protected:
    void Create() { m_Store = CreateStore(); }

    // A restart, as far as the store can tell: what is uncommitted is lost.
    void Reopen() {
        m_Store.reset();
        m_Store = OpenStore();
    }

    void Commit() { ASSERT_OK(m_Store->Commit(0, nullptr)); }

    Ref<IhwsObject> New(const _GUID& classID = SamplerID) { return NewObject(*m_Store, classID); }
    Ref<IhwsObject> Find(const _GUID& id) { return FindObject(*m_Store, id); }

    // Commits a new sampler with that number, and whatever else is pending.
    _GUID CommitSampler(int32_t number = 0);

    template <typename Interface>
    Ref<Interface> As() {
        return TryQuery<Interface>(m_Store.get());
    }

    TargetRoot m_Root{TargetRoot::kStaged};
    Ref<IhwsStorage> m_Store;
};

// The same with an empty default store.
class CreatedStoreFixture : public StoreFixture {
protected:
    CreatedStoreFixture() { Create(); }
};
