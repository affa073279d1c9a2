/*
 * Steps through a copied list of dictionary dependencies by passing the calls on to a
 * SequenceCursor.
 */
#include "Values/Sequences.h"

HRESULT ChwsNeoEnumDependency::Init(const Records& records) {
    m_Cursor = SequenceCursor<Records>(records);
    return S_OK;
}

HRESULT ChwsNeoEnumDependency::Next(uint32_t count, _hwsDictionaryDependency* records, uint32_t* fetched) {
    if (count == 0) return ReportSequenceSize(m_Cursor.Items().size(), fetched);
    return records ? m_Cursor.Fetch(count, records, fetched) : E_POINTER;
}

HRESULT ChwsNeoEnumDependency::Skip(uint32_t count) {
    // Compared before Advance, which lowers Left. With 3 left, skipping 3 gives S_OK; skipping 5
    // stops at the end and gives S_FALSE.
    const bool enough = count <= m_Cursor.Left();
    m_Cursor.Advance(count);
    return enough ? S_OK : S_FALSE;
}

HRESULT ChwsNeoEnumDependency::Clone(IhwsEnumDictionaryDependency** clone) {
    if (clone) *clone = nullptr;
    return E_FAIL;
}
