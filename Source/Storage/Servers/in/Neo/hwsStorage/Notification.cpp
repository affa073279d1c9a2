// Observers and notifiers, and the way of a committed list to them.
#include <mutex>

#include "Common/DatabaseGuard.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"

HRESULT ChwsNeoStorage::AddObserver(uint32_t mask, _GUID classFilter, IhwsStorageObserver* observer) {
    return m_Observers.AddObserver(mask, classFilter, observer);
}

HRESULT ChwsNeoStorage::RemoveObserver(IhwsStorageObserver* observer) {
    return m_Observers.RemoveObserver(observer);
}

HRESULT ChwsNeoStorage::AddNotifier(IhwsChangeListNotifier* notifier) {
    return m_Observers.AddNotifier(notifier);
}

HRESULT ChwsNeoStorage::RemoveNotifier(IhwsChangeListNotifier* notifier) {
    return m_Observers.RemoveNotifier(notifier);
}

// The lock keeps the two entries of a list together. The second holds a reference on the store, which therefore lives
// until the list has been announced.
HRESULT ChwsNeoStorage::QueueChanges(IhwsChangeList* changes) {
    if (!changes) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    return m_Observers.QueueChanges(changes, this);
}

HRESULT ChwsNeoStorage::NotifyBeginChange(_GUID sourceID) {
    return m_Observers.Manager().NotifyBeginChange(sourceID);
}

HRESULT ChwsNeoStorage::NotifyAddObjectChange(IhwsObject* object) {
    return m_Observers.Manager().NotifyAddObjectChange(this, object);
}

HRESULT ChwsNeoStorage::NotifyRemoveObjectChange(IhwsObject* object) {
    return m_Observers.Manager().NotifyRemoveObjectChange(this, object);
}

HRESULT ChwsNeoStorage::NotifyModifyObjectChange(IhwsObject* object, uint32_t count, const uint32_t* attributes,
                                                 const _hwsValue*) {
    return m_Observers.Manager().NotifyModifyObjectChange(this, object, count, attributes);
}

HRESULT ChwsNeoStorage::NotifyEndChange(_GUID sourceID) {
    return m_Observers.Manager().NotifyEndChange(sourceID);
}
