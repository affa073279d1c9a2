#pragma once

#include <cstddef>

class CNeoPersist;

// The records of a database that nobody holds, in the order in which they became idle. It never allocates.
class RecordCache {
public:
    static void SetLimits(size_t limit, size_t target);

    void Add(CNeoPersist& record) noexcept;

    // False when the record is not here.
    bool Remove(CNeoPersist& record) noexcept;

    bool IsOverLimit() const;

    // Takes out the oldest record, or answers null once the cache is down to its target size.
    CNeoPersist* TakeSurplus() noexcept;

private:
    CNeoPersist* m_Oldest = nullptr;
    CNeoPersist* m_Newest = nullptr;
    size_t m_Count = 0;
};
