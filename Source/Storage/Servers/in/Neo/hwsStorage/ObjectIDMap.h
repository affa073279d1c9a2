#pragma once

#include <cstdint>

#include "Common/DenseMap.h"
#include "hws/Guid.h"

// The kit ids and GUIDs of the objects that a store has met, each by the other. It only saves lookups: what it does not
// know, the database does.
class ObjectIDMap {
public:
    // Passes over a pair with an unknown side. An earlier partner of either id still leads to it.
    void Register(int32_t neoID, const _GUID& id);

    void Forget(int32_t neoID) noexcept;
    void Clear() noexcept;

    _GUID FindGuid(int32_t neoID) const;       // or GUID_NULL
    int32_t FindNeoID(const _GUID& id) const;  // or 0

private:
    DenseMap<int32_t, _GUID> m_Guids;
    DenseMap<_GUID, int32_t> m_NeoIDs;
};
