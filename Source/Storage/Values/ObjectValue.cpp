/*
 * Copies one attribute of an object into a tagged value and back, with one switch on the type for
 * each direction. Arrays and blob bytes are read through FetchArray, which asks for the size and
 * then has the elements written into a new block. A value holds references as ids: a read asks the
 * targets for their ids, and a write turns ids back into objects through TargetFinder. The two
 * public writers share SetValue and differ just in the Purpose, which decides how targets are
 * looked up and what becomes of an array entry that is not found.
 */
#include "Values/ObjectValue.h"

#include <algorithm>
#include <vector>

#include "Common/Memory.h"
#include "Common/ScopeExit.h"
#include "Values/Value.h"
#include "hws/ClassIDs.h"
#include "hws/Ref.h"
#include "hws/Storage.h"
#include "hws/StorageServices.h"

namespace {

// Calls get(capacity, items, &count) twice: for the number of elements, and then for the elements.
template <typename Element, typename Get>
HRESULT FetchArray(_hwsArray<Element>& array, Get get) {
    uint32_t capacity = 0;
    const HRESULT counted = get(0, nullptr, &capacity);
    // An attribute with no elements ends here without an allocation, and the array keeps the state
    // it came in with. It must therefore be empty on entry.
    if (Failed(counted) || capacity == 0) return counted;

    array.items = MemAllocArray<Element>(capacity);
    if (!array.items) return E_OUTOFMEMORY;

    // Another task may have changed the attribute between the two calls.
    const HRESULT result = get(capacity, array.items, &array.count);
    // If the attribute grew from 3 to 5 elements after the first call, the getter may report 5
    // although the block has 3 places. The smaller number keeps later walks over the array inside
    // the block. If it shrank to 2, the count is 2.
    array.count = std::min(array.count, capacity);
    return result;
}

template <typename Element>
HRESULT GetArray(IhwsObject* object, HRESULT (IhwsObject::*getter)(uint32_t, uint32_t, Element*, uint32_t*),
                 uint32_t attribute, _hwsArray<Element>& array) {
    return FetchArray(array, [&](uint32_t capacity, Element* items, uint32_t* count) {
        return (object->*getter)(attribute, capacity, items, count);
    });
}

HRESULT GetBytes(IhwsObject* object, uint32_t attribute, _hwsArray<uint8_t>& bytes) {
    Ref<IhwsBlob> blob;
    HWS_RETURN_IF_FAILED(object->GetBlob(attribute, blob.put()));
    return FetchArray(
        bytes, [&](uint32_t size, uint8_t* buffer, uint32_t* count) { return blob->GetBytes(size, buffer, count); });
}

HRESULT GetReference(IhwsObject* object, uint32_t attribute, _hwsReference& reference) {
    Ref<IhwsObject> target;
    const HRESULT result = object->GetReference(attribute, target.put());
    // The id is fetched only for a plain S_OK with a target. Other answers, such as S_FALSE for an
    // empty reference, are passed on and leave the id as it was.
    return result == S_OK && target ? target->GetID(&reference.objectID) : result;
}

HRESULT GetReferences(IhwsObject* object, uint32_t attribute, _hwsArray<_hwsReference>& references) {
    _hwsArray<IhwsObject*> targets{};
    // The getter hands out counted references, which have to be given back on every way out,
    // including a failed GetID halfway through. Adopt takes over the count that is already held,
    // so reset releases it once. The objects must be released before ClearArray, while their
    // pointers can still be read.
    const ScopeExit releaseTargets([&] {
        for (IhwsObject* target : targets) Ref<IhwsObject>::Adopt(target).reset();
        ClearArray(targets);
    });
    const HRESULT result = GetArray(object, &IhwsObject::GetReferenceArray, attribute, targets);
    if (Failed(result) || targets.count == 0) return result;

    references.items = MemAllocArray<_hwsReference>(targets.count);
    if (!references.items) return E_OUTOFMEMORY;
    for (IhwsObject* target : targets) {
        // The count doubles as the write index, so it has to start at 0. It is raised before GetID
        // can fail, so that it covers each entry that was begun. A null target still uses up its
        // place, which keeps the remaining entries at their original positions.
        _hwsReference& reference = references.items[references.count++];
        if (target) HWS_RETURN_IF_FAILED(target->GetID(&reference.objectID));
    }
    return result;
}

HRESULT SetBytes(IhwsObject* object, uint32_t attribute, const _hwsArray<uint8_t>& bytes) {
    Ref<IhwsBlob> blob;
    HWS_RETURN_IF_FAILED(object->GetBlob(attribute, blob.put()));

    void* answer = nullptr;
    // A blob that answers this query gets its bytes through SetClientBytes, any other through
    // SetBytes. The answer carries a reference of its own, which the adopting Ref releases after
    // the call.
    if (Failed(blob->QueryInterface(CLSID_hwsClientBlob, &answer))) return blob->SetBytes(bytes.count, bytes.items);
    return Ref<IhwsClientBlob>::Adopt(static_cast<IhwsClientBlob*>(answer))->SetClientBytes(bytes.count, bytes.items);
}

enum class Purpose { kOrdinary, kDowngrade };

// Finds the targets of references in the store of one object.
class TargetFinder {
public:
    // Has to succeed before Find is called, because Find uses the store without a check. For an
    // ordinary purpose m_Downgrade stays null, and that is how Find tells the two lookups apart.
    HRESULT Open(IhwsObject* object, Purpose purpose) {
        HWS_RETURN_IF_FAILED(object->GetStorage(m_Storage.put()));
        return purpose == Purpose::kDowngrade ? Query(m_Storage.get(), m_Downgrade) : S_OK;
    }

