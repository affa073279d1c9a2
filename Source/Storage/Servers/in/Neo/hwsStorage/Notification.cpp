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

// The lock keeps the two entries of a list together. The second pins the store until the list has been announced.
HRESULT ChwsNeoStorage::QueueChanges(IhwsChangeList* changes) {
    if (!changes) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    // The announcer goes in as the receiver of the list, and its calls lead back to the Notify
    // methods below.
    return m_Observers.QueueChanges(changes, &m_Announcer);
}

// The Notify methods do not take g_DBGuard themselves. Those about an object add this store, so
// that the manager is told where the change happened.
HRESULT ChwsNeoStorage::NotifyBeginChange(_GUID sourceID) {
    return m_Observers.Manager().NotifyBeginChange(sourceID);
}

HRESULT ChwsNeoStorage::NotifyAddObjectChange(IhwsObject* object) {
    return m_Observers.Manager().NotifyAddObjectChange(this, object);
}

HRESULT ChwsNeoStorage::NotifyRemoveObjectChange(IhwsObject* object) {
    return m_Observers.Manager().NotifyRemoveObjectChange(this, object);
}

// The new values are not passed on: the manager gets only the object and the ids of the changed
// attributes.
HRESULT ChwsNeoStorage::NotifyModifyObjectChange(IhwsObject* object, uint32_t count, const uint32_t* attributes,
                                                 const _hwsValue*) {
    return m_Observers.Manager().NotifyModifyObjectChange(this, object, count, attributes);
}

HRESULT ChwsNeoStorage::NotifyEndChange(_GUID sourceID) {
    return m_Observers.Manager().NotifyEndChange(sourceID);
}

// Only these two interfaces are answered, both with the same pointer. The reference is taken
// before the pointer is handed out.
HRESULT StoreAnnouncer::QueryInterface(const _GUID& id, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (id != InterfaceTraits<IhwsChangeNotify>::ID() && id != InterfaceTraits<IUnknown>::ID()) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IhwsChangeNotify*>(this);
    return S_OK;
}

// The announcer has no count of its own. A reference to it is a pin on the store, so whoever holds
// one keeps the store in place.
uint32_t StoreAnnouncer::AddRef() {
    m_Store.Pin();
    return 1;  // Pins are not counted out.
}

// Gives back one pin, so each AddRef needs exactly one Release. The 1 is a constant and says
// nothing about the pins that remain.
uint32_t StoreAnnouncer::Release() {
    m_Store.Unpin();
    return 1;
}

// This and the methods below hand each call to the store's method of the same name.
HRESULT StoreAnnouncer::NotifyBeginChange(_GUID sourceID) {
    return m_Store.NotifyBeginChange(sourceID);
}

HRESULT StoreAnnouncer::NotifyAddObjectChange(IhwsObject* object) {
    return m_Store.NotifyAddObjectChange(object);
}

HRESULT StoreAnnouncer::NotifyRemoveObjectChange(IhwsObject* object) {
    return m_Store.NotifyRemoveObjectChange(object);
}

HRESULT StoreAnnouncer::NotifyModifyObjectChange(IhwsObject* object, uint32_t count, const uint32_t* attributes,
                                                 const _hwsValue* newValues) {
    return m_Store.NotifyModifyObjectChange(object, count, attributes, newValues);
}

HRESULT StoreAnnouncer::NotifyEndChange(_GUID sourceID) {
    return m_Store.NotifyEndChange(sourceID);
}
