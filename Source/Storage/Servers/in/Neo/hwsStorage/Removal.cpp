// Removing objects. A removed object is only hidden until FinalizeChanges, so that its removal can be undone.
#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_set>

#include "Changes/ChangeList.h"
#include "Common/DatabaseGuard.h"
#include "Common/ScopeExit.h"
#include "Common/Trace.h"
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"
#include "Servers/in/Neo/hwsObject/Members.h"
#include "Servers/in/Neo/hwsObject/Object.h"
#include "Servers/in/Neo/hwsObject/PackedArrays.h"
#include "Servers/in/Neo/hwsStorage/Diagnostics.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"

namespace {

using Record = ChwsNeoStorage::Record;

void AppendTargetIDs(CNeoPersist& record, std::vector<int32_t>& ids) {
    for (const CNeoMember* member : record.getMetaClass().getMembers()) {
        const uint32_t tag = member->getTag();
        if (CNeoIDSwizzler reference; record.getValue(tag, reference)) ids.push_back(reference.getID());

        ENeoBlob* array = nullptr;
        if (AttributeTypeOfTag(tag) != hwsReferenceArrayType || !record.getValue(tag, array)) continue;
        for (const int32_t id : CopyElements<int32_t>(*array)) ids.push_back(id);
    }
}

// Nobody but an initialiser fills a class record's references. Below it, an object that a user has made some part refer
// to is no part of it.
bool IsPartOf(const CNeoPersist& owner, const CNeoPersist& record) {
    if (record.isClassRecord()) return false;
    return owner.isClassRecord() || (record.getStatus() & kNeoStatusClassPart) != 0;
}

// The record and the parts that its class's initialiser made with it, each once, but for those in `others`. A dangling
// reference leads nowhere.
std::vector<Record> CollectTree(CNeoDatabase& database, int32_t rootID,
                                const std::unordered_set<int32_t>& others = {}) {
    std::vector<Record> tree;
    if (Record root = database.findByID(rootID, HwConfiguredNeoID, NeoDepth::Deep)) tree.push_back(std::move(root));
    std::unordered_set<int32_t> met{rootID};
    for (size_t next = 0; next < tree.size(); ++next) {
        std::vector<int32_t> targets;
        AppendTargetIDs(*tree[next], targets);
        for (const int32_t id : targets) {
            if (met.count(id) != 0 || others.count(id) != 0) continue;
            Record record = database.findByID(id, HwConfiguredNeoID, NeoDepth::Deep);
            if (!record || !IsPartOf(*tree[next], *record)) continue;
            met.insert(id);
            tree.push_back(std::move(record));
        }
    }
    return tree;
}

// What the class records refer to themselves: nobody but their initialisers gave them those.
std::unordered_set<int32_t> DirectParts(CNeoDatabase& database, const std::set<int32_t>& classRecords) {
    std::unordered_set<int32_t> parts;
    for (const int32_t id : classRecords) {
        std::vector<int32_t> targets;
        if (Record record = database.findByID(id, HwConfiguredNeoID, NeoDepth::Deep)) AppendTargetIDs(*record, targets);
        parts.insert(targets.begin(), targets.end());
    }
    return parts;
}

// Whether a tree leads past the parts that its root refers to: only there can it meet what a user linked to it.
bool ReachesPast(const std::vector<Record>& tree, const std::unordered_set<int32_t>& directParts) {
    return std::any_of(tree.begin() + std::min<size_t>(tree.size(), 1), tree.end(),
                       [&](const Record& record) { return directParts.count(record->getID()) == 0; });
}

// A user may make one class object's part refer to another's. What a class object that stays reaches through its parts
// stays with it, but for what a renewed one refers to itself. So another part of a renewed one that a class object
// which stays reaches is left over rather than taken from that class.
std::unordered_set<int32_t> PartsOfOtherClassRecords(CNeoDatabase& database, const std::vector<Record>& others,
                                                     const std::unordered_set<int32_t>& renewedParts) {
    std::unordered_set<int32_t> parts;
    for (const Record& other : others) {
        for (const Record& part : CollectTree(database, other->getID(), renewedParts)) parts.insert(part->getID());
    }
    return parts;
}

}  // namespace

HRESULT ChwsNeoStorage::RemoveObject(_GUID objectID, IhwsError** error) {
    if (error) *error = nullptr;

    const std::lock_guard lock(g_DBGuard);
    Ref<IhwsObject> object;
    HWS_RETURN_IF_FAILED(GetObjectImpl(objectID, object.put()));
    return RemoveObject(object.get());
}

HRESULT ChwsNeoStorage::RemoveObjectByClass(_GUID classID, _GUID objectID) {
    const std::lock_guard lock(g_DBGuard);
    Ref<IhwsObject> object;
    HWS_RETURN_IF_FAILED(GetObjectInClassImpl(objectID, classID, object.put()));
    return RemoveObject(object.get());
}

