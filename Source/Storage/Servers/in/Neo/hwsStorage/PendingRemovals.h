#pragma once

#include <cstdint>
#include <set>

#include "Kit/Renumbering.h"
#include "Kit/Types.h"

// The kit ids of the objects that were removed since the last FinalizeChanges. Their records are hidden by the kit's
// temporary mark, which is committed and reverted with them. The mark has the last word: an object whose removal was
// undone may still be listed here.
class PendingRemovals {
public:
    void Add(int32_t neoID) { m_Uncommitted.insert(neoID); }

    void Commit() noexcept {
        m_Committed.merge(m_Uncommitted);
        m_Uncommitted.clear();
    }
    void Revert() noexcept { m_Uncommitted.clear(); }

    const std::set<int32_t>& Committed() const { return m_Committed; }

    // Between transactions, so that only committed ones are listed. Those whose record has gone are left out. The
    // order stays, and nothing is allocated.
    void Renumber(const CNeoRenumbering& renumbering) noexcept {
        std::set<int32_t> renumbered;
        while (!m_Committed.empty()) {
            auto node = m_Committed.extract(m_Committed.begin());
            node.value() = renumbering.newID(node.value());
            if (node.value() != kNeoNoRecordID) renumbered.insert(renumbered.end(), std::move(node));
        }
        m_Committed.swap(renumbered);
    }
    void ForgetCommitted() noexcept { m_Committed.clear(); }

private:
    std::set<int32_t> m_Committed;
    std::set<int32_t> m_Uncommitted;
};
