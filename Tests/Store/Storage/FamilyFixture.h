#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "Family.h"
#include "Support/Install.h"
#include "Support/StoreFixture.h"

// A default store with the family dictionary. It is open, and holds no objects.
class FamilyFixture : public StoreFixture {
protected:
    FamilyFixture() {
        InstallDictionary(m_Root, "family_v1", kFamilyFileName);
        Create();
    }

    // The objects of the store, less the child of the parents' class object, whose id changes with that.
    std::vector<_GUID> Objects() { return ObjectsOf(*m_Store); }

    static std::vector<_GUID> ObjectsOf(IhwsStorage& store) {
        const _GUID pattern = TargetOf(*ClassOf(store, kParentID), kPatternTag);
        std::vector<_GUID> ids = AllObjects(store);
        ids.erase(std::remove(ids.begin(), ids.end(), pattern), ids.end());
        return ids;
    }

    std::string FileBytes() const { return m_Root.Read(kDefaultStorePath); }

    // Commits, and hands out the transaction's list.
    Ref<IhwsChangeList> TakeChanges() {
        Ref<IhwsChangeList> changes;
        EXPECT_OK(As<IhwsAtomicCommit>()->CommitChanges(nullptr, changes.put()));
        return changes;
    }
};
