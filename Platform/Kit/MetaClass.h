// What the kit knows about classes. Meta classes, their members and their member lists belong to the kit and stay valid
// for as long as it is loaded, also after they were replaced or unregistered, so plain pointers to them are safe.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "Kit/HashIndex.h"
#include "Kit/Recyclable.h"
#include "Kit/Types.h"
#include "hws/Export.h"

class CNeoDatabase;
class CNeoMetaClass;
class CNeoPersist;

// The storage word of a member. Every value but kNeoPerObject means class-level.
inline constexpr uint32_t kNeoPerClass = 0;
inline constexpr uint32_t kNeoPerObject = 1;

// The super class id of a root class.
inline constexpr int32_t kNeoNoClass = 0;

struct NeoMemberDefinition {
    uint32_t tag = 0;
    std::string name;
    uint32_t storage = kNeoPerObject;
    bool skipped = false;  // The skip word: the member is no attribute, and is not listed as one.
    uint32_t format = 0;   // The schema version that added the member.

    // The bytes of the value as the processor holds them; of a text its UTF-16 units, with or without a terminator.
    // Empty stands for zero, the null GUID, no reference, or an empty text or blob.
    std::string defaultValue = {};
};

// Makes a record of a class that has a CNeoPersist subclass of its own.
using NeoFactory = TNeoSwizzler<CNeoPersist> (*)(const CNeoMetaClass& metaClass);

struct NeoClassDefinition {
    int32_t id = kNeoNoClass;  // Positive.
    int32_t superID = kNeoNoClass;
    std::string name;

    // Its own members. One that has the tag of an inherited member takes that member's place, say with another default.
    std::vector<NeoMemberDefinition> members;

    // Null for plain records. The module that holds a factory unregisters the class before it is unloaded.
    NeoFactory factory = nullptr;
};

class HWS_VISIBLE CNeoMember {
public:
    explicit CNeoMember(const NeoMemberDefinition& definition);

    uint32_t getTag() const { return m_Definition.tag; }
    const std::string& getName() const { return m_Definition.name; }
    uint16_t getDataType() const { return NeoDataTypeOfTag(getTag()); }
    uint8_t getTypeByte() const { return NeoTypeByte(getDataType()); }
    uint32_t getStorage() const { return m_Definition.storage; }
    bool isPerObject() const { return getStorage() == kNeoPerObject; }
    bool isSkipped() const { return m_Definition.skipped; }

    // The kit keeps this number for the store. Records are (tag, value) pairs, so reading them does not depend on it.
    uint32_t getFormat() const { return m_Definition.format; }
    void setFormat(uint32_t format) { m_Definition.format = format; }

    // The bytes that a record delivers while it stores no value of its own.
    std::string_view getDefault() const { return m_Definition.defaultValue; }

private:
    NeoMemberDefinition m_Definition;
};

class HWS_VISIBLE CNeoMetaClass {
public:
    using Members = std::vector<CNeoMember*>;

    // Enters a class in the registry of the process; its super class may follow later. An equal definition keeps the
    // meta class that is there, and a different one takes its place. Throws kNeoErrorMisuse for an id that is not
    // positive, a tag that is declared twice, or a default of the wrong size.
    static CNeoMetaClass& Register(const NeoClassDefinition& definition);

    // False when there is no such class. Its records stay in their files, and those that are held stay usable.
    static bool Unregister(int32_t classID) noexcept;

    // Links the classes to their super classes and builds their member lists. The two lookups do so too when needed.
    static void SortMetaClasses();

    // The registered class, or null.
    static CNeoMetaClass* FindByID(int32_t classID);

    // The same, but first asks the environment's handler for the class and its super classes if they are missing.
    static CNeoMetaClass* GetMetaClass(int32_t classID, CNeoDatabase* database = nullptr);

    CNeoMetaClass(const CNeoMetaClass&) = delete;
    CNeoMetaClass& operator=(const CNeoMetaClass&) = delete;

    int32_t getID() const { return m_Definition.id; }
    const std::string& getName() const { return m_Definition.name; }

    // Null for a root class, and while the super class is not registered.
    const CNeoMetaClass* getSuper() const { return m_Super; }

    // Whether this is that class or derives from it.
    bool isKindOf(int32_t classID) const;

    // All members, the inherited ones first. The list that is answered never changes, so a cursor may point into it.
    const Members& getMembers() const { return m_MemberLists.back(); }

    // Null when the class neither declares nor inherits the tag.
    const CNeoMember* getMember(uint32_t tag) const;

    // A new record that is in no database.
    TNeoSwizzler<CNeoPersist> makeRecord() const;

private:
    friend class ClassRegistry;
    friend class CNeoPersist;

    explicit CNeoMetaClass(const NeoClassDefinition& definition);
    void link(const CNeoMetaClass* super);

    const NeoClassDefinition m_Definition;
    std::vector<CNeoMember> m_OwnMembers;
    const CNeoMetaClass* m_Super = nullptr;
    std::list<Members> m_MemberLists;  // The last is the current one; the others may still be walked.
    HashIndex m_MembersByTag;          // To the position of each member in the current list.
    std::string m_EncodedDefaults;     // The values with which storeDefaults starts a record.
};
