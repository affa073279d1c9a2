// The objects that the shared configuration hands out.
#pragma once

#include "Servers/in/Neo/hwsConfiguration/ObjectForwarder.h"
#include "hws/ClassIDs.h"
#include "hws/Value.h"

class ChwsCfgConfiguration;

// Wraps one store object, so that no caller holds a bare one: the objects that it leads to are wrapped too, and its
// class and storage are the configuration's. That is not counted, and must outlive it. Any task may call.
class ChwsCfgObject : public InstanceForwarder<IhwsRootObject, IhwsPersistStream, KnownAs<CLSID_hwsCfgObject>> {
public:
    HRESULT GetWrappedObject(IhwsObject** stored) const;

    // Reads the class id without consulting any expert.
    HRESULT GetClassID(_GUID* classID) const { return m_Inner->GetGuid(HwClassIDTag, classID); }

    // CLSID_hwsNeoObject answers the store object, so the store accepts this object in its place.
    HRESULT QueryInterface(const _GUID& id, void** out) override;

    HRESULT GetClass(IhwsClass** type) override;
    HRESULT GetStorage(IhwsStorage** storage) override;

    HRESULT SetRoot(int32_t root) override { return Call(&IhwsRootObject::SetRoot, root); }
    HRESULT IsRoot() override { return Call(&IhwsRootObject::IsRoot); }
    HRESULT Save(IhwsOutputStream* stream) override { return Call(&IhwsPersistStream::Save, stream); }
    HRESULT Load(IhwsInputStream* stream) override { return Call(&IhwsPersistStream::Load, stream); }

protected:
    ChwsCfgObject(ChwsCfgConfiguration& configuration, IhwsObject* stored)
        : InstanceForwarder(stored), m_Configuration(configuration) {}

    ChwsCfgConfiguration& Configuration() const { return m_Configuration; }

private:
    HRESULT WrapObject(IhwsObject* stored, IhwsObject** object) override;
    HRESULT WrapIDs(IhwsEnumID* stored, IhwsEnumID** ids) override;
    HRESULT Unwrap(IhwsObject* object, Ref<IhwsObject>& stored) override;

    ChwsCfgConfiguration& m_Configuration;
};

// A configuration object that consults no expert.
class ChwsCfgDumbObject final : public ChwsCfgObject {
public:
    ChwsCfgDumbObject(ChwsCfgConfiguration& configuration, IhwsObject* stored) : ChwsCfgObject(configuration, stored) {}
};
