#include "Changes/ListIdentity.h"

#include "Changes/ModifyChange.h"
#include "Values/Value.h"
#include "hws/Attribute.h"

ListRenames::ListRenames(const ChangeSnapshot::Records& modifications, const ChangeSnapshot::Records& removals) {
    std::unordered_set<_GUID> removed;
    for (const auto& record : removals) removed.insert(record->GetObjectID());
    std::unordered_map<_GUID, _GUID> keyOfRemoved;
    for (const auto& record : modifications) {
        const ChwsValue* last = static_cast<const ChwsModifyObjectChange&>(*record).NewValueOf(HwObjectIDTag);
        if (!last || last->type != hwsGuidType || GuidOf(*last) == record->GetObjectID()) continue;
        m_Taken.insert(GuidOf(*last));
        (removed.count(record->GetObjectID()) ? keyOfRemoved : m_KeyOfLast)[GuidOf(*last)] = record->GetObjectID();
    }
    // A removed object is still found by its key while the modifications run, unless a rename takes that key, or the
    // id that it was renamed to, when it goes first. An object that holds its last id at the end comes before it.
    for (const auto& [last, key] : keyOfRemoved) {
        if (m_Taken.count(key) || m_KeyOfLast.count(last)) m_FreedFirst.insert(key);
        if (!m_Taken.count(key)) m_KeyOfLast.emplace(last, key);
    }
    for (const auto& record : removals) {
        if (m_Taken.count(record->GetObjectID())) m_FreedFirst.insert(record->GetObjectID());
    }
}

_GUID ListRenames::KeyOf(const _GUID& id) const {
    const auto found = m_KeyOfLast.find(id);
    return found == m_KeyOfLast.end() ? id : found->second;
}

ChwsValue ListRenames::ToKeys(const ChwsValue& value) const {
    ChwsValue translated(value);
    if (value.type == hwsReferenceType) {
        _hwsReference reference{};
        if (Succeeded(value.GetReference(&reference)) && IsTaken(reference.objectID)) {
            reference.objectID = KeyOf(reference.objectID);
            translated.SetReference(reference);
        }
    } else if (value.type == hwsReferenceArrayType) {
        uint32_t count = 0;
        const _hwsReference* items = nullptr;
        if (Succeeded(value.GetReferenceArray(&count, &items)) && count != 0 && items) {
            std::vector<_hwsReference> references(items, items + count);
            for (_hwsReference& reference : references) reference.objectID = KeyOf(reference.objectID);
            translated.SetReferenceArray(count, references.data());
        }
    }
    return translated;
}
