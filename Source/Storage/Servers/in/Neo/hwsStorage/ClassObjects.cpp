// Classes, and the class objects that hold their class-level values.
//
// A class object is made when it is first needed. It is committed at once only if the database has nothing else to
// commit; otherwise it waits for the open transaction, and is made again should that be reverted.
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Common/DatabaseGuard.h"
#include "Common/Trace.h"
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"
#include "Servers/in/Neo/hwsObject/Class.h"
#include "Servers/in/Neo/hwsStorage/Diagnostics.h"
#include "Servers/in/Neo/hwsStorage/NewRecords.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "Values/QueryRecord.h"
#include "hws/Utility.h"

namespace {

using XClassEntry = ChwsNeoClassMap::XClassEntry;
using Record = ChwsNeoStorage::Record;

bool IsClassObject(const Record& record) {
    return record && record->isClassRecord() && !record->isTemporary();
}

}  // namespace

HRESULT ChwsNeoStorage::GetClass(_GUID classID, IhwsClass** type) {
    if (!type) return E_POINTER;
    *type = nullptr;

    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(CheckOpen());
    Ref<ChwsNeoClass> found;
    HWS_RETURN_IF_FAILED(GetNeoClass(classID, found.put()));
    *type = found.detach();
    return S_OK;
}

HRESULT ChwsNeoStorage::GetClass(int32_t neoClassID, IhwsClass** type) {
    if (!type) return E_POINTER;
    *type = nullptr;

    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(CheckOpen());
    Ref<ChwsNeoClass> found;
    HWS_RETURN_IF_FAILED(GetNeoClassByNeoID(neoClassID, found.put()));
    *type = found.detach();
    return S_OK;
}

HRESULT ChwsNeoStorage::GetNeoClass(const _GUID& classID, ChwsNeoClass** type) {
    *type = nullptr;
    auto cached = m_Classes.find(classID);
    if (cached == m_Classes.end()) {
        Record classObject;
        HWS_RETURN_IF_FAILED(GetClassObjectForGUID(classID, classObject));
        Ref<ChwsNeoClass> wrapper;
        HWS_RETURN_IF_FAILED(HandOutNew<ChwsNeoClass>(wrapper.put(), this, classObject));
        cached = m_Classes.emplace(classID, std::move(wrapper)).first;
    }
    *type = Ref(cached->second).detach();
    return S_OK;
}

HRESULT ChwsNeoStorage::GetNeoClassByNeoID(int32_t neoClassID, ChwsNeoClass** type) {
    *type = nullptr;
    XClassEntry* entry = nullptr;
    HWS_RETURN_IF_FAILED(m_ClassMap->FindClassByNeoID(neoClassID, /*load=*/false, &entry));
    return GetNeoClass(entry->id, type);
}

HRESULT ChwsNeoStorage::GetClassObjectForGUID(const _GUID& classID, Record& classObject) {
    HWS_RETURN_IF_FAILED(CheckOpen());
    XClassEntry* entry = nullptr;
    HWS_RETURN_IF_FAILED(m_ClassMap->FindClass(classID, /*load=*/true, &entry));  // The module may correct the cache.
    return EnsureNeoClass(entry->neoID, classObject, /*commit=*/!m_Database->isDirty());
}

HRESULT ChwsNeoStorage::EnsureNeoClass(int32_t neoClassID, Record& classObject, bool commit) {
    XClassEntry* entry = nullptr;
    HWS_RETURN_IF_FAILED(m_ClassMap->FindClassByNeoID(neoClassID, /*load=*/true, &entry));

    // The cache's id is only a hint: the file may have been restored or replaced since it was written.
    classObject = m_Database->findByID(entry->classObjectID, neoClassID, NeoDepth::Shallow);
    if (!IsClassObject(classObject)) classObject = m_Database->findByID(FindClassObjectID(neoClassID, entry->id));

    if (!classObject || entry->changed) {
        NewRecords made(*m_Database, *m_ClassMap);
        HWS_RETURN_IF_FAILED(made.MakeClassObject(*entry));
        m_UncommittedClasses.push_back(neoClassID);
        if (classObject) RenewObjectTrees({{classObject->getID(), &made}});
        made.Keep();
        classObject = made.Main();
        entry->changed = false;
    }
    if (entry->classObjectID != classObject->getID()) m_ClassMap->SetClassState(neoClassID, classObject->getID());
    return commit ? CommitClassObjects() : S_OK;
}

