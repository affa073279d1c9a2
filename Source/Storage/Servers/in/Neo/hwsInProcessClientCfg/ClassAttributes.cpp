#include "Servers/in/Neo/hwsInProcessClientCfg/ClassAttributes.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <new>
#include <utility>

#include "Servers/in/Neo/hwsConfiguration/CfgObject.h"

namespace {

HRESULT ListSorted(IhwsObject& object, std::vector<uint32_t>& attributes) {
    Ref<IhwsEnumAttributeID> listed;
    HWS_RETURN_IF_FAILED(object.EnumAttributes(listed.put()));

    uint32_t attribute = 0;
    uint32_t fetched = 0;
    while (listed->Next(1, &attribute, &fetched) == S_OK && fetched == 1) attributes.push_back(attribute);
    std::sort(attributes.begin(), attributes.end());
    return S_OK;
}

HRESULT WorkOut(IhwsObject& object, ClassAttributes& attributes) {
    Ref<IhwsClass> type;
    std::vector<uint32_t> own;
    std::vector<uint32_t> all;
    HWS_RETURN_IF_FAILED(object.GetClass(type.put()));
    HWS_RETURN_IF_FAILED(ListSorted(object, own));
    HWS_RETURN_IF_FAILED(ListSorted(*type, all));

    std::vector<uint32_t> rest;
    std::set_difference(all.begin(), all.end(), own.begin(), own.end(), std::back_inserter(rest));
    attributes = std::make_shared<const std::vector<uint32_t>>(std::move(rest));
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
