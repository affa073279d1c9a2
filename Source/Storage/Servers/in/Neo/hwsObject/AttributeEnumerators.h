// The enumerators over the attributes of a class. They walk the kit's member list in place, under g_DBGuard.
#pragma once

#include <cstdint>

#include "Servers/in/Neo/hwsObject/Members.h"
#include "hws/ClassIDs.h"
#include "hws/Enumerators.h"
#include "hws/Implements.h"

// The external ids of one set of attributes.
class ChwsNeoEnumAttributeID : public Implements<IhwsEnumAttributeID, KnownAs<CLSID_hwsNeoEnumAttributeID>> {
public:
    // The caller holds g_DBGuard.
    ChwsNeoEnumAttributeID(const CNeoMetaClass& metaClass, AttributeSet set);
    ChwsNeoEnumAttributeID(const ChwsNeoEnumAttributeID& other);

    // A count of 0 asks how many are left. For AttributeSet::Own that is an upper bound: inherited ones count too.
    HRESULT Next(uint32_t count, uint32_t* attributes, uint32_t* fetched) override;
    HRESULT Skip(uint32_t count) override;
    HRESULT Reset() override;
    HRESULT Clone(IhwsEnumAttributeID** clone) override;

private:
    HRESULT Next(uint32_t* attribute);
    uint32_t CountLeft() const;

    const CNeoMetaClass& m_MetaClass;
    const CNeoMetaClass::Members& m_Members;
    const AttributeSet m_Set;
    CNeoMetaClass::Members::const_iterator m_Cursor;
};

// The attributes that a class adds to its base.
class ChwsNeoEnumMetaAttributeID final : public ChwsNeoEnumAttributeID {
public:
    explicit ChwsNeoEnumMetaAttributeID(const CNeoMetaClass& metaClass)
        : ChwsNeoEnumAttributeID(metaClass, AttributeSet::Own) {}
};
