/*
 * Keeps idle records in a doubly linked list whose links lie in the records themselves, so adding
 * and removing take a few pointer writes. The count times an estimated cost stands for the memory
 * used. Passing the limit is only reported; TakeSurplus then hands out the oldest record at each
 * call until the target is met.
 */
#include "Kit/RecordCache.h"

#include <algorithm>

#include "Kit/Persist.h"

namespace {

constexpr size_t kDefaultLimit = 32 * 1024 * 1024;

// An idle record owns nothing but itself. The heap keeps about two words with it.
constexpr size_t kRecordCost = sizeof(CNeoPersist) + 2 * sizeof(void*);

size_t s_Limit = kDefaultLimit;
size_t s_Target = kDefaultLimit / 2;

}  // namespace

void RecordCache::SetLimits(size_t limit, size_t target) {
    s_Limit = limit;
    s_Target = std::min(target, limit);
}

void RecordCache::Add(CNeoPersist& record) noexcept {
    record.m_Older = m_Newest;
    (m_Newest ? m_Newest->m_Newer : m_Oldest) = &record;
    m_Newest = &record;
    ++m_Count;
}

bool RecordCache::Remove(CNeoPersist& record) noexcept {
    // No older neighbour means either the oldest record or one not listed.
    if (!record.m_Older && m_Oldest != &record) return false;
    (record.m_Older ? record.m_Older->m_Newer : m_Oldest) = record.m_Newer;
    (record.m_Newer ? record.m_Newer->m_Older : m_Newest) = record.m_Older;
    record.m_Older = record.m_Newer = nullptr;
    --m_Count;
    return true;
}

bool RecordCache::IsOverLimit() const {
    return m_Count * kRecordCost > s_Limit;
}

CNeoPersist* RecordCache::TakeSurplus() noexcept {
    if (m_Count * kRecordCost <= s_Target) return nullptr;
    CNeoPersist* oldest = m_Oldest;
    Remove(*oldest);
    return oldest;
}
