/*
 * Stands between callers and a store object: class and storage come from the configuration, what
 * the store hands out is wrapped, and a wrapper passed in is turned back into its store object.
 * The store object itself is reached through GetWrappedObject or QueryInterface, and Unwrap tries
 * them in that order. Either way the receiver gets a reference of its own.
 */
#include "Servers/in/Neo/hwsConfiguration/CfgObject.h"

#include "Servers/in/Neo/hwsConfiguration/Configuration.h"
#include "Servers/in/Neo/hwsConfiguration/TargetEnumerator.h"

HRESULT ChwsCfgObject::GetWrappedObject(IhwsObject** stored) const {
    *stored = Ref<IhwsObject>(m_Inner).detach();
    return S_OK;
}

HRESULT ChwsCfgObject::QueryInterface(const _GUID& id, void** out) {
    if (!out || id != CLSID_hwsNeoObject) return InstanceForwarder::QueryInterface(id, out);
    *out = Ref<IhwsObject>(m_Inner).detach();
    return S_OK;
}

HRESULT ChwsCfgObject::GetClass(IhwsClass** type) {
    if (!type) return E_POINTER;
    *type = nullptr;

    _GUID classID;
    HWS_RETURN_IF_FAILED(GetClassID(&classID));
    return m_Configuration.GetClass(classID, type);
}

HRESULT ChwsCfgObject::GetStorage(IhwsStorage** storage) {
    return m_Configuration.GetStorage(storage);
}

HRESULT ChwsCfgObject::WrapObject(IhwsObject* stored, IhwsObject** object) {
    return m_Configuration.WrapObject(stored, object);
}

HRESULT ChwsCfgObject::WrapIDs(IhwsEnumID* stored, IhwsEnumID** ids) {
    return TargetEnumerator<ChwsCfgConfiguration>::Wrap(m_Configuration, stored, ids);
}

HRESULT ChwsCfgObject::Unwrap(IhwsObject* object, Ref<IhwsObject>& stored) {
    if (const auto own = Recognize<ChwsCfgObject>(object, CLSID_hwsCfgObject))
        return own->GetWrappedObject(stored.put());

    // An object that is not one of these wrappers must name its store object itself. The reference
    // that it answers with is adopted, not counted again.
    void* answer = nullptr;
    if (Failed(object->QueryInterface(CLSID_hwsNeoObject, &answer)) || !answer) return E_FAIL;
    stored = Ref<IhwsObject>::Adopt(static_cast<IhwsObject*>(answer));
    return S_OK;
}
