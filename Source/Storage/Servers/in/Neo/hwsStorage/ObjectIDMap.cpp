#include "Servers/in/Neo/hwsStorage/ObjectIDMap.h"

void ObjectIDMap::Register(int32_t neoID, const _GUID& id) {
    if (neoID == 0 || id == GUID_NULL) return;
    m_Guids.insert_or_assign(neoID, id);
    m_NeoIDs.insert_or_assign(id, neoID);
}

void ObjectIDMap::Forget(int32_t neoID) noexcept {
    const auto found = m_Guids.find(neoID);
    if (found == m_Guids.end()) return;
    m_NeoIDs.erase(found->second);
    m_Guids.erase(found);
}

void ObjectIDMap::Clear() noexcept {
    *this = ObjectIDMap();  // Unlike clear(), this costs nothing for buckets that an earlier peak has left behind.
}

_GUID ObjectIDMap::FindGuid(int32_t neoID) const {
    const auto found = m_Guids.find(neoID);
    return found == m_Guids.end() ? GUID_NULL : found->second;
}

int32_t ObjectIDMap::FindNeoID(const _GUID& id) const {
    const auto found = m_NeoIDs.find(id);
    return found == m_NeoIDs.end() ? 0 : found->second;
}
