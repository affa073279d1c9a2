// Queries, and the enumerations that they select.
#include <mutex>

#include "Common/DatabaseGuard.h"
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"
#include "Servers/in/Neo/hwsObject/Query.h"
#include "Servers/in/Neo/hwsObject/RecordEnumerators.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"

// The same kind of query serves classes and objects. What comes out is decided by the method it is
// later passed to, EnumClasses or EnumObjects.
HRESULT ChwsNeoStorage::CreateClassQuery(_GUID classID, int32_t deep, _hwsQueryOperator op, IhwsQuery** query) {
    return CreateObjectQuery(classID, deep, op, query);
}

HRESULT ChwsNeoStorage::CreateObjectQuery(_GUID classID, int32_t deep, _hwsQueryOperator op, IhwsQuery** query) {
    if (!query) return E_POINTER;
    *query = nullptr;

    const std::lock_guard lock(g_DBGuard);
    ChwsNeoClassMap::XClassEntry* entry = nullptr;
    HWS_RETURN_IF_FAILED(m_ClassMap->FindClass(classID, /*load=*/true, &entry));  // The module may correct the cache.
    return HandOutNew<ChwsNeoQuery>(query, entry->neoID, deep != 0, op);
}

// The common entry of the public enumerations: it clears the result, takes the lock, checks that
// the store is open and hands over to the given member function. A null query is valid and reaches
// that function as null, meaning no restriction. A query that is not a ChwsNeoQuery is refused
// with HWS_E_INVALID_REQUEST.
template <typename Enumerator>
HRESULT ChwsNeoStorage::Enumerate(HRESULT (ChwsNeoStorage::*make)(ChwsNeoQuery*, Enumerator**), IhwsQuery* query,
                                  Enumerator** out) {
    if (!out) return E_POINTER;
    *out = nullptr;

    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(CheckOpen());
    if (!query) return (this->*make)(nullptr, out);

    const auto own = Recognize<ChwsNeoQuery>(query, CLSID_hwsNeoQuery);
    return own ? (this->*make)(own.get(), out) : HWS_E_INVALID_REQUEST;
}

HRESULT ChwsNeoStorage::EnumClasses(IhwsQuery* query, IhwsEnumID** ids) {
    return Enumerate(&ChwsNeoStorage::EnumClassesImpl, query, ids);
}

HRESULT ChwsNeoStorage::EnumObjects(IhwsQuery* query, IhwsEnumID** ids) {
    return Enumerate(&ChwsNeoStorage::EnumObjectsImpl, query, ids);
}

HRESULT ChwsNeoStorage::EnumObjects(IhwsQuery* query, IhwsEnumObject** objects) {
    return Enumerate(&ChwsNeoStorage::EnumObjectsAsObjects, query, objects);
}

// It is the class objects that are enumerated, so they must all exist.
HRESULT ChwsNeoStorage::EnumClassesImpl(ChwsNeoQuery* query, IhwsEnumID** ids) {
    constexpr _hwsNeoQuery kEveryClass{HwConfiguredNeoID, true, hwsQueryAnd, 0, nullptr};
    // S_FALSE counts as a failure here too, since an incomplete set of class objects would give an
    // incomplete enumeration. A null query is checked as kEveryClass, because the call needs an
    // actual query.
    if (EnsureNeoClassesForQuery(query ? *query : kEveryClass) != S_OK) return E_FAIL;
    return HandOutNew<ChwsNeoEnumID>(ids, this, query, Iterate(query), /*classes=*/true);
}

// Iterates over the same selection as EnumClassesImpl; only the classes flag tells the enumerator
// which of the two to deliver.
HRESULT ChwsNeoStorage::EnumObjectsImpl(ChwsNeoQuery* query, IhwsEnumID** ids) {
    return HandOutNew<ChwsNeoEnumID>(ids, this, query, Iterate(query), /*classes=*/false);
}

HRESULT ChwsNeoStorage::EnumObjectsAsObjects(ChwsNeoQuery* query, IhwsEnumObject** objects) {
    return HandOutNew<ChwsNeoEnumObject>(objects, this, query, Iterate(query), this);
}

// Without a query the selection is HwConfiguredNeoID and, being deep, every class derived from it.
TNeoSwizzler<CNeoIterator> ChwsNeoStorage::Iterate(const ChwsNeoQuery* query) {
    return m_Database->getIterator(query ? query->Selection() : CNeoSelect(HwConfiguredNeoID, NeoDepth::Deep));
}
