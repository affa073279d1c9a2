#pragma once

#include <cstddef>
#include <cstdint>

#include "hws/Export.h"
#include "hws/Ref.h"

// A counted reference to a record, an iterator or a database. Like all of the kit it is used under the callers' mutex.
template <typename T>
using TNeoSwizzler = Ref<T>;

// The base of what a swizzler holds. The count starts at 0, so `TNeoSwizzler<T>(new T)` is the first reference.
class HWS_VISIBLE CNeoRecyclable {
public:
    // Once the records that nobody holds take more than `limit` bytes in a database, it drops those that have been idle
    // longest until `target` bytes are left. The figures hold for every database of the process.
    static void SetCacheSize(size_t limit, size_t target);

    CNeoRecyclable(const CNeoRecyclable&) = delete;
    CNeoRecyclable& operator=(const CNeoRecyclable&) = delete;

    void AddRef() { ++m_Count; }
    void Release() {
        if (--m_Count == 0) destruct();
    }

protected:
    CNeoRecyclable() = default;
    virtual ~CNeoRecyclable() = default;

    // Called when the last reference goes.
    virtual void destruct() noexcept;

private:
    uint32_t m_Count = 0;
};
