// What objects and classes have in common: each stands for one kit record, and reads it in the same way.
#pragma once

#include <cstdint>
#include <vector>

#include "Kit/Persist.h"
#include "Servers/in/Neo/hwsObject/Members.h"
#include "Servers/in/Neo/hwsStorage/StorePin.h"
#include "hws/Class.h"
#include "hws/Implements.h"
#include "hws/Value.h"

class ChwsNeoStorage;

// Reads the attributes of a record, falling back to the defaults where the record has no such value. It pins the
// store's memory, but does not keep the store open; the record keeps its values after the store has closed. The
// operations that stand behind an interface take g_DBGuard; for the others the caller holds it. What the kit throws
// passes through.
class RecordReader {
public:
    ChwsNeoStorage& Storage() const { return *m_Storage; }

    // Rebinding may put another record in its place, so it is valid only while g_DBGuard is held.
    CNeoPersist& Record() const { return *m_Record; }

    // The reader as callers see it.
    virtual IhwsObject* AsObject() = 0;

    // How many kit ids a reference array stores, whether or not they lead anywhere. Like every operation on such an
    // array it takes either form of the id, and answers HWS_E_TYPE_MISMATCH unless the member is held in a blob.
    HRESULT GetReferenceArrayCount(uint32_t attribute, uint32_t* count);

protected:
    // The first word of what Save writes.
    static constexpr uint32_t kSaveVersion = 1;

    // A value, and the reader that had it or was asked last.
    template <typename Value>
    struct Found {
        Value value{};
        RecordReader* holder = nullptr;
    };

    RecordReader(ChwsNeoStorage& storage, TNeoSwizzler<CNeoPersist> record);
    ~RecordReader() = default;

    // Who answers for the attributes that the record lacks. A failure is the read's answer, and leaves `defaults`
    // alone.
    virtual HRESULT GetDefaults(RecordReader** defaults) = 0;

    // Takes the record of this class with that kit id in place of the one held, if the database has one.
    void RebindTo(CNeoDatabase& database, int32_t id);

    template <typename Value>
    HRESULT FindValue(uint32_t tag, Found<Value>& found) {
        found.holder = this;
        if (m_Record->getValue(tag, found.value)) return S_OK;

        HWS_RETURN_IF_FAILED(GetDefaults(&found.holder));
        return found.holder->m_Record->getValue(tag, found.value) ? S_OK : HWS_E_ATTRIBUTE_NOT_FOUND;
    }

    // The first kit ids that a reference array stores.
    HRESULT FindTargetIDs(uint32_t attribute, uint32_t limit, std::vector<int32_t>& ids);

    // For int32_t, uint32_t, double and _GUID, and in arrays also for char16_t*.
    template <typename Value>
    HRESULT GetValue(uint32_t attribute, Value* value);
    template <typename Element>
    HRESULT GetArray(uint32_t attribute, uint32_t capacity, Element* values, uint32_t* count);
    template <typename Element>
    HRESULT GetArrayCount(uint32_t attribute, uint32_t* count);

    HRESULT GetText(uint32_t attribute, char16_t** value);
    HRESULT GetBlobImpl(uint32_t attribute, IhwsBlob** blob);
    HRESULT GetStorageImpl(IhwsStorage** storage);
    HRESULT EnumAttributesImpl(AttributeSet set, IhwsEnumAttributeID** attributes);

    // The number of the attributes, then the id and value of each in the order of their tags.
    HRESULT SaveAttributeValues(AttributeSet set, IhwsOutputStream* stream);

private:
    HRESULT FindReferenceArray(uint32_t attribute, Found<ENeoBlob*>& array);

    const StorePin m_Storage;
    TNeoSwizzler<CNeoPersist> m_Record;
};

// The operations of IhwsObject and IhwsPersistStream that objects and classes answer alike.
template <typename... Interfaces>
class RecordObject : public Implements<Interfaces...>, public RecordReader {
public:
    IhwsObject* AsObject() final { return this; }

    HRESULT GetID(_GUID* id) final { return GetValue(HwObjectIDTag, id); }
    HRESULT GetI32(uint32_t attribute, int32_t* value) final { return GetValue(attribute, value); }
    HRESULT GetU32(uint32_t attribute, uint32_t* value) final { return GetValue(attribute, value); }
    HRESULT GetF64(uint32_t attribute, double* value) final { return GetValue(attribute, value); }
    HRESULT GetGuid(uint32_t attribute, _GUID* value) final { return GetValue(attribute, value); }
    HRESULT GetString(uint32_t attribute, char16_t** value) final { return GetText(attribute, value); }
    HRESULT GetBlob(uint32_t attribute, IhwsBlob** blob) final { return GetBlobImpl(attribute, blob); }

    HRESULT GetI32Array(uint32_t attribute, uint32_t capacity, int32_t* values, uint32_t* count) final {
        return GetArray(attribute, capacity, values, count);
    }
    HRESULT GetU32Array(uint32_t attribute, uint32_t capacity, uint32_t* values, uint32_t* count) final {
        return GetArray(attribute, capacity, values, count);
    }
    HRESULT GetF64Array(uint32_t attribute, uint32_t capacity, double* values, uint32_t* count) final {
        return GetArray(attribute, capacity, values, count);
    }
    HRESULT GetGuidArray(uint32_t attribute, uint32_t capacity, _GUID* values, uint32_t* count) final {
        return GetArray(attribute, capacity, values, count);
    }
    HRESULT GetStringArray(uint32_t attribute, uint32_t capacity, char16_t** values, uint32_t* count) final {
        return GetArray(attribute, capacity, values, count);
    }

    HRESULT SetAccess(uint32_t) final { return E_NOTIMPL; }
    HRESULT GetStorage(IhwsStorage** storage) final { return GetStorageImpl(storage); }
    HRESULT Load(IhwsInputStream*) final { return E_NOTIMPL; }

protected:
    using RecordReader::RecordReader;
};