HRESULT ChwsNeoStorage::EnsureNeoClassTree(int32_t neoClassID, bool mayCommit) {
    Record classObject;
    const bool isBatchFull = m_UncommittedClasses.size() >= m_CacheUnits;
    HWS_RETURN_IF_FAILED(EnsureNeoClass(neoClassID, classObject, mayCommit && isBatchFull));

    XClassEntry* entry = nullptr;
    HWS_RETURN_IF_FAILED(m_ClassMap->FindClassByNeoID(neoClassID, /*load=*/false, &entry));
    for (const XClassEntry* child : entry->children) HWS_RETURN_IF_FAILED(EnsureNeoClassTree(child->neoID, mayCommit));
    return S_OK;
}

HRESULT ChwsNeoStorage::EnsureNeoClassesForQuery(const _hwsNeoQuery& query) {
    const StoreTiming timing("hwsin::ChwsNeoStorage::EnsureNeoClassesForQuery");
    Owned<char16_t> text;
    HWS_RETURN_IF_FAILED(NeoQueryToText(&query, text.put()));
    if (m_PreparedQueries.count(text.get()) != 0) return S_OK;

    // A module that shows the class cache wrong has the map made again under the walk, which then goes again.
    const bool mayCommit = !m_Database->isDirty();
    Record classObject;
    const auto ensure = [&] {
        return query.deep ? EnsureNeoClassTree(query.neoClassID, mayCommit)
                          : EnsureNeoClass(query.neoClassID, classObject, /*commit=*/false);
    };
    const uint32_t remakes = m_ClassMap->GetRemakeCount();
    HRESULT result = ensure();
    if (m_ClassMap->GetRemakeCount() != remakes) result = ensure();
    HWS_RETURN_IF_FAILED(result);
    if (mayCommit) HWS_RETURN_IF_FAILED(CommitClassObjects());
    m_PreparedQueries.emplace(text.get());
    return S_OK;
}

// A backup may bring back a class object that has been renewed since. The cache then knows of another one.
void ChwsNeoStorage::MarkOutdatedClassesChanged() {
    for (const auto& [neoClassID, entry] : m_ClassMap->GetClassEntries()) {
        if (entry->classObjectID == 0) continue;
        const int32_t restoredID = FindClassObjectID(neoClassID, entry->id);
        if (restoredID != 0 && restoredID != entry->classObjectID) entry->changed = true;
    }
}

HRESULT ChwsNeoStorage::EnsureAllChangedClasses() {
    const StoreTiming timing("hwsin::ChwsNeoStorage::EnsureAllChangedClasses");
    std::vector<int32_t> neoClassIDs;
    std::set<int32_t> classObjectIDs;
    // An entry that the map gave up under the walk may fail it, so the walk goes again before it may answer a failure.
    const uint32_t remakes = m_ClassMap->GetRemakeCount();
    HRESULT result = CollectChangedClasses(neoClassIDs, classObjectIDs);
    if (m_ClassMap->GetRemakeCount() != remakes) {
        neoClassIDs.clear();
        classObjectIDs.clear();
        result = CollectChangedClasses(neoClassIDs, classObjectIDs);
    }
    HWS_RETURN_IF_FAILED(result);
    for (const int32_t id : classObjectIDs) {
        if (m_Database->findByID(id, HwConfiguredNeoID, NeoDepth::Deep)) continue;
        TraceStore(kTraceError, "Unexpected error: Could not ensure some classes");
        return E_FAIL;
    }
    RenewClassObjects(neoClassIDs);
    return S_OK;
}

HRESULT ChwsNeoStorage::CollectChangedClasses(std::vector<int32_t>& neoClassIDs, std::set<int32_t>& classObjectIDs) {
    for (const auto& [neoClassID, entry] : m_ClassMap->GetClassEntries()) {
        if (!entry->changed) continue;
        HWS_RETURN_IF_FAILED(m_ClassMap->EnsureClassLoaded(*entry));
        neoClassIDs.push_back(neoClassID);
        if (const int32_t id = FindClassObjectID(neoClassID, entry->id)) classObjectIDs.insert(id);
    }
    return S_OK;
}

