#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Kit/Database.h"
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"
#include "Servers/in/Neo/hwsStorage/ClassRenewal.h"

// The objects of a downgrade, held in memory while the dictionaries are exchanged. They go back in two rounds, first
// every object and then every value, so neither a cycle nor a long chain of references needs any care.
//
// It is used under g_DBGuard. What the kit throws passes through.
class DowngradeObjects {
public:
    using Redirection = std::map<int32_t, int32_t>;  // from an object's old kit id to its new one

    DowngradeObjects(CNeoDatabase& database, ChwsNeoClassMap& classMap, Redirection& redirection)
        : m_Database(database), m_ClassMap(classMap), m_Redirection(redirection) {}

    // Remembers every value that the object holds.
    HRESULT SaveObjectToMemory(CNeoPersist& record, const ChwsNeoClassMap::XClassEntry& entry);

    // Remembers where the parts of a class object that goes stood, so that the class object that the installed
    // dictionary makes in its place takes them over (ClassRenewal.h). Those of the classes that are copied are saved as
    // objects; the others stay in the database.
    void RememberClassObject(const ClassRenewal::Tree& tree);

    // Makes a class object for each class whose class object went. A new part that stands where an old one stood takes
    // its place: it becomes the copy of a saved part, with its GUID, or a part that stayed in the database takes its
    // values. Old parts without a counterpart are not copied, and go from the database.
    void RenewClassObjects();

    // Makes each object whose class still exists again, with its GUID and those of its values that the class still has
    // with their type. The first failure ends it.
    HRESULT CopyDowngradedObjects();

    // Points the references of a record that stayed in the database at the objects that were made again, and takes out
    // those to objects that were dropped.
    void FixDowngradedReferences(CNeoPersist& record);

private:
    struct Reference {
        int32_t neoID = 0;
    };
    using Bytes = std::string;
    using Value =
        std::variant<int32_t, uint32_t, double, _GUID, std::u16string, Bytes, Reference, std::vector<Reference>>;

    struct SavedObject {
        _GUID id{};
        _GUID classID{};
        int32_t neoClassID = 0;
        bool isClassPart = false;          // made along with a class object, which takes it when it is renewed
        std::map<uint32_t, Value> values;  // by tag, which includes the type
    };

    static bool IsCopiedAttribute(const CNeoPersist& record, const CNeoMember& member);
    static bool ReadValue(CNeoPersist& record, uint32_t tag, Value& value);

    HRESULT CreateInstanceWithIdentity(const SavedObject& saved, int32_t oldNeoID);
    void WriteDowngradedValues(const SavedObject& saved, CNeoPersist& record);
    bool LeadsToSavedObject(const Value& value) const;
    int32_t Translate(Reference reference) const;

    template <typename Plain>
    void Write(CNeoPersist& record, uint32_t tag, const Plain& value);
    void Write(CNeoPersist& record, uint32_t tag, const Bytes& bytes);
    void Write(CNeoPersist& record, uint32_t tag, const Reference& reference);
    void Write(CNeoPersist& record, uint32_t tag, const std::vector<Reference>& references);
    void WriteValue(CNeoPersist& record, uint32_t tag, const Value& value);

    CNeoDatabase& m_Database;
    ChwsNeoClassMap& m_ClassMap;
    Redirection& m_Redirection;
    std::map<int32_t, SavedObject> m_Saved;  // by old kit id, which is the order in which they were made

    // The class objects that went, by class: the old kit id, their parts and what led to them.
    struct OldClassObject {
        int32_t neoID = 0;
        std::set<int32_t> parts;
        ClassRenewal::Outline outline;
    };
    std::map<_GUID, OldClassObject> m_OldClassObjects;
    std::set<int32_t> m_TakenParts;  // saved parts whose places new parts took
    std::set<int32_t> m_LostParts;   // saved parts without a counterpart
};
