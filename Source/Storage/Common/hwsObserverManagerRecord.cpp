/*
 * Turns each piece of news for one observer into a call on an interface that the observer offers.
 * Each handler passes its call as a lambda to Guarded, and m_Failed is shared by them, so an
 * exception in one handler silences the others too. The three object handlers consult Wants first,
 * while begin, end and list calls reach an observer whatever its mask or class filter.
 */
#include "Common/hwsObserverManagerRecord.h"

template <typename Call>
HRESULT ChwsObserverManager::XObserver::Guarded(Call call) {
    if (m_Failed) return E_FAIL;
    try {
        // A failure that the observer returns is passed on and leaves m_Failed alone, so it is
        // called again next time.
        return call();
    } catch (...) {
        m_Failed = true;
        return E_FAIL;
    }
}

ChwsObserverManager::XObserver::XObserver(IhwsStorageObserver* observer, uint32_t mask, const _GUID& classFilter)
    : m_Observer(observer), m_Mask(mask), m_ClassFilter(classFilter) {
    // Asking for interfaces already calls into the observer. An exception here does not leave the
    // constructor: the record is built with m_Failed set.
    Guarded([&] {
        Query(observer, m_Observer2);
        Query(observer, m_ConnectionObserver);
        return Query(observer, m_Observer3);
    });
}

bool ChwsObserverManager::XObserver::Wants(uint32_t event, IhwsObject* object) const {
    // hwsObserveAll is matched as a whole value. For other masks the event's bit decides, so a
    // mask of just hwsObserveAdded turns hwsObserveRemoved away before the object is touched.
    if (m_Mask != hwsObserveAll && (m_Mask & event) == 0) return false;
    int32_t index = 0;
    return m_ClassFilter == GUID_NULL || object->IsType(1, &m_ClassFilter, &index) == S_OK;
}

HRESULT ChwsObserverManager::XObserver::NotifyBeginChange(uint32_t position) {
    return Guarded([&] { return m_Observer->OnBeginChange(position); });
}

HRESULT ChwsObserverManager::XObserver::NotifyBeginChange3(const _GUID& sourceID) {
    return Guarded([&] { return m_Observer3 ? m_Observer3->OnBeginChange3(sourceID) : S_OK; });
}

HRESULT ChwsObserverManager::XObserver::NotifyAddObjectChange(IhwsStorage* source, IhwsObject* object) {
    return Guarded([&] { return Wants(hwsObserveAdded, object) ? m_Observer->OnObjectAdded(source, object) : S_OK; });
}

HRESULT ChwsObserverManager::XObserver::NotifyRemoveObjectChange(IhwsStorage* source, IhwsObject* object,
                                                                 uint32_t word) {
    return Guarded([&] {
        // An object that does not implement GetClass is a mere id, and of no use to an observer that expects to read
        // it.
        if (m_Observer2 && object->GetClass(nullptr) == E_NOTIMPL) return S_OK;
        if (!Wants(hwsObserveRemoved, object)) return S_OK;
        if (m_Observer2) return m_Observer2->OnObjectRemoved2(source, object);

        // The plain interface takes the object's id and the word, which OnObjectRemoved2 is not
        // given.
        _GUID id = GUID_NULL;
        object->GetID(&id);
        return m_Observer->OnObjectRemoved(source, id, word);
    });
}

HRESULT ChwsObserverManager::XObserver::NotifyModifyObjectChange(IhwsStorage* source, IhwsObject* object,
                                                                 uint32_t count, const uint32_t* attributes) {
    return Guarded([&] {
        if (!Wants(hwsObserveModified, object)) return S_OK;
        return m_Observer->OnObjectModified(source, object, count, attributes);
    });
}

HRESULT ChwsObserverManager::XObserver::NotifyEndChange(uint32_t position) {
    return Guarded([&] { return m_Observer->OnEndChange(position); });
}

HRESULT ChwsObserverManager::XObserver::NotifyEndChange3(const _GUID& sourceID) {
    return Guarded([&] { return m_Observer3 ? m_Observer3->OnEndChange3(sourceID) : S_OK; });
}

HRESULT ChwsObserverManager::XObserver::DeliverChangeList(IhwsChangeList* changes) {
    return Guarded([&] { return m_ConnectionObserver ? m_ConnectionObserver->OnChangeList(changes) : S_OK; });
}

HRESULT ChwsObserverManager::XObserver::DeliverChangeList2(IhwsChangeList* changes) {
    return Guarded([&] { return m_ConnectionObserver ? m_ConnectionObserver->OnChangeList2(changes) : S_OK; });
}
