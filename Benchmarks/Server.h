// The server as any host sees it: hwsin.out, loaded by the kernel and reached through its exports. Only for workers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Dataset.h"
#include "Modules/BenchDictionary.h"
#include "hws/hws.h"

[[noreturn]] void ThrowResult(HRESULT result);

inline HRESULT Check(HRESULT result) {
    if (Failed(result)) ThrowResult(result);
    return result;
}

// Each loads the server if need be, and works on the default store.
Ref<IhwsConfiguration> NewClient();
Ref<IhwsStorage> OpenStore();
Ref<IhwsStorage> CreateStore();

Ref<IhwsObject> AddPoint(IhwsStorage* storage, const Point& point);

inline Ref<IhwsObject> Fetch(IhwsStorage* storage, const _GUID& id) {
    Ref<IhwsObject> object;
    Check(storage->GetObject(id, object.put()));
    return object;
}

inline int32_t Read(IhwsObject* object, uint32_t attribute) {
    int32_t value = 0;
    Check(object->GetI32(attribute, &value));
    return value;
}

// A query for all objects of the class, to which terms can be added.
Ref<IhwsQuery> NewQuery(IhwsStorage* storage, const _GUID& classID);

// Fetches the id of each match.
size_t CountMatches(IhwsStorage* storage, IhwsQuery* query);
