/*
 * Describes classes and their members, and passes the static calls on to one registry for the
 * process. A class starts out unlinked, with its own members only. Linking then merges these into
 * a copy of the super class's current list, so the super class has to be linked first. The hash
 * table for getMember and the encoded values for storeDefaults are derived from the merged list.
 */
#include "Kit/MetaClass.h"

#include <algorithm>

#include "Kernel/Immortal.h"
#include "Kit/ClassRegistry.h"
#include "Kit/Encoding.h"
#include "Kit/Persist.h"
#include "hws/Attribute.h"

namespace {

ClassRegistry& s_Registry = MakeImmortal<ClassRegistry>();

// Gives a default the form of a stored value.
void Normalise(uint32_t tag, std::string& value) {
    // An empty default becomes zero bytes of the full size, four of them for a four-byte number;
    // any other wrong length is refused.
    if (const size_t size = FixedValueSize(tag)) {
        if (!value.empty() && value.size() != size) throw int32_t{kNeoErrorMisuse};
        value.resize(size);
    } else if (NeoTagHasType(tag, kNeoBlobUnicodeType) && !value.empty()) {
        if (value.size() % sizeof(char16_t) != 0) throw int32_t{kNeoErrorMisuse};
        // At most one terminator is dropped: two letters and a zero unit shrink from six bytes to
        // four.
        const size_t lastUnit = value.size() - sizeof(char16_t);
        if (LoadUnaligned<char16_t>(&value[lastUnit]) == 0) value.resize(lastUnit);
    }
}

// An empty reference and the id of the class are the same in every version of a class, so they are left out.
std::string EncodeDefaults(const CNeoMetaClass::Members& members) {
    std::string values;
    for (const CNeoMember* member : members) {
        const uint32_t tag = member->getTag();
        if (!member->isPerObject() || NeoTagHasType(tag, kNeoIDSwizzlerType) || tag == HwClassIDTag) continue;
        PutValue(values, tag, member->getDefault());
    }
    return values;
}

}  // namespace

CNeoMember::CNeoMember(const NeoMemberDefinition& definition) : m_Definition(definition) {
    Normalise(m_Definition.tag, m_Definition.defaultValue);
}

CNeoMetaClass::CNeoMetaClass(const NeoClassDefinition& definition)
    : m_Definition(definition), m_OwnMembers(definition.members.begin(), definition.members.end()), m_MemberLists(1) {
    link(nullptr);
    // Linking without a super class merges equal tags, so a tag declared twice shows as one list
    // entry for two own members.
    if (getID() <= kNeoNoClass || getMembers().size() != m_OwnMembers.size()) throw int32_t{kNeoErrorMisuse};
}

CNeoMetaClass& CNeoMetaClass::Register(const NeoClassDefinition& definition) {
    return s_Registry.Register(definition);
}

bool CNeoMetaClass::Unregister(int32_t classID) noexcept {
    return s_Registry.Unregister(classID);
}

void CNeoMetaClass::SortMetaClasses() {
    s_Registry.Sort();
}

CNeoMetaClass* CNeoMetaClass::FindByID(int32_t classID) {
    return s_Registry.Find(classID);
}

CNeoMetaClass* CNeoMetaClass::GetMetaClass(int32_t classID, CNeoDatabase* database) {
    return s_Registry.Load(classID, database);
}

bool CNeoMetaClass::isKindOf(int32_t classID) const {
    return getID() == classID || (m_Super && m_Super->isKindOf(classID));
}

// Every read and write of a value asks for its member, so this is a hash table rather than a search. No two tags have
// the same hash.
const CNeoMember* CNeoMetaClass::getMember(uint32_t tag) const {
    const Members& members = getMembers();
    const CNeoMember* found = nullptr;
    m_MembersByTag.ForEach(HashIndex::HashOfNumber(tag), [&](Slot position) { found = members[position]; });
    return found;
}

TNeoSwizzler<CNeoPersist> CNeoMetaClass::makeRecord() const {
    return m_Definition.factory ? m_Definition.factory(*this) : TNeoSwizzler<CNeoPersist>(new CNeoPersist(*this));
}

void CNeoMetaClass::link(const CNeoMetaClass* super) {
    Members members = super ? super->getMembers() : Members();
    // An override keeps the inherited position: inherited tags (a, b) and own tags (b, c) give (a,
    // own b, c).
    for (CNeoMember& own : m_OwnMembers) {
        const auto hasSameTag = [&](const CNeoMember* member) { return member->getTag() == own.getTag(); };
        const auto inherited = std::find_if(members.begin(), members.end(), hasSameTag);
        if (inherited == members.end()) {
            members.push_back(&own);
        } else {
            *inherited = &own;
        }
    }

    // Only locals change until the defaults are encoded, so a failure up to there leaves the
    // earlier link intact.
    HashIndex byTag;
    byTag.Reserve(members.size());
    for (Slot position = 0; position < members.size(); ++position) {
        byTag.Insert(HashIndex::HashOfNumber(members[position]->getTag()), position);
    }
    std::string defaults = EncodeDefaults(members);

    // An equal earlier list is used again, so repeated linking adds no copies. Splicing moves only
    // its node to the back, and pointers into the vector stay valid: A, B becomes B, A.
    auto list = std::find(m_MemberLists.begin(), m_MemberLists.end(), members);
    if (list == m_MemberLists.end()) list = m_MemberLists.insert(list, std::move(members));
    m_MemberLists.splice(m_MemberLists.end(), m_MemberLists, list);
    m_MembersByTag = std::move(byTag);
    m_EncodedDefaults = std::move(defaults);
    m_Super = super;
}
