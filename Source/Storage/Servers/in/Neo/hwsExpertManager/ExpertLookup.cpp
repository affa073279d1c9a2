#include "Servers/in/Neo/hwsExpertManager/ExpertLookup.h"

#include <algorithm>
#include <new>
#include <utility>

#include "Common/Component.h"
#include "Common/Timing.h"
#include "Common/Trace.h"
#include "hws/Utility.h"

namespace {

TimingSwitch s_RunTimer;

bool IsRootClass(const _GUID& classID) {
    return classID == HwConfiguredID || classID == HwManagedID || classID == HwDisplayedID;
}

std::vector<_GUID> ComponentsForClass(IhwsDynamicRegistrar& registrar, _hwsComponentKind kind, const _GUID& classID) {
    uint32_t count = 0;
    Owned<_GUID> ids;
    const HRESULT result = registrar.GetComponentsForClass(kind, classID, &count, ids.put());
    if (result == E_OUTOFMEMORY) throw std::bad_alloc();  // It must not pass for a class without experts.
    if (Failed(result)) return {};
    return {ids.get(), ids.get() + count};
}

void AppendNew(const std::vector<_GUID>& ids, std::vector<_GUID>& list) {
    for (const _GUID& id : ids) {
        if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
    }
}

}  // namespace

HRESULT ExpertLookup::FindResourceExpertIDs(uint32_t count, IhwsObject* const* objects, std::vector<_GUID>& expertIDs) {
    for (uint32_t index = 0; index < count; ++index) {
        ClassExperts experts;
        HWS_RETURN_IF_FAILED(WalkClassChain(*objects[index], experts));
        AppendNew(experts.resourceExperts, expertIDs);
    }
    return expertIDs.empty() ? S_FALSE : S_OK;
}

HRESULT ExpertLookup::FindResourceExpertsForObjects(uint32_t count, const _GUID* ids, std::vector<_GUID>& expertIDs) {
    const ChwsTimingScope timing(s_RunTimer, "FindResourceExpertsForObjects", "hwsin", "FindResourceExpertsForObjects");
    Ref<IhwsDynamicRegistrar> registrar;
    HWS_RETURN_IF_FAILED(GetDynamicRegistrar(registrar));

    HRESULT result = S_OK;
    for (uint32_t index = 0; index < count; ++index) {
        const _GUID& id = ids[index];
        ChwsCfgComponent component;
        if (Succeeded(m_Registrar.GetComponent(id, component.put()))) {
            if (component->kind == hwsResourceExpertComponent) {
                expertIDs.push_back(id);
                continue;
            }
        } else {
            const std::vector<_GUID> ofClass = ComponentsForClass(*registrar, hwsResourceExpertComponent, id);
            expertIDs.insert(expertIDs.end(), ofClass.begin(), ofClass.end());
            if (!ofClass.empty()) continue;
            result = HWS_S_EXPERT_NOT_FOUND;
        }

        Ref<IhwsObject> object;
        if (Failed(m_Storage.GetObject(id, object.put()))) continue;
        IhwsObject* const found = object.get();
        HWS_RETURN_IF_FAILED(FindResourceExpertIDs(1, &found, expertIDs));
    }
    return result;
}

HRESULT ExpertLookup::FindObjectExpertID(IhwsObject* object, _GUID& expertID) {
    ClassExperts experts;
    HWS_RETURN_IF_FAILED(WalkClassChain(*object, experts));
    if (!experts.objectExpert) return S_FALSE;
    expertID = *experts.objectExpert;
    return S_OK;
}

// A walk that cannot be finished fails, since a missing expert would let anything be committed.
HRESULT ExpertLookup::WalkClassChain(IhwsObject& object, ClassExperts& experts) {
    Ref<IhwsDynamicRegistrar> registrar;
    HWS_RETURN_IF_FAILED(GetDynamicRegistrar(registrar));
    Ref<IhwsClass> type;
    HWS_RETURN_IF_FAILED(object.GetClass(type.put()));

    _GUID nearestRoot = GUID_NULL;
    bool anyUnambiguous = false;
    for (bool ownClass = true; type; ownClass = false) {
        _GUID classID;
        HWS_RETURN_IF_FAILED(type->GetID(&classID));
        if (!ownClass && IsRootClass(classID)) break;

        AppendNew(ComponentsForClass(*registrar, hwsResourceExpertComponent, classID), experts.resourceExperts);
        const std::vector<_GUID> objectExperts = ComponentsForClass(*registrar, hwsObjectExpertComponent, classID);
        if (!objectExperts.empty()) nearestRoot = objectExperts.front();
        anyUnambiguous |= objectExperts.size() == 1;

        Ref<IhwsClass> base;
        HWS_RETURN_IF_FAILED(type->GetBaseClass(base.put()));
        type = std::move(base);
    }
    if (anyUnambiguous) experts.objectExpert = nearestRoot;
    return S_OK;
}

HRESULT ExpertLookup::GetDynamicRegistrar(Ref<IhwsDynamicRegistrar>& registrar) {
    const HRESULT result = Query(&m_Registrar, registrar);
    if (result == E_NOINTERFACE) HWS_TRACE(kTraceWarning, "Registrar does not support dynamic interface");
    return result;
}
