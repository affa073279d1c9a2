#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hws/Export.h"

class CNeoPersist;

// The bytes of one blob or array member of a record. It belongs to the record and keeps its address for as long as the
// record is held, across commits and reverts. Changing it changes the record, and the next commit saves that.
class HWS_VISIBLE ENeoBlob {
public:
    // Only a record makes its blobs: see CNeoPersist::getValue.
    ENeoBlob(CNeoPersist& owner, uint32_t tag) : m_Owner(owner), m_Tag(tag) {}
    ENeoBlob(const ENeoBlob&) = delete;
    ENeoBlob& operator=(const ENeoBlob&) = delete;

    // In bytes.
    uint32_t getLength() const;

    // The bytes, aligned for any element type, or null when there are none. They are valid until this member changes.
    const void* getBlob() const;

    // Replaces the bytes with a copy of the caller's.
    void setBlob(const void* bytes, size_t length);
    void freeBlob() { setBlob(nullptr, 0); }

private:
    friend class CNeoPersist;

    CNeoPersist& m_Owner;
    const uint32_t m_Tag;

    // An aligned copy of what the record stores, made when it is first asked for.
    mutable std::vector<char> m_Copy;
    mutable bool m_IsCopied = false;
};
