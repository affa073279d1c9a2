#pragma once

#include <cstdint>

#include "Kit/MetaClass.h"
#include "hws/Class.h"
#include "hws/ClassIDs.h"
#include "hws/Implements.h"

// Describes one attribute. The kit's members never change or go, so it takes no lock and any task may call.
class ChwsNeoMetaAttribute final : public Implements<IhwsMetaAttribute, KnownAs<CLSID_hwsNeoMetaAttribute>> {
public:
    explicit ChwsNeoMetaAttribute(const CNeoMember& member) : m_Member(member) {}

    HRESULT GetID(uint32_t* attribute) override;
    HRESULT GetName(char16_t** name) override;
    HRESULT GetType(_hwsAttributeType* type) override;
    HRESULT GetStorage(_hwsAttributeStorage* storage) override;

private:
    const CNeoMember& m_Member;
};
