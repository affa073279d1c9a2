// The objects, classes and enumerators that experts are given. Whatever they lead to is a proxy again. They do not
// count the configuration's proxy, which must outlive them.
#pragma once

#include <cstdint>

#include "Servers/in/Neo/hwsConfiguration/EnumeratorForwarder.h"
#include "Servers/in/Neo/hwsConfiguration/ObjectForwarder.h"
#include "Servers/in/Neo/hwsConfiguration/TargetEnumerator.h"
#include "Servers/in/Neo/hwsExpertManager/IppConfiguration.h"
#include "hws/ClassIDs.h"

// What the proxies of objects and classes share.
template <typename Forwarder>
class IppProxy : public Forwarder {
public:
    HRESULT GetStorage(IhwsStorage** storage) override { return m_Configuration.GetStorage(storage); }

protected:
    template <typename Inner>
    IppProxy(Inner* inner, ChwsIppConfiguration& configuration) : Forwarder(inner), m_Configuration(configuration) {}

    ChwsIppConfiguration& m_Configuration;

private:
    HRESULT WrapObject(IhwsObject* inner, IhwsObject** proxy) override {
        return m_Configuration.WrapObject(inner, proxy);
    }
    HRESULT WrapClass(IhwsClass* inner, IhwsClass** proxy) override { return m_Configuration.WrapClass(inner, proxy); }
    HRESULT WrapIDs(IhwsEnumID* inner, IhwsEnumID** proxy) override {
        return TargetEnumerator<ChwsIppConfiguration>::Wrap(m_Configuration, inner, proxy);
    }
};

// Reads take no lock. Writes, Commit and Revert are changes of the configuration's proxy, and take the task lock as its
// own do. A target that is no proxy answers E_INVALIDARG.
class ChwsIppObject final : public IppProxy<InstanceForwarder<KnownAs<CLSID_ChwsIppObject>, RefusalKeepsOut>> {
public:
    ChwsIppObject(IhwsObject* inner, ChwsIppConfiguration& configuration) : IppProxy(inner, configuration) {}

    // Carries no reference.
    IhwsObject* GetInnerObject() const { return m_Inner.get(); }

    using IppProxy::GetReferenceArray;
    HRESULT GetReferenceArray(uint32_t attribute, uint32_t capacity, _GUID classID, IhwsObject** targets,
                              uint32_t* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        if (capacity == 0)
            return Call(&IhwsFastObject::GetReferenceArray, attribute, capacity, classID, nullptr, count);
        return IppProxy::GetReferenceArray(attribute, capacity, classID, targets, count);
    }

private:
    HRESULT Change(FunctionRef<HRESULT> change) override { return m_Configuration.Change(change); }

    HRESULT Unwrap(IhwsObject* proxy, Ref<IhwsObject>& inner) override {
        IhwsObject* borrowed = nullptr;
        if (Failed(m_Configuration.UnwrapObject(proxy, &borrowed))) return E_INVALIDARG;
        inner = Ref<IhwsObject>(borrowed);
        return S_OK;
    }
};

// Answers E_FAIL to everything that would change the class.
class ChwsIppNeoClass final : public IppProxy<ClassForwarder<RefusalKeepsOut>> {
public:
    ChwsIppNeoClass(IhwsClass* inner, ChwsIppConfiguration& configuration) : IppProxy(inner, configuration) {}

    HRESULT Clone(int32_t, IhwsObject**) override { return E_FAIL; }
    HRESULT SetAccess(uint32_t) override { return E_FAIL; }

private:
    HRESULT Write(WriteKind, uint32_t, FunctionRef<HRESULT>) override { return E_FAIL; }
    HRESULT Change(FunctionRef<HRESULT>) override { return E_FAIL; }
};

class ChwsIppEnumObject final : public ObjectEnumeratorForwarder<ChwsIppEnumObject, ChwsIppConfiguration&> {
public:
    using ObjectEnumeratorForwarder::ObjectEnumeratorForwarder;
};