    HRESULT Find(const _GUID& id, Ref<IhwsObject>& target) const {
        return m_Downgrade ? m_Downgrade->GetObjectNoTemporaryChecking(id, target.put())
                           : m_Storage->GetObject(id, target.put());
    }

private:
    Ref<IhwsStorage> m_Storage;
    Ref<IhwsStorageForDowngrade> m_Downgrade;
};

HRESULT SetReference(IhwsObject* object, uint32_t attribute, const _GUID& targetID, Purpose purpose) {
    // An empty reference needs no lookup, so it is written without asking the object for its
    // store.
    if (targetID == GUID_NULL) return object->SetReference(attribute, nullptr);

    TargetFinder finder;
    HWS_RETURN_IF_FAILED(finder.Open(object, purpose));
    Ref<IhwsObject> target;
    HWS_RETURN_IF_FAILED(finder.Find(targetID, target));
    return object->SetReference(attribute, target.get());
}

HRESULT SetReferences(IhwsObject* object, uint32_t attribute, const _hwsArray<_hwsReference>& references,
                      Purpose purpose) {
    if (IsUnknownArray(references)) return E_INVALIDARG;
    if (references.count == 0) return object->SetReferenceArray(attribute, 0, nullptr);

    TargetFinder finder;
    HWS_RETURN_IF_FAILED(finder.Open(object, purpose));

    // The references here keep the found objects alive until SetReferenceArray has returned;
    // `targets` just borrows their pointers in the flat form that the setter takes.
    std::vector<Ref<IhwsObject>> held;
    std::vector<IhwsObject*> targets;
    for (const _hwsReference& reference : references) {
        Ref<IhwsObject>& target = held.emplace_back();
        const HRESULT found = finder.Find(reference.objectID, target);
        // For a downgrade the array closes up: ids A, B, C with B not found are written as A, C
        // with a count of 2. A GUID_NULL entry that finds nothing is dropped in the same way.
        if (purpose == Purpose::kDowngrade && (Failed(found) || !target)) continue;

        // In an ordinary write a GUID_NULL that is not found stands for an empty entry and is
        // passed on as a null pointer, so the entries after it keep their index. Any other failure
        // returns before the setter runs, and the attribute is not touched.
        const bool isEmptyEntry = found == HWS_E_OBJECT_NOT_FOUND && reference.objectID == GUID_NULL;
        if (Failed(found) && !isEmptyEntry) return found;
        targets.push_back(target.get());
    }
    return object->SetReferenceArray(attribute, static_cast<uint32_t>(targets.size()), targets.data());
}

HRESULT SetValue(IhwsObject* object, uint32_t attribute, const _hwsValue& value, Purpose purpose) {
    switch (value.type) {
        case hwsI32Type:
            return object->SetI32(attribute, value.i32);
        case hwsU32Type:
            return object->SetU32(attribute, value.u32);
        case hwsF64Type:
            return object->SetF64(attribute, value.f64);
        case hwsStringType:
            // A null string is written as the empty text, so the setter does not receive a null
            // pointer.
            return object->SetString(attribute, value.string ? value.string : u"");
        case hwsReferenceType:
            return SetReference(object, attribute, GuidOf(value), purpose);
        case hwsGuidType:
            return object->SetGuid(attribute, GuidOf(value));
        case hwsBlobType:
            return SetBytes(object, attribute, value.blob);
        case hwsI32ArrayType:
            return object->SetI32Array(attribute, value.i32Array.count, value.i32Array.items);
        case hwsU32ArrayType:
            return object->SetU32Array(attribute, value.u32Array.count, value.u32Array.items);
        case hwsF64ArrayType:
            return object->SetF64Array(attribute, value.f64Array.count, value.f64Array.items);
        case hwsStringArrayType:
            return object->SetStringArray(attribute, value.stringArray.count, value.stringArray.items);
        case hwsReferenceArrayType:
            return SetReferences(object, attribute, value.referenceArray, purpose);
        case hwsGuidArrayType:
            return object->SetGuidArray(attribute, value.guidArray.count, value.guidArray.items);
        default:
            return E_FAIL;
    }
}

}  // namespace

