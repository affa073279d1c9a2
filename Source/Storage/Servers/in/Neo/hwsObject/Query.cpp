#include "Servers/in/Neo/hwsObject/Query.h"

#include <mutex>
#include <string_view>

#include "Common/DatabaseGuard.h"

ChwsNeoQuery::ChwsNeoQuery(int32_t kitClassID, int32_t isDeep, _hwsQueryOperator join)
    : _hwsNeoQuery{kitClassID, isDeep, join, 0, nullptr},
      m_Selection(kitClassID, isDeep ? NeoDepth::Deep : NeoDepth::Shallow,
                  join == hwsQueryAnd ? NeoJoin::And : NeoJoin::Or) {}

template <typename... Value>
HRESULT ChwsNeoQuery::AddTerm(uint32_t attribute, uint16_t dataType, const Value&... value) {
    if (!NeoTagHasType(attribute, dataType)) return E_FAIL;

    const std::lock_guard lock(g_DBGuard);
    m_Selection.addTerm(CNeoKey(attribute, value...));
    return S_OK;
}

HRESULT ChwsNeoQuery::AddI32Term(uint32_t attribute, int32_t value) {
    return AddTerm(attribute, kNeoLongType, value);
}

HRESULT ChwsNeoQuery::AddU32Term(uint32_t attribute, uint32_t value) {
    return AddTerm(attribute, kNeoULongType, value);
}

HRESULT ChwsNeoQuery::AddF64Term(uint32_t attribute, double value) {
    return AddTerm(attribute, kNeoDoubleType, value);
}

HRESULT ChwsNeoQuery::AddGuidTerm(uint32_t attribute, _GUID value) {
    return AddTerm(attribute, kNeoGuidType, value);
}

HRESULT ChwsNeoQuery::AddStringTerm(uint32_t attribute, const char16_t* value) {
    if (!value) return E_POINTER;
    return AddTerm(attribute, kNeoBlobUnicodeType, std::u16string_view(value), NeoCase::Sensitive);
}

HRESULT ChwsNeoQuery::AddCaseInsensitiveStringTerm(uint32_t attribute, const char16_t* value) {
    if (!value) return E_POINTER;
    return AddTerm(attribute, kNeoBlobUnicodeType, std::u16string_view(value), NeoCase::Insensitive);
}
