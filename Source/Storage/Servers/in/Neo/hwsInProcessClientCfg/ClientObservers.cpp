/*
 * Turns the store's change notifications into calls on the client's observer manager, with the
 * client's own wrappers in place of the store's objects. A list is bracketed by NotifyBeginChange
 * and NotifyEndChange; the outermost begin decides whether it is told, and the calls up to its end
 * follow that decision. References on this object become pins on the client.
 */
#include "Servers/in/Neo/hwsInProcessClientCfg/ClientObservers.h"

#include "Servers/in/Neo/hwsInProcessClientCfg/ClientCfg.h"

HRESULT ClientObservers::Add(uint32_t mask, const _GUID& classFilter, IhwsStorageObserver* observer) {
    return observer ? m_Manager.AddObserver(mask, classFilter, observer) : E_FAIL;
}

HRESULT ClientObservers::QueryInterface(const _GUID& id, void** out) {
    return m_Client.QueryInterface(id, out);
}

uint32_t ClientObservers::AddRef() {
    m_Client.Pin();
    return 1;  // Pins are not counted out.
}

uint32_t ClientObservers::Release() {
    m_Client.Unpin();
    return 1;
}

template <typename Tell>
HRESULT ClientObservers::TellAbout(IhwsObject* stored, Tell tell) {
    // Tested before the null check, so a list that is not told answers S_OK whatever object it
    // names.
    if (!m_IsTelling) return S_OK;
    if (!stored) return E_POINTER;

    Ref<IhwsObject> inner;
    Ref<IhwsObject> object;
    HWS_RETURN_IF_FAILED(m_Client.WrapStorageObject(stored, inner.put()));
    HWS_RETURN_IF_FAILED(m_Client.WrapObject(inner.get(), object.put()));
    return tell(m_Manager.Manager(), object.get());
}

HRESULT ClientObservers::NotifyBeginChange(_GUID sourceID) {
    // Nested lists share the outermost decision: begin, begin, end, end takes the depth through 1,
    // 2, 1, 0, and only the first begin sets m_IsTelling.
    if (m_Depth++ == 0) m_IsTelling = m_Manager.HasManager() && !m_IsMuted;
    if (!m_IsTelling) return S_OK;

    // Noted before any observer is told, so that ClientState recognises the calls that observers
    // make on this task.
    m_Client.m_State.NoteEventsTask();
    return m_Manager.Manager().NotifyBeginChange(sourceID);
}

HRESULT ClientObservers::NotifyAddObjectChange(IhwsObject* stored) {
    return TellAbout(stored, [&](ChwsObserverManager& manager, IhwsObject* object) {
        return manager.NotifyAddObjectChange(&m_Client, object);
    });
}

HRESULT ClientObservers::NotifyRemoveObjectChange(IhwsObject* stored) {
    return TellAbout(stored, [&](ChwsObserverManager& manager, IhwsObject* object) {
        return manager.NotifyRemoveObjectChange(&m_Client, object);
    });
}

HRESULT ClientObservers::NotifyModifyObjectChange(IhwsObject* stored, uint32_t count, const uint32_t* attributes,
                                                  const _hwsValue*) {
    return TellAbout(stored, [&](ChwsObserverManager& manager, IhwsObject* object) {
        return manager.NotifyModifyObjectChange(&m_Client, object, count, attributes);
    });
}

HRESULT ClientObservers::NotifyEndChange(_GUID sourceID) {
    // An end without a begin leaves the depth at 0; wrapping round would stop later begins from
    // deciding.
    if (m_Depth != 0) --m_Depth;
    return m_IsTelling ? m_Manager.Manager().NotifyEndChange(sourceID) : S_OK;
}
