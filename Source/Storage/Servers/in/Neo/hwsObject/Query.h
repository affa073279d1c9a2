#pragma once

#include <cstdint>

#include "Kit/Select.h"
#include "Values/QueryRecord.h"
#include "hws/ClassIDs.h"
#include "hws/Enumerators.h"
#include "hws/Implements.h"

// A query, kept as the kit's selection. Its plain record names class, depth and operator, and never the terms.
// Any task may add terms; one whose attribute is not of the term's type is refused with E_FAIL.
class ChwsNeoQuery final : public Implements<IhwsQuery2, KnownAs<CLSID_hwsNeoQuery>>, public _hwsNeoQuery {
public:
    ChwsNeoQuery(int32_t kitClassID, int32_t isDeep, _hwsQueryOperator join);

    HRESULT AddI32Term(uint32_t attribute, int32_t value) override;
    HRESULT AddU32Term(uint32_t attribute, uint32_t value) override;
    HRESULT AddF64Term(uint32_t attribute, double value) override;
    HRESULT AddGuidTerm(uint32_t attribute, _GUID value) override;
    HRESULT AddStringTerm(uint32_t attribute, const char16_t* value) override;
    HRESULT AddCaseInsensitiveStringTerm(uint32_t attribute, const char16_t* value) override;

    // The caller holds g_DBGuard.
    const CNeoSelect& Selection() const { return m_Selection; }

private:
    template <typename... Value>
    HRESULT AddTerm(uint32_t attribute, uint16_t dataType, const Value&... value);

    CNeoSelect m_Selection;
};
