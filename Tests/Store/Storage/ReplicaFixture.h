// A default store that makes lists, and a second store that takes them through a stream.
#pragma once

#include <utility>

#include "Changes/ChangeList.h"
#include "FamilyFixture.h"
#include "Support/StreamedList.h"
#include "Support/StubObject.h"

// What a saved list names a target by that it did not hold. No object of a store has that id.
class UnknownTarget final : public StubObject {
public:
    explicit UnknownTarget(Ref<IhwsClass> type) : StubObject(hwsUnknownReference), m_Class(std::move(type)) {}

    HRESULT GetClass(IhwsClass** type) override {
        *type = Ref<IhwsClass>(m_Class).detach();
        return S_OK;
    }

private:
    Ref<IhwsClass> m_Class;
};

// The default store makes the lists, and a second one takes them.
class ChangeTarget : public FamilyFixture {
protected:
    ChangeTarget() { AllClasses(*m_Replica); }  // So that no later lookup writes to its file.

    HRESULT Apply(IhwsChangeList& changes) {
        return TryQuery<IhwsAtomicCommit>(m_Replica.get())->CommitChanges(SavedAndLoaded(changes).get(), nullptr);
    }

    void Replicate() { ASSERT_OK(Apply(*TakeChanges())); }

    void ReopenReplica() {
        m_Replica.reset();
        m_Replica = OpenStore(kOtherStoreURL);
    }

    Ref<IhwsObject> Replicated(const Ref<IhwsObject>& object) { return FindObject(*m_Replica, IDOf(*object)); }

    static void Modify(IhwsChangeList& list, const Ref<IhwsObject>& object, uint32_t attribute,
                       const _hwsValue& value) {
        EXPECT_OK(list.AppendModifyObject(object.get(), attribute, nullptr, &value, false));
    }

    Ref<IhwsStorage> m_Replica = CreateStore(kOtherStoreURL);
};
