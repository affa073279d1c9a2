// The store's part in a renumbering of the kit ids: what it keeps of them follows.
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "Values/AttributeTypes.h"

namespace {

// Reference arrays in either form.
bool HoldsKitIDs(uint32_t tag) {
    const uint16_t code = TypeCodeOfTag(tag);
    return code == kOldReferenceArrayTypeCode || (code == kBlobTypeCode && ArrayKindOf(tag) == kReferenceArrayKind);
}

}  // namespace

// Right after a commit, while no list is being applied: then the kit ids that the store keeps are those of
// its pending removals, its new objects' companions and its class objects. A downgrade keeps ids of its own, and
// renumbers nothing.
void ChwsNeoStorage::RenumberIfDue() noexcept {
    if (m_ApplicationDepth != 0 || !m_IDRedirection.empty()) return;
    const std::optional<CNeoRenumbering> renumbering = m_Database->renumber(&HoldsKitIDs);
    if (!renumbering) return;

    m_ObjectIDs.Clear();
    m_PendingRemovals.Renumber(*renumbering);
    for (auto& [object, companions] : m_Companions) {
        for (int32_t& id : companions) id = renumbering->newID(id);
    }
    for (const auto& [neoClassID, entry] : m_ClassMap->GetClassEntries()) {
        if (entry->classObjectID == 0) continue;
        try {
            m_ClassMap->SetClassState(neoClassID, renumbering->newID(entry->classObjectID));
        } catch (...) {
            entry->classObjectID = 0;  // Only a hint: the class object is looked for.
        }
    }
    try {
        m_ClassMap->SaveCache();
    } catch (...) {
        // The next commit saves it.
    }
}
