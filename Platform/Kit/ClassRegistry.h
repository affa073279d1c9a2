#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Kit/MetaClass.h"

// The meta classes of the process. None is ever deleted, and one whose definition comes back is used again, so their
// number grows only with the number of different definitions.
class ClassRegistry {
public:
    CNeoMetaClass& Register(const NeoClassDefinition& definition);
    bool Unregister(int32_t classID) noexcept;

    // Links the classes, unless nothing has changed since the last time.
    void Sort();

    CNeoMetaClass* Find(int32_t classID);

    // Find, after asking the environment's handler for what is missing.
    CNeoMetaClass* Load(int32_t classID, CNeoDatabase* database);

private:
    enum class Progress { Begun, Done };
    using LinkProgress = std::unordered_map<const CNeoMetaClass*, Progress>;

    struct Versions {
        CNeoMetaClass* registered = nullptr;
        std::vector<std::unique_ptr<CNeoMetaClass>> all;
    };

    CNeoMetaClass* Registered(int32_t classID) const;
    bool Link(CNeoMetaClass& metaClass, LinkProgress& progress);
    void AskHandler(int32_t classID, CNeoDatabase* database);

    std::unordered_map<int32_t, Versions> m_Classes;
    bool m_IsSorted = true;
    std::vector<int32_t> m_BeingLoaded;  // The classes that the handler is working on, innermost last.
};
