/*
 * Hands the cache limits to RecordCache and deletes objects once unreferenced.
 */
#include "Kit/Recyclable.h"

#include "Kit/RecordCache.h"

void CNeoRecyclable::SetCacheSize(size_t limit, size_t target) {
    RecordCache::SetLimits(limit, target);
}

void CNeoRecyclable::destruct() noexcept {
    delete this;
}