HRESULT LookUpAttributeType(IhwsObject* object, uint32_t attribute, _hwsAttributeType* type) {
    Ref<IhwsClass> objectClass;
    // The type is written by the last call alone, so a failure in the first two steps leaves the
    // caller's variable as it was.
    HWS_RETURN_IF_FAILED(object->GetClass(objectClass.put()));
    Ref<IhwsMetaAttribute> description;
    HWS_RETURN_IF_FAILED(objectClass->GetMetaAttribute(attribute, description.put()));
    return description->GetType(type);
}

HRESULT hwsGetObjectValue(IhwsObject* object, uint32_t attribute, _hwsValue* value) {
    _hwsAttributeType type = value->type;
    if (type == hwsUnspecifiedType) {
        const HRESULT result = LookUpAttributeType(object, attribute, &type);
        // When the class gives no type either, the result of the lookup is returned, which may be
        // a success, and the value is not reset.
        if (Failed(result) || type == hwsUnspecifiedType) return result;
    }
    *value = EmptyValue(type);

    // The helpers rely on the reset just above: FetchArray returns early for an empty attribute
    // without writing the array, and GetReferences counts up from the count it finds.
    switch (type) {
        case hwsI32Type:
            return object->GetI32(attribute, &value->i32);
        case hwsU32Type:
            return object->GetU32(attribute, &value->u32);
        case hwsF64Type:
            return object->GetF64(attribute, &value->f64);
        case hwsStringType:
            return object->GetString(attribute, &value->string);
        case hwsReferenceType:
            // The block is stored in the value before the getter runs, so that the caller's
            // clearing of the value reaches it after a failure too.
            value->reference = MemAllocArray<_hwsReference>(1);
            return value->reference ? GetReference(object, attribute, *value->reference) : E_OUTOFMEMORY;
        case hwsGuidType:
            value->guid = MemAllocArray<_GUID>(1);
            return value->guid ? object->GetGuid(attribute, value->guid) : E_OUTOFMEMORY;
        case hwsBlobType:
            return GetBytes(object, attribute, value->blob);
        case hwsI32ArrayType:
            return GetArray(object, &IhwsObject::GetI32Array, attribute, value->i32Array);
        case hwsU32ArrayType:
            return GetArray(object, &IhwsObject::GetU32Array, attribute, value->u32Array);
        case hwsF64ArrayType:
            return GetArray(object, &IhwsObject::GetF64Array, attribute, value->f64Array);
        case hwsStringArrayType:
            return GetArray(object, &IhwsObject::GetStringArray, attribute, value->stringArray);
        case hwsReferenceArrayType:
            return GetReferences(object, attribute, value->referenceArray);
        case hwsGuidArrayType:
            return GetArray(object, &IhwsObject::GetGuidArray, attribute, value->guidArray);
        default:
            return E_FAIL;
    }
}

HRESULT hwsSetObjectValue(IhwsObject* object, uint32_t attribute, const _hwsValue* value) {
    return SetValue(object, attribute, *value, Purpose::kOrdinary);
}

HRESULT hwsSetObjectValueForDowngrade(IhwsObject* object, uint32_t attribute, const _hwsValue* value) {
    return SetValue(object, attribute, *value, Purpose::kDowngrade);
}
