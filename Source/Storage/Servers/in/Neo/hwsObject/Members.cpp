/*
 * Presents the kit's member descriptions as attributes. IsAttributeIn decides who belongs to a
 * set, ListAttributes filters a class's members through it, and the remaining functions order
 * members by tag and translate tags and names.
 */
#include "Servers/in/Neo/hwsObject/Members.h"

#include <algorithm>

#include "Values/AttributeTypes.h"

bool IsAttributeIn(AttributeSet set, const CNeoMetaClass& metaClass, const CNeoMember& member) {
    if (member.isSkipped()) return false;
    if (set == AttributeSet::PerObject) return member.isPerObject();
    // A class without a base owns all its members; otherwise a tag that the base also knows counts
    // as inherited.
    if (set == AttributeSet::Own) return !metaClass.getSuper() || !metaClass.getSuper()->getMember(member.getTag());
    return true;
}

std::vector<const CNeoMember*> ListAttributes(AttributeSet set, const CNeoMetaClass& metaClass) {
    std::vector<const CNeoMember*> attributes;
    for (const CNeoMember* member : metaClass.getMembers()) {
        if (IsAttributeIn(set, metaClass, *member)) attributes.push_back(member);
    }
    return attributes;
}

void SortMembersByTag(std::vector<const CNeoMember*>& members) {
    std::sort(members.begin(), members.end(),
              [](const CNeoMember* a, const CNeoMember* b) { return a->getTag() < b->getTag(); });
}

_hwsAttributeType AttributeTypeOfTag(uint32_t tag) {
    return NeoDataTypeToAttributeType(NeoTypeByte(NeoDataTypeOfTag(tag)), tag);
}

std::u16string WidenKitName(std::string_view name) {
    std::u16string wide(name.size(), u'\0');
    // Taken as unsigned char, byte 0xE9 becomes 0x00E9; a signed char would be negative there.
    std::transform(name.begin(), name.end(), wide.begin(), [](unsigned char byte) { return char16_t{byte}; });
    return wide;
}
