#pragma once

#include <cstdint>
#include <optional>

#include "Kit/Persist.h"
#include "hws/StorageServices.h"

// What a store file remembers of one dictionary: its id, and the metadata and data schema versions that the file's
// contents follow. Like every record it is used under g_DBGuard.
class ChwsNeoDictionary final : public CNeoPersist {
public:
    static constexpr int32_t kNeoClassID = 21;

    // Make the class known to the kit, and unknown again. Neither does anything the second time.
    static void InitMetaClass();
    static void DropMetaClass() noexcept;

    // Nothing when a value is missing.
    std::optional<_hwsStorageUpgrade> GetVersions() const;
    void SetVersions(const _hwsStorageUpgrade& versions);

private:
    using CNeoPersist::CNeoPersist;

    static TNeoSwizzler<CNeoPersist> New(const CNeoMetaClass& metaClass);
};
