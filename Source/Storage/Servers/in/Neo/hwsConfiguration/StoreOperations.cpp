// The operations of the store that the configuration does more with than pass them on.
#include <new>
#include <utility>

#include "Servers/in/Neo/hwsConfiguration/CfgObject.h"
#include "Servers/in/Neo/hwsConfiguration/Configuration.h"
#include "Servers/in/Neo/hwsConfiguration/SmartObject.h"
#include "Servers/in/Neo/hwsExpertManager/IppConfiguration.h"
#include "Servers/in/Neo/hwsObject/RecordEnumerators.h"

namespace {

// A resource expert that removes objects which may be gone already, and must not be failed for it.
constexpr _GUID IVIResourceExpertID{0x67BD4C4D, 0x20DC, 0x42C2, {0xBA, 0x87, 0xB6, 0x26, 0x38, 0x7E, 0x8B, 0x08}};

// A store's enumerator that hands out configuration objects.
class ChwsNeoEnumExternalObject final : public ChwsNeoEnumObject {
public:
    ChwsNeoEnumExternalObject(const ChwsNeoEnumObject& stored, ChwsCfgConfiguration& configuration)
        : ChwsNeoEnumObject(stored), m_Configuration(configuration) {}

    HRESULT Clone(IhwsEnumObject** clone) override {
        return clone ? HandOutNew<ChwsNeoEnumExternalObject>(clone, *this, m_Configuration) : E_POINTER;
    }

    using ChwsNeoEnumObject::Next;

private:
    HRESULT Next(IhwsObject** object) override {
        *object = nullptr;
        Ref<IhwsObject> stored;
        const HRESULT result = ChwsNeoEnumObject::Next(stored.put());
        return result == S_OK ? m_Configuration.WrapObject(stored.get(), object) : result;
    }

    ChwsCfgConfiguration& m_Configuration;
};

}  // namespace

HRESULT ChwsCfgConfiguration::WrapObject(IhwsObject* stored, IhwsObject** object) {
    *object = nullptr;
    ChwsCfgObjectExpert::Handle expert;
    HWS_RETURN_IF_FAILED(m_Experts.GetObjectExpertForObject(stored, expert));
    if (!expert) return HandOutNew<ChwsCfgDumbObject>(object, *this, stored);
    return HandOutNew<ChwsCfgSmartObject>(object, *this, stored, std::move(expert));
}

Ref<IhwsObject> ChwsCfgConfiguration::InstrumentObject(IhwsObject* stored) {
    const auto dumb = MakeRef<ChwsCfgDumbObject>(*this, stored);
    Ref<IhwsObject> proxy;
    if (Failed(m_Proxy->WrapObject(dumb.get(), proxy.put()))) throw std::bad_alloc();
    return m_Instrumentation.Wrap(std::move(proxy));
}

// The observer may create the first client from its callback, when it is too late to start listening.
HRESULT ChwsCfgConfiguration::AddObserver(uint32_t mask, _GUID classFilter, IhwsStorageObserver* observer) {
    if (InnerStorage()) m_Notifiers.Listen();
    return StorageForwarder::AddObserver(mask, classFilter, observer);
}

HRESULT ChwsCfgConfiguration::RemoveObject(_GUID objectID, IhwsError** error) {
    return FixupRemoveObjectResult(StorageForwarder::RemoveObject(objectID, error));
}

HRESULT ChwsCfgConfiguration::FixupRemoveObjectResult(HRESULT result) const {
    const ChwsCfgResourceExpert* const expert = m_Experts.RunningResourceExpert();
    return Failed(result) && expert && expert->ID() == IVIResourceExpertID ? S_FALSE : result;
}

HRESULT ChwsCfgConfiguration::RemoveObjects(uint32_t count, const _GUID* ids) {
    if (!InnerStorage()) return E_FAIL;
    if (!ids) return E_POINTER;
    return count == 0 ? S_FALSE : E_NOTIMPL;
}

