#include "Servers/in/Neo/hwsObject/AttributeEnumerators.h"

#include <algorithm>
#include <mutex>

#include "Common/DatabaseGuard.h"
#include "hws/Utility.h"

ChwsNeoEnumAttributeID::ChwsNeoEnumAttributeID(const CNeoMetaClass& metaClass, AttributeSet set)
    : m_MetaClass(metaClass), m_Members(metaClass.getMembers()), m_Set(set), m_Cursor(m_Members.begin()) {}

ChwsNeoEnumAttributeID::ChwsNeoEnumAttributeID(const ChwsNeoEnumAttributeID& other)
    : Implements(),
      m_MetaClass(other.m_MetaClass),
      m_Members(other.m_Members),
      m_Set(other.m_Set),
      m_Cursor(other.m_Cursor) {}

HRESULT ChwsNeoEnumAttributeID::Next(uint32_t* attribute) {
    while (m_Cursor != m_Members.end()) {
        const CNeoMember& member = **m_Cursor++;
        if (!IsAttributeIn(m_Set, m_MetaClass, member)) continue;

        *attribute = hwsAttributeIDInternalToExternal(member.getTag());
        return S_OK;
    }
    return S_FALSE;
}

uint32_t ChwsNeoEnumAttributeID::CountLeft() const {
    const AttributeSet counted = m_Set == AttributeSet::Own ? AttributeSet::All : m_Set;
    return static_cast<uint32_t>(std::count_if(m_Cursor, m_Members.end(), [&](const CNeoMember* member) {
        return IsAttributeIn(counted, m_MetaClass, *member);
    }));
}

HRESULT ChwsNeoEnumAttributeID::Next(uint32_t count, uint32_t* attributes, uint32_t* fetched) {
    if (!fetched) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    if (count == 0) {
        *fetched = CountLeft();
        return S_OK;
    }
    if (!attributes) return E_POINTER;

    for (*fetched = 0; *fetched < count; ++*fetched) {
        if (Next(&attributes[*fetched]) != S_OK) return S_FALSE;
    }
    return S_OK;
}

HRESULT ChwsNeoEnumAttributeID::Skip(uint32_t count) {
    const std::lock_guard lock(g_DBGuard);
    for (uint32_t skipped = 0; count > 0; --count) {
        if (Next(&skipped) != S_OK) return S_FALSE;
    }
    return S_OK;
}

HRESULT ChwsNeoEnumAttributeID::Reset() {
    const std::lock_guard lock(g_DBGuard);
    m_Cursor = m_Members.begin();
    return S_OK;
}

HRESULT ChwsNeoEnumAttributeID::Clone(IhwsEnumAttributeID** clone) {
    if (!clone) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    return HandOutNew<ChwsNeoEnumAttributeID>(clone, *this);
}
