// The least that owns an observer manager.
#pragma once

#include <functional>

#include "Changes/ListFixtures.h"
#include "Common/hwsObserverManagerOwner.h"

class FakeStore final : public Implements<IhwsChangeNotify> {
public:
    // The manager is stopped first, so onDestroyed runs once Stop has returned. Both members still
    // exist here, since members are destroyed after the destructor's body.
    ~FakeStore() override {
        observers.Stop();
        if (onDestroyed) onDestroyed();
    }

    HRESULT Observe(IhwsStorageObserver* observer) { return observers.AddObserver(hwsObserveAll, GUID_NULL, observer); }

    // g_DBGuard stays held until QueueChanges has returned. The store hands itself over with the
    // list, and the Notify methods below are what its interface offers.
    void Commit(const List& list) {
        const std::lock_guard lock(g_DBGuard);
        observers.QueueChanges(list.get(), this);
    }

    HRESULT NotifyBeginChange(_GUID source) override { return observers.Manager().NotifyBeginChange(source); }
    HRESULT NotifyEndChange(_GUID source) override { return observers.Manager().NotifyEndChange(source); }

    // Stands for a store that cannot allocate the wrapper of an object.
    HRESULT NotifyAddChildObjectChange(IhwsObject*) override { throw std::bad_alloc(); }

    HRESULT NotifyAddObjectChange(IhwsObject* object) override {
        return observers.Manager().NotifyAddObjectChange(nullptr, object);
    }
    HRESULT NotifyRemoveObjectChange(IhwsObject* object) override {
        return observers.Manager().NotifyRemoveObjectChange(nullptr, object);
    }
    // The new values stop here: the manager is told which attributes changed, but not to what.
    HRESULT NotifyModifyObjectChange(IhwsObject* object, uint32_t count, const uint32_t* attributes,
                                     const _hwsValue*) override {
        return observers.Manager().NotifyModifyObjectChange(nullptr, object, count, attributes);
    }

    ObserverManagerOwner observers;
    std::function<void()> onDestroyed;
};
