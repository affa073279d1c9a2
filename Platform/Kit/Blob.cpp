#include "Kit/Blob.h"

#include <string_view>

#include "Kit/Persist.h"

uint32_t ENeoBlob::getLength() const {
    return static_cast<uint32_t>(m_Owner.read(m_Tag, kNeoBlobType).value_or("").size());
}

const void* ENeoBlob::getBlob() const {
    const std::string_view bytes = m_Owner.read(m_Tag, kNeoBlobType).value_or("");
    if (bytes.empty()) return nullptr;

    // The length also changes, unannounced, when the class is registered anew with another default.
    if (!m_IsCopied || m_Copy.size() != bytes.size()) m_Copy.assign(bytes.begin(), bytes.end());
    m_IsCopied = true;
    return m_Copy.data();
}

void ENeoBlob::setBlob(const void* bytes, size_t length) {
    m_Owner.store(m_Tag, {static_cast<const char*>(bytes), length});
}
