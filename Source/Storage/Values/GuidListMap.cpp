/*
 * Parses a text of GUID lists into a map and answers questions about GUID relations. The
 * constructor consumes the text from the front through TakeField and TakeGuid, which shorten the
 * view they are given, so their calls must follow the order of the fields. The free functions
 * below turn entries of a multimap, or of such a map, into the shapes their callers need.
 */
#include "Values/GuidListMap.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "Common/Memory.h"
#include "Values/TextConversion.h"

using zo::bsl::WString;

namespace {

// Takes the first field, and the ':' after it if there is one, off the text.
WString TakeField(std::u16string_view& text) {
    const std::u16string_view field = text.substr(0, text.find(u':'));
    // The last field may have no ':' after it. With "ab:cd" the first call removes 3 characters
    // and the second min(3, 2) = 2; removing more than is left would be undefined.
    text.remove_prefix(std::min(field.size() + 1, text.size()));
    return field;
}

_GUID TakeGuid(std::u16string_view& text) {
    _GUID id = GUID_NULL;
    GuidFromText(&id, TakeField(text).c_str());
    return id;
}

}  // namespace

ChwsGuidListMap::ChwsGuidListMap(const WString& text) {
    for (std::u16string_view rest = text; !rest.empty();) {
        const _GUID key = TakeGuid(rest);
        // A key with nothing after it adds no entry, so an earlier list for that key stays.
        // "key:0:" does get past this and stores an empty list.
        if (rest.empty()) break;

        GuidList list;
        for (int32_t left = TextToI32(TakeField(rest).c_str()); left > 0 && !rest.empty(); --left) {
            list.push_back(TakeGuid(rest));
        }
        m_Lists[key] = std::move(list);
    }
}

void ChwsGuidListMap::Lookup(const _GUID& key, GuidList& list) const {
    const auto found = m_Lists.find(key);
    if (found != m_Lists.end()) list = found->second;
}

ChwsGuidListMap::GuidList ChwsGuidListMap::GetKeys() const {
    GuidList keys;
    keys.reserve(m_Lists.size());
    for (const auto& entry : m_Lists) keys.push_back(entry.first);
    return keys;
}

HRESULT GetMultimapValues(const _GUID* key, uint32_t* count, const std::multimap<_GUID, _GUID>& map, _GUID** values) {
    const auto [first, last] = map.equal_range(*key);
    const auto found = static_cast<uint32_t>(std::distance(first, last));
    if (found == 0) return HWS_E_CLASS_NOT_FOUND;

    auto* const block = MemAllocArray<_GUID>(found);
    if (!block) return E_OUTOFMEMORY;

    std::transform(first, last, block, [](const auto& entry) { return entry.second; });
    *count = found;
    *values = block;
    return S_OK;
}

void AddGuidPairsFromMap(const _hwsComponentDescriptor* owner, const ChwsGuidListMap& map,
                         std::set<std::pair<_GUID, _GUID>>& pairs) {
    ChwsGuidListMap::GuidList listed;
    map.Lookup(owner->id, listed);
    for (const _GUID& id : listed) pairs.emplace(id, owner->id);
}
