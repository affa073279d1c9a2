// The members of a kit meta class, seen as attributes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Kit/MetaClass.h"
#include "hws/Attribute.h"

enum class AttributeSet {
    All,        // inherited and class-level ones included
    PerObject,  // those that each object holds a value of
    Own,        // those that the class adds to its base
};

// A member that the kit marks as skipped is no attribute, and in none of the sets.
bool IsAttributeIn(AttributeSet set, const CNeoMetaClass& metaClass, const CNeoMember& member);

// In the order of the meta class's list.
std::vector<const CNeoMember*> ListAttributes(AttributeSet set, const CNeoMetaClass& metaClass);

// Ascending, as unsigned numbers.
void SortMembersByTag(std::vector<const CNeoMember*>& members);

_hwsAttributeType AttributeTypeOfTag(uint32_t tag);

// Each byte of the name of a kit class or member becomes the unit of the same value.
std::u16string WidenKitName(std::string_view name);
