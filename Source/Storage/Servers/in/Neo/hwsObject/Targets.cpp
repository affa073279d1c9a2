#include "Servers/in/Neo/hwsObject/Targets.h"

#include <utility>

#include "Servers/in/Neo/hwsObject/Object.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"

CNeoPersist* SafeGetSwizzlerObject(CNeoIDSwizzler& reference) {
    try {
        return reference.getIDSwizzlerObject();
    } catch (const int32_t code) {
        if (code != kNeoErrorNotFound) throw;
        return nullptr;
    }
}

std::vector<Ref<IhwsObject>> ResolveNeoIDsInClass(ChwsNeoStorage& storage, const std::vector<int32_t>& ids,
                                                  int32_t neoClassID, RemovedTargets removed) {
    std::vector<Ref<IhwsObject>> objects;
    objects.reserve(ids.size());
    for (const int32_t id : ids) {
        TNeoSwizzler<CNeoPersist> record = storage.Database().findByID(id, neoClassID, NeoDepth::Deep);
        if (!record || (record->isTemporary() && removed == RemovedTargets::LeftOut)) continue;
        objects.emplace_back(MakeRef<ChwsNeoObject>(&storage, std::move(record)));
    }
    return objects;
}

uint32_t HandOutTargets(std::vector<Ref<IhwsObject>>& objects, IhwsObject** targets) {
    for (Ref<IhwsObject>& object : objects) *targets++ = object.detach();
    return static_cast<uint32_t>(objects.size());
}
