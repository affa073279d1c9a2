// A fresh target with a store on it. Link hws_store_fixture.
//
// A helper throws when its call fails, which fails the test.
#pragma once

#include <cstdint>

#include "Support/Objects.h"
#include "Support/TargetRoot.h"

Ref<IhwsStorage> CreateStore(const char16_t* url = kDefaultStoreURL);
Ref<IhwsStorage> OpenStore(const char16_t* url = kDefaultStoreURL);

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

    _GUID CommitSampler(int32_t number = 0) { return ::CommitSampler(*m_Store, number); }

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
