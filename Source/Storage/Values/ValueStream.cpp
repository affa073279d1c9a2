#include "Common/Memory.h"
#include "Values/Value.h"

HRESULT hwsWriteValue(IhwsOutputStream* stream, const _hwsValue* value) {
    HWS_RETURN_IF_FAILED(stream->WriteType(value->type));

    switch (value->type) {
        case hwsI32Type:
            return stream->WriteI32(value->i32);
        case hwsU32Type:
            return stream->WriteU32(value->u32);
        case hwsF64Type:
            return stream->WriteF64(value->f64);
        case hwsStringType:
            return stream->WriteString(value->string);
        case hwsReferenceType: {
            const _hwsReference reference = value->reference ? *value->reference : MakeReference(GUID_NULL);
            return stream->WriteReference(&reference);
        }
        case hwsGuidType:
            return stream->WriteGuid(&GuidOf(*value));
        case hwsBlobType:
            return stream->WriteBlob(value->blob.count, value->blob.items);
        case hwsI32ArrayType:
            return stream->WriteI32Array(value->i32Array.count, value->i32Array.items);
        case hwsU32ArrayType:
            return stream->WriteU32Array(value->u32Array.count, value->u32Array.items);
        case hwsF64ArrayType:
            return stream->WriteF64Array(value->f64Array.count, value->f64Array.items);
        case hwsStringArrayType:
            return stream->WriteStringArray(value->stringArray.count, value->stringArray.items);
        case hwsReferenceArrayType:
            return stream->WriteReferenceArray(value->referenceArray.count, value->referenceArray.items);
        case hwsGuidArrayType:
            return stream->WriteGuidArray(value->guidArray.count, value->guidArray.items);
        default:
            return S_OK;
    }
}

HRESULT hwsReadValue(IhwsInputStream* stream, _hwsValue* value) {
    uint32_t type = hwsUnspecifiedType;
    const HRESULT result = stream->ReadType(&type);
    if (Failed(result)) return result;

    value->type = static_cast<_hwsAttributeType>(type);
    if (type == hwsUnspecifiedType || type > hwsGuidArrayType) return result;

    // Should the next read fail, what the old payload was must not pass for a pointer of the new type.
    *value = EmptyValue(value->type);

    switch (value->type) {
        case hwsI32Type:
            return stream->ReadI32(&value->i32);
        case hwsU32Type:
            return stream->ReadU32(&value->u32);
        case hwsF64Type:
            return stream->ReadF64(&value->f64);
        case hwsStringType:
            return stream->ReadString(&value->string);
        case hwsReferenceType:
            value->reference = MemAllocArray<_hwsReference>(1);
            return value->reference ? stream->ReadReference(value->reference) : E_OUTOFMEMORY;
        case hwsGuidType:
            value->guid = MemAllocArray<_GUID>(1);
            return value->guid ? stream->ReadGuid(value->guid) : E_OUTOFMEMORY;
        case hwsBlobType:
            return stream->ReadBlob(&value->blob.count, &value->blob.items);
        case hwsI32ArrayType:
            return stream->ReadI32Array(&value->i32Array.count, &value->i32Array.items);
        case hwsU32ArrayType:
            return stream->ReadU32Array(&value->u32Array.count, &value->u32Array.items);
        case hwsF64ArrayType:
            return stream->ReadF64Array(&value->f64Array.count, &value->f64Array.items);
        case hwsStringArrayType:
            return stream->ReadStringArray(&value->stringArray.count, &value->stringArray.items);
        case hwsReferenceArrayType:
            return stream->ReadReferenceArray(&value->referenceArray.count, &value->referenceArray.items);
        case hwsGuidArrayType:
            return stream->ReadGuidArray(&value->guidArray.count, &value->guidArray.items);
        default:
            return result;
    }
}
