// Relations between GUIDs.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "hws/Registrar.h"
#include "zo/bsl/StringBase.h"
#include "zo/bsl/Vector.h"

// A list of GUIDs for each key. It does not change once it is built, so any task may read it.
class ChwsGuidListMap {
public:
    using GuidList = zo::bsl::Vector<_GUID>;

    // Each entry is "key:count:element:element:...:", and the last one for a key wins. A field that is no GUID gives
    // GUID_NULL. A list that the end of the text cuts short keeps the elements that it has.
    explicit ChwsGuidListMap(const zo::bsl::WString& text);

    // A key that is missing leaves `list` alone.
    void Lookup(const _GUID& key, GuidList& list) const;

    // In ascending order.
    GuidList GetKeys() const;

private:
    std::map<_GUID, GuidList> m_Lists;
};

// All the values of a key, in an array that the caller frees. HWS_E_CLASS_NOT_FOUND: there are none. A failure leaves
// the out-parameters alone.
HRESULT GetMultimapValues(const _GUID* key, uint32_t* count, const std::multimap<_GUID, _GUID>& map, _GUID** values);

// Inserts (listed id, owner's id) for each id that is listed for the owner.
void AddGuidPairsFromMap(const _hwsComponentDescriptor* owner, const ChwsGuidListMap& map,
                         std::set<std::pair<_GUID, _GUID>>& pairs);
