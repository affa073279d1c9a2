#pragma once

#include <cstdint>
#include <vector>

#include "Servers/in/Neo/hwsObject/RecordReader.h"
#include "hws/ClassIDs.h"

// One class of a store, read from its class record. Only the store makes classes, and it keeps each until it closes; a
// class pins the store's memory but does not keep the store open. Once that has closed, what needs the store, such as
// GetBaseClass, GetBlob, GetStorage and the write of the base class, answers E_UNEXPECTED; the class's own values and
// attributes still read. Any task may call, and every operation takes g_DBGuard as it needs it.
class ChwsNeoClass final : public RecordObject<IhwsClassEx, IhwsPersistStream, KnownAs<CLSID_hwsNeoClass>> {
public:
    // The caller holds g_DBGuard.
    ChwsNeoClass(ChwsNeoStorage* storage, TNeoSwizzler<CNeoPersist> record);

    HRESULT GetClass(IhwsClass** type) override;
    HRESULT IsType(uint32_t count, const _GUID* classIDs, int32_t* index) override;
    HRESULT EnumAttributes(IhwsEnumAttributeID** attributes) override;
    HRESULT GetAccess(uint32_t* access) override;
    HRESULT Save(IhwsOutputStream* stream) override;

    // Unlike an object, a class also hands out targets whose removal is not final yet.
    HRESULT GetReference(uint32_t attribute, IhwsObject** target) override;
    HRESULT GetReferenceArray(uint32_t attribute, uint32_t capacity, IhwsObject** targets, uint32_t* count) override;
    HRESULT GetReferenceArrayAsEnum(IhwsQuery* query, uint32_t attribute, IhwsEnumID** ids) override;

    HRESULT GetName(char16_t** name) override;
    HRESULT GetBaseClass(IhwsClass** base) override;
    HRESULT GetMetaAttribute(uint32_t attribute, IhwsMetaAttribute** description) override;
    HRESULT EnumMetaAttributes(IhwsEnumAttributeID** attributes) override;

    HRESULT SetDescription(const char16_t*) override { return S_OK; }
    HRESULT GetDescription(char16_t** text) override;
    HRESULT GetNeoID(int32_t* id) override;
    HRESULT GetVersionAdded(int32_t* version) override;
    HRESULT GetVersionRemoved(int32_t* version) override { return GetVersionAdded(version); }
    HRESULT GetLocality(_hwsLocality* locality) override;

    // The base class is the one thing that can be written, and no change list hears of it.
    HRESULT SetGuid(uint32_t attribute, _GUID value) override;

    HRESULT SetI32(uint32_t, int32_t) override { return HWS_E_READ_ONLY; }
    HRESULT SetU32(uint32_t, uint32_t) override { return HWS_E_READ_ONLY; }
    HRESULT SetF64(uint32_t, double) override { return HWS_E_READ_ONLY; }
    HRESULT SetString(uint32_t, const char16_t*) override { return HWS_E_READ_ONLY; }
    HRESULT SetBlob(uint32_t, IhwsBlob*) override { return HWS_E_READ_ONLY; }
    HRESULT SetReference(uint32_t, IhwsObject*) override { return HWS_E_READ_ONLY; }
    HRESULT SetI32Array(uint32_t, uint32_t, const int32_t*) override { return HWS_E_READ_ONLY; }
    HRESULT SetU32Array(uint32_t, uint32_t, const uint32_t*) override { return HWS_E_READ_ONLY; }
    HRESULT SetF64Array(uint32_t, uint32_t, const double*) override { return HWS_E_READ_ONLY; }
    HRESULT SetGuidArray(uint32_t, uint32_t, const _GUID*) override { return HWS_E_READ_ONLY; }
    HRESULT SetStringArray(uint32_t, uint32_t, const char16_t* const*) override { return HWS_E_READ_ONLY; }
    HRESULT SetReferenceArray(uint32_t, uint32_t, IhwsObject* const*) override { return HWS_E_READ_ONLY; }
    HRESULT AddToReferenceArray(uint32_t, IhwsObject*) override { return HWS_E_READ_ONLY; }
    HRESULT RemoveFromReferenceArray(uint32_t, IhwsObject*) override { return HWS_E_READ_ONLY; }

    HRESULT Check(IhwsError** error) override;
    HRESULT Commit(IhwsError** error) override { return Check(error); }
    HRESULT Revert() override { return E_FAIL; }
    HRESULT Clone(int32_t deep, IhwsObject** clone) override;
    HRESULT DefineAttribute(uint32_t, const char16_t*, _hwsAttributeType, _hwsAttributeStorage, int32_t,
                            IhwsMetaAttributeEx**) override {
        return E_NOTIMPL;
    }
    HRESULT UndefineAttribute(uint32_t, int32_t) override { return E_NOTIMPL; }

    // Whether the class has the attribute and holds its one value itself. It allocates nothing.
    bool IsClassLevel(uint32_t attribute) const;

    // Hands out an object for each of the kit ids that leads to one. S_FALSE: not all of them did.
    HRESULT GetReferenceArrayImpl(const std::vector<int32_t>& ids, IhwsObject** targets, uint32_t* count);

    // The number of all attributes, and of those that the class adds to its base.
    uint32_t GetAttributeCount() const;
    uint32_t GetOwnAttributeCount() const;

    // Moves on to the class record that the database now has, if it has one. That may have been made anew.
    HRESULT Rebind(CNeoDatabase* database);

private:
    void Destroy() override;
    HRESULT GetDefaults(RecordReader**) override { return HWS_E_ATTRIBUTE_NOT_FOUND; }

    HRESULT GetBaseClassImpl(Ref<ChwsNeoClass>& base);
    HRESULT FindLineage();
    const CNeoMember* FindMember(uint32_t attribute) const;
    HRESULT SaveMetaAttributes(IhwsOutputStream* stream);

    // The ids of this class and of all its bases. Empty until they have all been found; then it never changes.
    std::vector<_GUID> m_Lineage;
};