HRESULT ChwsNeoStorage::RemoveObjects(uint32_t count, const _GUID* ids) {
    if (!ids) return E_POINTER;
    if (count == 0) return S_FALSE;

    const std::lock_guard lock(g_DBGuard);
    HRESULT result = S_OK;
    for (uint32_t i = 0; i < count && Succeeded(result); ++i) result = RemoveObject(ids[i], nullptr);
    return result;
}

HRESULT ChwsNeoStorage::RemoveObjects(uint32_t count, IhwsObject* const* objects) {
    if (!objects) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    uint32_t failures = 0;
    for (uint32_t i = 0; i < count; ++i) failures += Failed(RemoveObject(objects[i]));
    if (failures == count) return E_FAIL;
    return failures == 0 ? S_OK : S_FALSE;
}

HRESULT ChwsNeoStorage::RemoveObject(IhwsObject* object) {
    const std::lock_guard lock(g_DBGuard);
    Ref<ChwsNeoObject> own;
    HWS_RETURN_IF_FAILED(RecognizeOwn(object, own));
    CNeoPersist& record = own->Record();
    if (!Holds(record)) return HWS_E_OBJECT_NOT_FOUND;
    if (record.isClassRecord()) return HWS_E_INVALID_REQUEST;  // The class would go with it.
    if (record.isTemporary()) return S_OK;

    HideRecord(record);
    ScopeExit showAgain([&] { record.setTemporary(false); });
    const HRESULT result = m_PendingChanges->AppendRemoveObject(own.get());
    if (Failed(result)) return result;
    showAgain.Dismiss();

    if (result == S_FALSE) m_HasUnlistedChanges = true;  // The list has dropped the object's addition instead.
    return result;
}

HRESULT ChwsNeoStorage::RecognizeOwn(IhwsObject* object, Ref<ChwsNeoObject>& own) {
    if (!object) return E_POINTER;
    HWS_RETURN_IF_FAILED(CheckOpen());
    own = Recognize<ChwsNeoObject>(object, CLSID_hwsNeoObject);
    return own && &own->Storage() == this ? S_OK : HWS_E_INVALID_REQUEST;
}

// False once the record has been deleted, or its creation reverted.
bool ChwsNeoStorage::Holds(const CNeoPersist& record) const {
    return m_Database->findByID(record.getID()).get() == &record;
}

void ChwsNeoStorage::HideRecord(CNeoPersist& record) {
    m_PendingRemovals.Add(record.getID());
    record.setTemporary(true);
}

void ChwsNeoStorage::DeleteRecord(CNeoPersist& record) {
    m_Database->removeObject(record);
    m_ObjectIDs.Forget(record.getID());
}

void ChwsNeoStorage::RemoveObjectTree(int32_t neoID) {
    RemoveObjectTrees({neoID});
}

// The class objects that stay are those that the class map knows, found as FindClassObjectID finds them. They are
// looked for only when a part could be theirs, since that may load their dictionaries.
void ChwsNeoStorage::RemoveObjectTrees(const std::set<int32_t>& neoIDs) {
    const std::unordered_set<int32_t> directParts = DirectParts(*m_Database, neoIDs);
    const bool mayMeetOthers = std::any_of(neoIDs.begin(), neoIDs.end(), [&](int32_t neoID) {
        return ReachesPast(CollectTree(*m_Database, neoID), directParts);
    });

    std::unordered_set<int32_t> others;
    if (mayMeetOthers) {
        std::vector<Record> staying;
        for (const auto& [neoClassID, entry] : m_ClassMap->GetClassEntries()) {
            Record record = m_Database->findByGUID(entry->id, neoClassID, NeoDepth::Shallow, kNeoStatusClassRecord);
            if (record && !record->isTemporary() && neoIDs.count(record->getID()) == 0) {
                staying.push_back(std::move(record));
            }
        }
        others = PartsOfOtherClassRecords(*m_Database, staying, directParts);
    }
    for (const int32_t neoID : neoIDs) {
        for (const Record& record : CollectTree(*m_Database, neoID, others)) DeleteRecord(*record);
    }
}

HRESULT ChwsNeoStorage::RemoveObjectsWithReferences(const std::set<int32_t>& neoIDs) {
    for (const int32_t neoID : neoIDs) {
        if (m_Database->findByID(neoID, HwConfiguredNeoID, NeoDepth::Deep)) continue;
        TraceStore(kTraceError, "Unexpected error: Could not ensure some classes");
        return E_FAIL;
    }
    if (!neoIDs.empty()) RemoveObjectTrees(neoIDs);
    return S_OK;
}

// Nothing is recorded, and the object is not hidden first.
HRESULT ChwsNeoStorage::RemoveObjectDirectly(IhwsObject* object) {
    const std::lock_guard lock(g_DBGuard);
    Ref<ChwsNeoObject> own;
    HWS_RETURN_IF_FAILED(RecognizeOwn(object, own));
    DeleteRecord(own->Record());
    m_HasUnlistedChanges = true;
    return S_OK;
}