// Through a configuration object, so that its expert is consulted and its class's values show.
template <typename Value>
HRESULT ChwsCfgConfiguration::ReadValue(const _GUID& objectID, HRESULT (IhwsObject::*get)(uint32_t, Value*),
                                        uint32_t attribute, Value* value) {
    if (!value) return E_POINTER;
    *value = Value();

    Ref<IhwsObject> object;
    HWS_RETURN_IF_FAILED(GetObject(objectID, object.put()));
    return (object.get()->*get)(attribute, value);
}

HRESULT ChwsCfgConfiguration::GetObjectI32Value(_GUID objectID, uint32_t attribute, int32_t* value) {
    return ReadValue(objectID, &IhwsObject::GetI32, attribute, value);
}

HRESULT ChwsCfgConfiguration::GetObjectU32Value(_GUID objectID, uint32_t attribute, uint32_t* value) {
    return ReadValue(objectID, &IhwsObject::GetU32, attribute, value);
}

HRESULT ChwsCfgConfiguration::GetObjectF64Value(_GUID objectID, uint32_t attribute, double* value) {
    return ReadValue(objectID, &IhwsObject::GetF64, attribute, value);
}

HRESULT ChwsCfgConfiguration::GetObjectStringValue(_GUID objectID, uint32_t attribute, char16_t** value) {
    return ReadValue(objectID, &IhwsObject::GetString, attribute, value);
}

HRESULT ChwsCfgConfiguration::GetObjectGuidValue(_GUID objectID, uint32_t attribute, _GUID* value) {
    return ReadValue(objectID, &IhwsObject::GetGuid, attribute, value);
}

HRESULT ChwsCfgConfiguration::GetObjectReferenceValue(_GUID objectID, uint32_t attribute, IhwsObject** value) {
    return ReadValue(objectID, &IhwsObject::GetReference, attribute, value);
}

// The store refuses a query that is not its own.
HRESULT ChwsCfgConfiguration::EnumObjects(IhwsQuery* query, IhwsEnumObject** objects) {
    if (!objects) return E_POINTER;
    *objects = nullptr;

    Ref<IhwsEnumObject> stored;
    HWS_RETURN_IF_FAILED(Forward(&IhwsFastStorage::EnumObjects, query, stored.put()));
    const auto own = Recognize<ChwsNeoEnumObject>(stored.get(), CLSID_hwsNeoEnumObject);
    return own ? HandOutNew<ChwsNeoEnumExternalObject>(objects, *own, *this) : E_FAIL;
}

HRESULT ChwsCfgConfiguration::GetObject(int32_t neoID, IhwsObject** object) {
    return FetchWrapped(object,
                        [&](IhwsObject** stored) { return Forward(&IhwsInternalStorage::GetObject, neoID, stored); });
}

HRESULT ChwsCfgConfiguration::GetClass(int32_t neoClassID, IhwsClass** type) {
    return Forward(&IhwsInternalStorage::GetClass, neoClassID, type);
}

HRESULT ChwsCfgConfiguration::EnumDependencies(IhwsEnumDictionaryDependency** dependencies) {
    return Forward(&IhwsDictionaryDependencies::EnumDependencies, dependencies);
}

HRESULT ChwsCfgConfiguration::AddDependency(const _hwsDictionaryDependency* dependency) {
    return Forward(&IhwsDictionaryDependencies::AddDependency, dependency);
}

HRESULT ChwsCfgConfiguration::RemoveDependency(_GUID dictionaryID) {
    return Forward(&IhwsDictionaryDependencies::RemoveDependency, dictionaryID);
}

HRESULT ChwsCfgConfiguration::GetDictionary(_GUID classID, _GUID* dictionaryID) {
    return Forward(&IhwsDictionaryMapping::GetDictionary, classID, dictionaryID);
}

HRESULT ChwsCfgConfiguration::GetClasses(_GUID dictionaryID, IhwsEnumID** classIDs) {
    return Forward(&IhwsDictionaryMapping::GetClasses, dictionaryID, classIDs);
}
