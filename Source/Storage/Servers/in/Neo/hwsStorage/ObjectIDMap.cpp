/*
 * Keeps a map in each direction: Register writes both, and Forget takes the GUID out of the first
 * to know which entry to take out of the second.
 */
#include "Servers/in/Neo/hwsStorage/ObjectIDMap.h"

void ObjectIDMap::Register(int32_t neoID, const _GUID& id) {
    if (neoID == 0 || id == GUID_NULL) return;
    m_Guids[neoID] = id;
    m_NeoIDs[id] = neoID;
}

void ObjectIDMap::Forget(int32_t neoID) noexcept {
    m_NeoIDs.Take(m_Guids.Take(neoID));
}

void ObjectIDMap::Clear() noexcept {
    *this = ObjectIDMap();
}

_GUID ObjectIDMap::FindGuid(int32_t neoID) const {
    const _GUID* found = m_Guids.Find(neoID);
    return found ? *found : GUID_NULL;
}

int32_t ObjectIDMap::FindNeoID(const _GUID& id) const {
    const int32_t* found = m_NeoIDs.Find(id);
    return found ? *found : 0;
}
