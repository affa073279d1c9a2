#include "Servers/in/Neo/hwsInProcessClientCfg/ClassAttributes.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

#include "Servers/in/Neo/hwsConfiguration/CfgObject.h"

namespace {

// Only the class is asked, since the answer serves all its objects and any one of them can be given a false class id.
HRESULT WorkOut(IhwsObject& object, ClassAttributes& attributes) {
    Ref<IhwsClass> type;
    Ref<IhwsEnumAttributeID> listed;
    HWS_RETURN_IF_FAILED(object.GetClass(type.put()));
    HWS_RETURN_IF_FAILED(type->EnumAttributes(listed.put()));

    std::vector<uint32_t> found;
    uint32_t attribute = 0;
    uint32_t fetched = 0;
    while (listed->Next(1, &attribute, &fetched) == S_OK && fetched == 1) {
        Ref<IhwsMetaAttribute> description;
        _hwsAttributeStorage storage = hwsDynamicStorage;
        HWS_RETURN_IF_FAILED(type->GetMetaAttribute(attribute, description.put()));
        HWS_RETURN_IF_FAILED(description->GetStorage(&storage));
        if (storage == hwsStaticStorage) found.push_back(attribute);
    }
    std::sort(found.begin(), found.end());
    attributes = std::make_shared<const std::vector<uint32_t>>(std::move(found));
    return S_OK;
}

}  // namespace

ClassAttributes ClassAttributeCache::Find(IhwsObject& object) {
    _GUID classID;
    const auto known = Recognize<ChwsCfgObject>(&object, CLSID_hwsCfgObject);
    if (!known || Failed(known->GetClassID(&classID))) return nullptr;

    std::unique_lock lock(m_Mutex);
    if (const auto found = m_ByClass.find(classID); found != m_ByClass.end()) return found->second;
    lock.unlock();

    ClassAttributes attributes;
    const HRESULT result = WorkOut(object, attributes);
    if (result == E_OUTOFMEMORY) throw std::bad_alloc();  // To answer "none" would let refused writes through.
    if (Failed(result)) return nullptr;

    lock.lock();
    return m_ByClass.emplace(classID, std::move(attributes)).first->second;
}
