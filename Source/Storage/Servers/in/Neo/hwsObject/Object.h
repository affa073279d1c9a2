#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "Servers/in/Neo/hwsObject/Class.h"
#include "Servers/in/Neo/hwsObject/LiveObjects.h"
#include "Servers/in/Neo/hwsObject/RecordReader.h"
#include "hws/ClassIDs.h"

// One persistent object of a store. A new wrapper is made each time an object is handed out, and those of one record
// share nothing but the record. A write goes to the record, and then with its old value to the store's change list.
// An array is written only as the type that it was declared with, since no other old value could restore it.
//
// Any task may call, and every operation takes g_DBGuard as it needs it. The wrapper pins its store's memory but does
// not keep the store open. Once the store's last reference has gone, every write, clone, reference and GetStorage
// answers E_UNEXPECTED, and so does GetBlob; its values, ids and class, once found, still read from what it holds.
class ChwsNeoObject final : public RecordObject<IhwsObjectWithNeoID, IhwsRootObject, IhwsFastObject2, IhwsPersistStream,
                                                IhwsObject3, KnownAs<CLSID_hwsNeoObject>>,
                            public LiveObjectLink {
public:
    // The caller holds g_DBGuard. The second form also gives the record its GUID.
    ChwsNeoObject(ChwsNeoStorage* storage, TNeoSwizzler<CNeoPersist> record);
    ChwsNeoObject(ChwsNeoStorage* storage, TNeoSwizzler<CNeoPersist> record, const _GUID& id);

    HRESULT GetClass(IhwsClass** type) override;
    HRESULT IsType(uint32_t count, const _GUID* classIDs, int32_t* index) override;
    HRESULT Check(IhwsError** error) override;
    HRESULT Commit(IhwsError** error) override { return Check(error); }
    HRESULT Revert() override;
    HRESULT EnumAttributes(IhwsEnumAttributeID** attributes) override;
    HRESULT GetAccess(uint32_t* access) override;
    HRESULT GetNeoID(int32_t* id) override;
    HRESULT SetRoot(int32_t root) override;
    HRESULT IsRoot() override { return m_IsRoot ? S_OK : S_FALSE; }

    HRESULT Clone(int32_t deep, IhwsObject** clone) override { return Clone2(deep, clone); }
    HRESULT Clone2(int32_t, IhwsObject** clone) override { return Clone3(true, false, clone); }
    HRESULT Clone3(int32_t deep, int32_t deepArrays, IhwsObject** clone) override;
    HRESULT Save(IhwsOutputStream* stream) override;

    HRESULT SetI32(uint32_t attribute, int32_t value) override;
    HRESULT SetU32(uint32_t attribute, uint32_t value) override;
    HRESULT SetF64(uint32_t attribute, double value) override;
    HRESULT SetGuid(uint32_t attribute, _GUID value) override;
    HRESULT SetString(uint32_t attribute, const char16_t* value) override;
    HRESULT SetBlob(uint32_t attribute, IhwsBlob* blob) override;
    HRESULT SetI32Array(uint32_t attribute, uint32_t count, const int32_t* values) override;
    HRESULT SetU32Array(uint32_t attribute, uint32_t count, const uint32_t* values) override;
    HRESULT SetF64Array(uint32_t attribute, uint32_t count, const double* values) override;
    HRESULT SetGuidArray(uint32_t attribute, uint32_t count, const _GUID* values) override;
    HRESULT SetStringArray(uint32_t attribute, uint32_t count, const char16_t* const* values) override;

    HRESULT GetReference(uint32_t attribute, IhwsObject** target) override;
    HRESULT GetReference(uint32_t, _GUID, IhwsObject**) override { return E_NOTIMPL; }
    HRESULT SetReference(uint32_t attribute, IhwsObject* target) override;

    HRESULT GetReferenceArray(uint32_t attribute, uint32_t capacity, IhwsObject** targets, uint32_t* count) override;
    HRESULT GetReferenceArray(uint32_t attribute, uint32_t capacity, _GUID classID, IhwsObject** targets,
                              uint32_t* count) override;
    HRESULT GetReferenceArrayAsEnum(IhwsQuery* query, uint32_t attribute, IhwsEnumID** ids) override;
    HRESULT GetReferenceArrayAsEnum(IhwsQuery* query, uint32_t attribute, _GUID classID, IhwsEnumID** ids) override;
    HRESULT SetReferenceArray(uint32_t attribute, uint32_t count, IhwsObject* const* targets) override;
    HRESULT AddToReferenceArray(uint32_t attribute, IhwsObject* target) override;
    HRESULT RemoveFromReferenceArray(uint32_t attribute, IhwsObject* target) override;

    // The rest is for the store.

    // The class carries no reference: it stays valid for as long as this wrapper lives.
    HRESULT GetNeoClass(ChwsNeoClass** type);

    // The id that reference arrays store for this object: its kit id, as the store translates it.
    int32_t GetMappedNeoID() const;

    // The gate of every setter. All objects of a store can be written.
    static constexpr bool IsWritable() { return true; }

    // Moves on to the record that the database now has for this object, if it has one.
    HRESULT Rebind(CNeoDatabase* database);

    // The kit ids that a reference array stores, whether or not they lead anywhere.
    HRESULT GetReferenceArrayNeoIDs(uint32_t attribute, std::vector<int32_t>& ids);

    // The id of a reference's target, also of one whose removal is not final yet. GUID_NULL when it leads to no record.
    HRESULT GetReferenceTargetID(uint32_t attribute, _GUID& id);

    // GetReferenceArray for a caller to whom a member of another type is just no such attribute.
    HRESULT GetReferenceArrayUnchecked(uint32_t tag, uint32_t capacity, IhwsObject** targets, uint32_t* count);

    // Resolves kit ids as the object's class does.
    HRESULT GetClassDefaultReferenceArray(const std::vector<int32_t>& ids, IhwsObject** targets, uint32_t* count);

    // HWS_E_TYPE_MISMATCH, if the class can be found: an array cannot be read without a type for its elements.
    HRESULT GetClassDefaultArray(uint32_t attribute, uint32_t capacity, void* values);

    // The one writer of reference arrays. Ids that lead to no record are dropped. The old value that it reports names
    // every stored target, also one whose removal is not final yet.
    HRESULT WriteReferenceArray(uint32_t attribute, const std::vector<int32_t>& ids);

private:
    ~ChwsNeoObject() override;
    void Destroy() override;
    HRESULT GetDefaults(RecordReader** defaults) override;

    template <typename Value>
    HRESULT SetValue(uint32_t attribute, Value value);
    template <typename Element>
    HRESULT SetArray(uint32_t attribute, uint32_t count, const Element* values);
    HRESULT FindOwnArray(uint32_t attribute, _hwsAttributeType type, ENeoBlob*& array) const;

    HRESULT RecognizeTarget(IhwsObject* target, Ref<ChwsNeoObject>& object) const;
    HRESULT CheckReferenceArray(uint32_t attribute) const;
    HRESULT SetMembership(uint32_t attribute, IhwsObject* target, bool wanted);
    HRESULT GetTargets(uint32_t attribute, uint32_t limit, const _GUID* classID, std::vector<Ref<IhwsObject>>& targets);
    HRESULT GetReferenceArrayImpl(uint32_t attribute, uint32_t capacity, const _GUID* classID, IhwsObject** targets,
                                  uint32_t* count);
    HRESULT GetReferenceArrayAsEnumImpl(uint32_t attribute, const _GUID* classID, IhwsEnumID** ids);

    Ref<ChwsNeoClass> m_Class;  // Looked up on first need.
    std::atomic<bool> m_IsRoot{false};
};
