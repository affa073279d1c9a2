/*
 * Wraps the server's exports so that each failed call becomes an exception. NewClient, OpenStore
 * and CreateStore load the server before they look up an entry point, and return a Ref that owns
 * the result. The other functions work on a storage passed in, which may be a client as well.
 */
#include "Server.h"

#include <cstdio>

#include "Measure.h"

namespace {

// Matches kSystemFolder and kStore in Dataset.cpp, as a path below HWS_ROOT. Change them together.
constexpr const char16_t* kStorePath = u"/c/zo-rt/system/config3.hws";

void LoadServer() {
    Require(hwsLoadServer(), "hwsin.out did not load");
}

}  // namespace

void ThrowResult(HRESULT result) {
    char text[64];
    std::snprintf(text, sizeof text, "a call failed with 0x%08X", static_cast<unsigned>(result));
    throw std::runtime_error(text);
}

Ref<IhwsConfiguration> NewClient() {
    LoadServer();
    Ref<IhwsConfiguration> client;
    Check(HWS_FIND_ENTRY_POINT(hwsinGetConfiguration)(nullptr, 0, client.put()));
    return client;
}

Ref<IhwsStorage> OpenStore() {
    LoadServer();
    Ref<IhwsStorage> store;
    Check(HWS_FIND_ENTRY_POINT(hwsinOpenStorage)(kStorePath, 0, store.put()));
    return store;
}

Ref<IhwsStorage> CreateStore() {
    LoadServer();
    Ref<IhwsStorage> store;
    Check(HWS_FIND_ENTRY_POINT(hwsinCreateStorage)(kStorePath, 0, store.put()));
    return store;
}

// Sets all eight attributes but does not commit. That is left to the caller, so that Fill can put
// every point into one commit.
Ref<IhwsObject> AddPoint(IhwsStorage* storage, const Point& point) {
    Ref<IhwsObject> object;
    Check(storage->CreateInstance(PointID, true, object.put()));
    Check(object->SetI32(PointSettingTag, point.setting));
    Check(object->SetI32(PointSlotTag, point.slot));
    Check(object->SetI32(PointGroupTag, point.group));
    Check(object->SetI32(PointNumberTag, point.number));
    Check(object->SetF64(PointGainTag, point.gain));
    Check(object->SetF64(PointOffsetTag, point.offset));
    Check(object->SetString(PointNameTag, point.wideName.c_str()));
    Check(object->SetString(PointUnitTag, point.wideUnit.c_str()));
    return object;
}

Ref<IhwsQuery> NewQuery(IhwsStorage* storage, const _GUID& classID) {
    Ref<IhwsQuery> query;
    // With hwsQueryAnd an object must meet all the terms that are added.
    Check(storage->CreateObjectQuery(classID, false, hwsQueryAnd, query.put()));
    return query;
}

size_t CountMatches(IhwsStorage* storage, IhwsQuery* query) {
    Ref<IhwsEnumID> matches;
    Check(storage->EnumObjects(query, matches.put()));
    size_t count = 0;
    _GUID id;
    // Asks for one id at a time. Any success other than S_OK ends the count, and a failure throws
    // through Check.
    for (uint32_t fetched = 0; Check(matches->Next(1, &id, &fetched)) == S_OK;) ++count;
    return count;
}
