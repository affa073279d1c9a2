/*
 * Carries out the writes, clones and nested reads of the wrappers that a client hands out. Writes
 * and clones reach the client through its link and run inside its Change, which makes them part of
 * its transaction. An object read from a class is wrapped twice, first as a configuration object
 * and then as a read-only client object.
 */
#include "Servers/in/Neo/hwsInProcessClientCfg/ClientObject.h"

#include <algorithm>

HRESULT ChwsInProcessClientBlob::Write(HRESULT (IhwsBlob::*write)(uint32_t, const uint8_t*), uint32_t count,
                                       const uint8_t* bytes) {
    // Refused before the client is reached, so unlike an object's refused write this one does not
    // join the transaction.
    if (m_IsReadOnly) return HWS_E_READ_ONLY;
    return m_Client.With(
        [&](ChwsInProcessClientCfg& client) { return client.Change([&] { return (*m_Inner.*write)(count, bytes); }); });
}

ChwsInProcessClientObject::ChwsInProcessClientObject(ChwsInProcessClientCfg& client, IhwsObject* inner)
    : ClientWrapper(client, inner, /*readOnly=*/false), m_ClassAttributes(client.FindClassAttributes(*inner)) {}

bool ChwsInProcessClientObject::IsClassAttribute(uint32_t attribute) const {
    // The binary search relies on the attribute ids being in ascending order.
    return m_ClassAttributes && std::binary_search(m_ClassAttributes->begin(), m_ClassAttributes->end(), attribute);
}

HRESULT ChwsInProcessClientObject::GetInnerObject(IhwsObject** inner) const {
    *inner = Ref<IhwsObject>(m_Inner).detach();
    return S_OK;
}

Ref<IhwsObject> ChwsInProcessClientObject::StandIn(uint32_t attribute) {
    if (!IsClassAttribute(attribute)) return nullptr;

    // Without a class to ask, the object's own read falls back to it.
    Ref<IhwsClass> type;
    GetClass(type.put());
    return type;
}

HRESULT ChwsInProcessClientObject::Write(WriteKind kind, uint32_t attribute, FunctionRef<HRESULT> write) {
    return m_Client.With([&](ChwsInProcessClientCfg& client) {
        return client.Change([&] {
            // The class-level test comes first, so for such an attribute a kind other than kSet
            // answers E_FAIL even on a read-only object.
            if (IsClassAttribute(attribute)) return kind == WriteKind::kSet ? HWS_E_READ_ONLY : E_FAIL;
            return m_IsReadOnly ? HWS_E_READ_ONLY : write();
        });
    });
}

HRESULT ChwsInProcessClientObject::MakeClone(FunctionRef<HRESULT> clone) {
    return m_Client.With([&](ChwsInProcessClientCfg& client) { return client.Change(clone); });
}

HRESULT ChwsInProcessClientObject::GetStorage(IhwsStorage** storage) {
    // Cleared up front, so the caller finds null if the client has gone.
    if (!storage) return E_POINTER;
    *storage = nullptr;
    return m_Client.With([&](ChwsInProcessClientCfg& client) { return client.HandOut(storage); });
}

HRESULT ChwsInProcessClientObject::Unwrap(IhwsObject* outer, Ref<IhwsObject>& inner) {
    const auto own = Recognize<ChwsInProcessClientObject>(outer, CLSID_hwsIpcObject);
    return own ? own->GetInnerObject(inner.put()) : E_INVALIDARG;
}

HRESULT ChwsInProcessClientClass::GetClass(IhwsClass** type) {
    // A class answers with itself, with a reference added for the caller.
    if (!type) return E_POINTER;
    *type = Ref<IhwsClass>(this).detach();
    return S_OK;
}

HRESULT ChwsInProcessClientClass::GetReferenceArray(uint32_t attribute, uint32_t capacity, IhwsObject** targets,
                                                    uint32_t* count) {
    if (capacity == 0) return ClientWrapper::GetReferenceArray(attribute, capacity, nullptr, count);

    // A local count is needed because the result depends on it while the caller's pointer may be
    // null. If 3 targets are fetched and the inner call fails, the answer is S_OK; if none is
    // fetched, the inner result is passed on.
    uint32_t fetched = 0;
    const HRESULT result = ClientWrapper::GetReferenceArray(attribute, capacity, targets, &fetched);
    if (count) *count = fetched;
    return fetched != 0 ? S_OK : result;
}

HRESULT ChwsInProcessClientClass::WrapObject(IhwsObject* stored, IhwsObject** outer) {
    return m_Client.With([&](ChwsInProcessClientCfg& client) {
        Ref<IhwsObject> inner;
        ChwsInProcessClientObject* object = nullptr;
        HWS_RETURN_IF_FAILED(client.WrapStorageObject(stored, inner.put()));
        HWS_RETURN_IF_FAILED(HandOutNew<ChwsInProcessClientObject>(&object, client, inner.get()));
        // The flag is a plain bool that any task may read later, so it is set before the caller
        // gets the object.
        object->SetReadOnly();
        *outer = object;
        return S_OK;
    });
}
