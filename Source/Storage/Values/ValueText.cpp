#include "Values/ValueText.h"

#include <new>

#include "Common/WideText.h"
#include "Values/AttributeTypes.h"
#include "Values/ChwsValue.h"
#include "Values/ObjectValue.h"
#include "Values/TextConversion.h"

using zo::bsl::WString;

namespace {

bool IsArrayType(_hwsAttributeType type) {
    return AttributeTypeToArrayKind(type) != kNoArrayKind;
}

bool IsSingleType(_hwsAttributeType type) {
    return type >= hwsI32Type && type <= hwsGuidType;
}

WString SingleText(const _hwsValue& value) {
    switch (value.type) {
        case hwsI32Type:
            return ToWideString(value.i32);
        case hwsU32Type:
            return ToWideString(value.u32);
        case hwsF64Type:
            return ToWideString(value.f64);
        case hwsStringType:
            return value.string;
        default:
            return ToWideString(GuidOf(value));
    }
}

template <typename Element>
WString ElementText(const Element& element) {
    return ToWideString(element);
}

WString ElementText(char16_t* text) {
    return text;
}

WString ElementText(const _hwsReference& reference) {
    return ToWideString(reference.objectID);
}

// An object's reference array tells an entry without a target from the others.
template <typename Element>
WString EntryText(const Element& element) {
    return ElementText(element);
}

WString EntryText(const _hwsReference& reference) {
    return reference.objectID == GUID_NULL ? WString(u"NULL") : ElementText(reference);
}

}  // namespace

HRESULT hwsValueToString(const _hwsValue* value, char16_t** text) {
    if (value->type == hwsUnspecifiedType || value->type > hwsGuidArrayType) return S_OK;
    if (value->type == hwsReferenceArrayType && IsUnknownArray(value->referenceArray)) return S_OK;

    *text = nullptr;
    if (value->type == hwsBlobType || (value->type == hwsStringType && !value->string)) return S_OK;
    try {
        if (IsSingleType(value->type)) return HandOutText(SingleText(*value), text);

        WString list;
        ForEachElement(*value, [&](const auto& element) { list.append(ElementText(element)).append(u", "); });
        return list.empty() ? S_OK : HandOutText(list, text);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT GetAttributeValueAsText(IhwsObject* object, uint32_t attribute, char16_t** text) {
    if (!text) return E_POINTER;
    _hwsAttributeType type = hwsUnspecifiedType;
    HWS_RETURN_IF_FAILED(LookUpAttributeType(object, attribute, &type));

    WString made;
    HRESULT result = S_OK;
    if (IsArrayType(type)) {
        result = ArrayAttributeToText(object, attribute, type, made);
    } else if (IsSingleType(type)) {
        ChwsValue value(type);
        result = value.GetFromObject(object, attribute);
        if (Failed(result) && type != hwsReferenceType) return result;
        made = SingleText(value);
    } else {
        return E_FAIL;
    }
    HWS_RETURN_IF_FAILED(HandOutText(made, text));
    return result;
}

HRESULT ArrayAttributeToText(IhwsObject* object, uint32_t attribute, _hwsAttributeType type, WString& text) {
    ChwsValue value(type);
    const HRESULT result = IsArrayType(type) ? value.GetFromObject(object, attribute) : E_FAIL;
    if (Failed(result)) value.Clear();

    text = u"{";
    const char16_t* separator = u"";
    ForEachElement(value, [&](const auto& element) {
        text.append(separator).append(EntryText(element));
        separator = u",";
    });
    text += u'}';
    return result;
}

HRESULT SetAttributeValueFromText(IhwsObject* object, uint32_t attribute, const char16_t* text) {
    _hwsAttributeType type = hwsUnspecifiedType;
    HWS_RETURN_IF_FAILED(LookUpAttributeType(object, attribute, &type));

    switch (type) {
        case hwsI32Type:
            return object->SetI32(attribute, TextToI32(text));
        case hwsU32Type:
            return object->SetU32(attribute, TextToU32(text));
        case hwsF64Type:
            return object->SetF64(attribute, TextToF64(text));
        case hwsStringType:
            return object->SetString(attribute, text);
        case hwsGuidType: {
            _GUID id = GUID_NULL;
            GuidFromText(&id, text);
            return object->SetGuid(attribute, id);
        }
        default:
            return E_FAIL;
    }
}
