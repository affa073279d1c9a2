/*
 * Keeps, for each class id, every different definition that was ever registered, and at most one
 * of them in force. Registering and unregistering only switch the one in force and mark the links
 * stale; the next Find links each class to its super class again. Load builds on Find and lets the
 * environment's handler register what the chain of super classes lacks.
 */
#include "Kit/ClassRegistry.h"

#include <algorithm>
#include <tuple>

#include "Kit/Environment.h"

namespace {

bool AreEqual(const NeoClassDefinition& a, const NeoClassDefinition& b) {
    // The order of members counts: the same members in another order make a different definition,
    // and so another meta class.
    const auto areMembersEqual = [](const NeoMemberDefinition& x, const NeoMemberDefinition& y) {
        return std::tie(x.tag, x.name, x.storage, x.skipped, x.format, x.defaultValue) ==
               std::tie(y.tag, y.name, y.storage, y.skipped, y.format, y.defaultValue);
    };
    return std::tie(a.id, a.superID, a.name, a.factory) == std::tie(b.id, b.superID, b.name, b.factory) &&
           std::equal(a.members.begin(), a.members.end(), b.members.begin(), b.members.end(), areMembersEqual);
}

}  // namespace

CNeoMetaClass& ClassRegistry::Register(const NeoClassDefinition& definition) {
    Versions& versions = m_Classes[definition.id];
    const auto isEqual = [&](const auto& version) { return AreEqual(version->m_Definition, definition); };
    auto version = std::find_if(versions.all.begin(), versions.all.end(), isEqual);
    if (version == versions.all.end()) {
        // The vector holds pointers, so a meta class keeps its address when further versions are
        // added.
        version = versions.all.insert(version, std::unique_ptr<CNeoMetaClass>(new CNeoMetaClass(definition)));
    }

    CNeoMetaClass& metaClass = **version;
    // An equal definition that is in force already changes nothing: formats and links stay as they
    // are.
    if (versions.registered == &metaClass) return metaClass;
    for (size_t index = 0; index < definition.members.size(); ++index) {
        // Relies on the own members standing in the order of the definition. The formats are set
        // again because a version that comes back may have had them changed since.
        metaClass.m_OwnMembers[index].setFormat(definition.members[index].format);
    }
    versions.registered = &metaClass;
    // Classes below may still be linked to the version that was in force before.
    m_IsSorted = false;
    return metaClass;
}

bool ClassRegistry::Unregister(int32_t classID) noexcept {
    if (!Registered(classID)) return false;
    // Only takes the version out of force. It stays in `all`, so pointers to it remain good and
    // Register can bring it back.
    m_Classes.find(classID)->second.registered = nullptr;
    m_IsSorted = false;
    return true;
}

void ClassRegistry::Sort() {
    if (m_IsSorted) return;
    LinkProgress progress;
    for (const auto& [classID, versions] : m_Classes) {
        if (versions.registered) Link(*versions.registered, progress);
    }
    // Set last, so that linking starts over at the next call if it was cut short by an exception.
    m_IsSorted = true;
}

CNeoMetaClass* ClassRegistry::Find(int32_t classID) {
    Sort();
    return Registered(classID);
}

CNeoMetaClass* ClassRegistry::Load(int32_t classID, CNeoDatabase* database) {
    // Each round finds the lowest gap in the chain and asks for it. With class 30 under 20 under
    // 10 and none registered, it asks for 30, then 20, then 10. It ends when the chain is complete
    // or the last request did not fill its gap; the class is then answered even if a super class
    // is still lacking.
    for (int32_t asked = kNeoNoClass;;) {
        CNeoMetaClass* metaClass = Find(classID);
        int32_t missing = classID;
        for (const CNeoMetaClass* known = metaClass; known; known = known->m_Super)
            missing = known->m_Definition.superID;
        if (missing <= kNeoNoClass || missing == asked) return metaClass;
        AskHandler(missing, database);
        asked = missing;
    }
}

CNeoMetaClass* ClassRegistry::Registered(int32_t classID) const {
    const auto found = m_Classes.find(classID);
    return found == m_Classes.end() ? nullptr : found->second.registered;
}

// Links a class after its super classes. False when it is met again on the way up; such a circle is cut there.
bool ClassRegistry::Link(CNeoMetaClass& metaClass, LinkProgress& progress) {
    const auto [entry, isNew] = progress.emplace(&metaClass, Progress::Begun);
    // A class met while still Begun is its own ancestor. One that is Done was linked earlier in
    // this sort and is not linked twice.
    if (!isNew) return entry->second == Progress::Done;

    CNeoMetaClass* super = Registered(metaClass.m_Definition.superID);
    metaClass.link(super && Link(*super, progress) ? super : nullptr);
    // Looked up again, as the recursion may have grown the map and made `entry` invalid.
    progress[&metaClass] = Progress::Done;
    return true;
}

// What counts is what the handler has registered, whatever it answers.
void ClassRegistry::AskHandler(int32_t classID, CNeoDatabase* database) {
    const CNeoEnvironment& environment = CNeoEnvironment::FEnvironment;
    // The handler may itself look for the class it is loading; the list keeps that from calling it
    // again without end.
    if (!environment.notify || std::count(m_BeingLoaded.begin(), m_BeingLoaded.end(), classID) != 0) return;

    m_BeingLoaded.push_back(classID);
    const auto finish = [](std::vector<int32_t>* classes) { classes->pop_back(); };
    // Takes the id off the list on every way out, also when the handler throws.
    const std::unique_ptr<std::vector<int32_t>, decltype(finish)> finisher(&m_BeingLoaded, finish);
    environment.notify(kNeoNotifyLoadMetaClass, database, classID, environment.userData);
}
