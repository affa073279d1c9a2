// Inside the observer manager: one registered observer.
#pragma once

#include <cstdint>

#include "Common/hwsObserverManager.h"
#include "hws/Ref.h"

// Applies the observer's mask and class filter, and catches what it throws. After one exception the observer stays
// registered but is never called again, and every handler answers E_FAIL. Otherwise a handler answers what the observer
// does, or S_OK when it was not to be called. Only the events task uses a record.
class ChwsObserverManager::XObserver {
public:
    XObserver(IhwsStorageObserver* observer, uint32_t mask, const _GUID& classFilter);

    bool IsFor(const IhwsStorageObserver* observer) const { return m_Observer.get() == observer; }

    HRESULT NotifyBeginChange(uint32_t position);
    HRESULT NotifyBeginChange3(const _GUID& sourceID);
    HRESULT NotifyAddObjectChange(IhwsStorage* source, IhwsObject* object);
    HRESULT NotifyRemoveObjectChange(IhwsStorage* source, IhwsObject* object, uint32_t word);
    HRESULT NotifyModifyObjectChange(IhwsStorage* source, IhwsObject* object, uint32_t count,
                                     const uint32_t* attributes);
    HRESULT NotifyEndChange(uint32_t position);
    HRESULT NotifyEndChange3(const _GUID& sourceID);
    HRESULT DeliverChangeList(IhwsChangeList* changes);
    HRESULT DeliverChangeList2(IhwsChangeList* changes);

private:
    template <typename Call>
    HRESULT Guarded(Call call);

    bool Wants(uint32_t event, IhwsObject* object) const;

    Ref<IhwsStorageObserver> m_Observer;
    Ref<IhwsStorageObserver2> m_Observer2;
    Ref<IhwsConnectionObserver> m_ConnectionObserver;
    Ref<IhwsStorageObserver3> m_Observer3;
    uint32_t m_Mask;
    _GUID m_ClassFilter;
    bool m_Failed = false;
};
