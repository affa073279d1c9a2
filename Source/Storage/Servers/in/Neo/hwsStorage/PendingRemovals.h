#pragma once

#include <cstdint>
#include <set>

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
    void ForgetCommitted() noexcept { m_Committed.clear(); }

private:
    std::set<int32_t> m_Committed;
    std::set<int32_t> m_Uncommitted;
};