// The class objects are renewed together, so that none of them counts as staying for another (ClassRenewal.h). A class
// that refuses its class object is no reason to keep the whole store shut: its old one goes all the same, and its next
// lookup tries again. An initialiser may ask for a class, which renews that one at once, and loading a module may make
// the class map anew, so each entry is looked up again where it is needed.
void ChwsNeoStorage::RenewClassObjects(const std::vector<int32_t>& neoClassIDs) {
    const auto changedEntry = [&](int32_t neoClassID, bool load) -> XClassEntry* {
        XClassEntry* entry = nullptr;
        return Succeeded(m_ClassMap->FindClassByNeoID(neoClassID, load, &entry)) && entry->changed ? entry : nullptr;
    };

    std::map<int32_t, std::unique_ptr<NewRecords>> made;  // by class
    std::map<int32_t, int32_t> oldIDs;                    // by class
    for (const int32_t neoClassID : std::set<int32_t>(neoClassIDs.begin(), neoClassIDs.end())) {
        XClassEntry* const entry = changedEntry(neoClassID, /*load=*/true);
        if (!entry) continue;
        if (const int32_t id = FindClassObjectID(neoClassID, entry->id)) oldIDs.emplace(neoClassID, id);
        auto records = std::make_unique<NewRecords>(*m_Database, *m_ClassMap);
        if (Succeeded(records->MakeClassObject(*entry))) made.emplace(neoClassID, std::move(records));
    }
    for (auto each = made.begin(); each != made.end();) {
        each = changedEntry(each->first, /*load=*/false) ? std::next(each) : made.erase(each);
    }

    std::map<int32_t, NewRecords*> renewals;
    for (const auto& [neoClassID, id] : oldIDs) {
        if (!changedEntry(neoClassID, /*load=*/false) || !m_Database->findByID(id, HwConfiguredNeoID, NeoDepth::Deep)) {
            continue;
        }
        const auto renewed = made.find(neoClassID);
        renewals.emplace(id, renewed == made.end() ? nullptr : renewed->second.get());
    }
    RenewObjectTrees(renewals);

    for (auto& [neoClassID, records] : made) {
        records->Keep();
        m_UncommittedClasses.push_back(neoClassID);
        XClassEntry* entry = nullptr;
        if (Failed(m_ClassMap->FindClassByNeoID(neoClassID, /*load=*/false, &entry))) continue;
        entry->changed = false;
        const int32_t id = records->Main()->getID();
        if (entry->classObjectID != id) m_ClassMap->SetClassState(neoClassID, id);
    }
}

// 0 when the class has none.
int32_t ChwsNeoStorage::FindClassObjectID(int32_t neoClassID, const _GUID& classID) {
    const Record record = m_Database->findByGUID(classID, neoClassID, NeoDepth::Shallow, kNeoStatusClassRecord);
    return IsClassObject(record) ? record->getID() : 0;
}

// The cache follows the store, so that it never promises a class object that a loss of power has taken away.
HRESULT ChwsNeoStorage::CommitClassObjects() {
    HWS_RETURN_IF_FAILED(CommitNeoDb());
    m_ClassMap->SaveCache();
    return S_OK;
}

// The revert has brought back any class objects that the lost ones had replaced, so each counts as changed again.
void ChwsNeoStorage::RemakeClassObjects() noexcept {
    const std::vector<int32_t> lost = std::exchange(m_UncommittedClasses, {});
    if (lost.empty()) return;

    m_PreparedQueries.clear();
    for (const int32_t neoClassID : lost) {
        XClassEntry* entry = nullptr;
        if (Succeeded(m_ClassMap->FindClassByNeoID(neoClassID, /*load=*/false, &entry))) entry->changed = true;
    }
    try {
        RenewClassObjects(lost);
    } catch (...) {
        // The wrappers keep the values of the records that they had, and a query makes the class objects again.
        TraceStore(kTraceWarning, "Could not make some class objects again after a revert");
    }
}
