#include "Servers/in/Neo/hwsExpertManager/IppConfiguration.h"

#include "Common/ScopeExit.h"
#include "Servers/in/Neo/hwsExpertManager/IppObject.h"

HRESULT ChwsIppConfiguration::WrapObject(IhwsObject* inner, IhwsObject** proxy) {
    if (!inner) return E_INVALIDARG;
    if (!proxy) return E_POINTER;
    return HandOutNew<ChwsIppObject>(proxy, inner, *this);
}

HRESULT ChwsIppConfiguration::WrapClass(IhwsClass* inner, IhwsClass** proxy) {
    if (!inner) return E_INVALIDARG;
    if (!proxy) return E_POINTER;
    return HandOutNew<ChwsIppNeoClass>(proxy, inner, *this);
}

HRESULT ChwsIppConfiguration::UnwrapObject(IhwsObject* proxy, IhwsObject** inner) {
    if (!proxy) return E_INVALIDARG;
    if (!inner) return E_POINTER;

    const auto own = Recognize<ChwsIppObject>(proxy, CLSID_ChwsIppObject);
    *inner = own ? own->GetInnerObject() : nullptr;
    return own ? S_OK : E_NOINTERFACE;
}

HRESULT ChwsIppConfiguration::Commit(uint32_t flags, IhwsError** error) {
    return Change([&] {
        ScopeExit unlockAfterException([&] { m_TaskLock.Unlock(); });
        const HRESULT result = m_Inner->Commit(flags, error);
        unlockAfterException.Dismiss();

        if (result == HWS_S_COMMIT_IN_PROGRESS) return S_OK;
        HWS_RETURN_IF_FAILED(m_TaskLock.Unlock());
        return result;
    });
}

HRESULT ChwsIppConfiguration::Revert() {
    return Change([&] {
        const ScopeExit unlock([&] { m_TaskLock.Unlock(); });
        return m_Inner->Revert();
    });
}

HRESULT ChwsIppConfiguration::GetClass(_GUID classID, IhwsClass** type) {
    return HandOutWrapped(
        type, [&](IhwsClass** inner) { return m_Inner->GetClass(classID, inner); },
        [&](IhwsClass* inner, IhwsClass** proxy) { return WrapClass(inner, proxy); });
}

HRESULT ChwsIppConfiguration::AddObjectAsRemote(IhwsObject* object) {
    if (!object) return E_POINTER;
    return Change([&] {
        IhwsObject* inner = nullptr;
        UnwrapObject(object, &inner);
        return m_Inner->AddObjectAsRemote(inner);
    });
}

HRESULT ChwsIppConfiguration::DeployToStorage(IhwsObject* object, IhwsStorage* storage) {
    if (!object) return E_POINTER;

    IhwsObject* inner = nullptr;
    UnwrapObject(object, &inner);
    return m_Inner->DeployToStorage(inner, storage);
}

HRESULT ChwsIppConfiguration::EnumObjects(IhwsQuery* query, IhwsEnumObject** objects) {
    return HandOutWrapped(
        objects, [&](IhwsEnumObject** inner) { return Forward(&IhwsFastStorage::EnumObjects, query, inner); },
        [&](IhwsEnumObject* inner, IhwsEnumObject** proxy) {
            return HandOutNew<ChwsIppEnumObject>(proxy, *this, inner);
        });
}
