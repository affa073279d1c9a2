/*
 * Answers questions about one kit member by translating its tag, name and storage into the public
 * attribute terms; each getter first refuses a null result pointer with E_POINTER.
 */
#include "Servers/in/Neo/hwsObject/MetaAttribute.h"

#include "Common/Memory.h"
#include "Servers/in/Neo/hwsObject/Members.h"
#include "Values/AttributeTypes.h"
#include "hws/Utility.h"

HRESULT ChwsNeoMetaAttribute::GetID(uint32_t* attribute) {
    if (!attribute) return E_POINTER;
    *attribute = hwsAttributeIDInternalToExternal(m_Member.getTag());
    return S_OK;
}

HRESULT ChwsNeoMetaAttribute::GetName(char16_t** name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    // The widened name is a temporary that dies with this statement, so the caller gets a
    // duplicate.
    return DupWideString(WidenKitName(m_Member.getName()).c_str(), name);
}

HRESULT ChwsNeoMetaAttribute::GetType(_hwsAttributeType* type) {
    if (!type) return E_POINTER;
    *type = AttributeTypeOfTag(m_Member.getTag());
    return S_OK;
}

HRESULT ChwsNeoMetaAttribute::GetStorage(_hwsAttributeStorage* storage) {
    if (!storage) return E_POINTER;
    *storage = NeoKeyToAttributeStorage(m_Member.getStorage());
    return S_OK;
}
