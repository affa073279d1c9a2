#pragma once

#include <cstdint>
#include <optional>

#include "hws/Result.h"
#include "zo/bsl/StringBase.h"

// The file "<store>.bak". Others write it before a start that may go wrong and delete it afterwards, so one that is
// still there at an open is the last good state of the store. The store is closed while it is restored.
//
// Each operation is durable when it succeeds and can be repeated after a loss of power. A failure is E_FAIL.
class StoreBackup {
public:
    explicit StoreBackup(const zo::bsl::WString& storePath);

    // Whether there is a backup and it is a store file. The caller holds g_DBGuard. Throws as SizeOfFile does.
    bool IsUsable() const;

    // Puts a copy of the backup in the store's place, if it is usable.
    HRESULT RestoreIfPresent();
    bool IsRestored() const { return m_IsRestored; }

    // A backup that stayed would undo every later commit at the next start. Having none is no failure.
    HRESULT DeleteBackup();

    // For a store that is made anew: deletes a backup that opens as a store, or holds 256 bytes or less, and sets
    // aside, as "<backup>.damaged", any other: it may be damaged, from a processor of the other byte order, or one that
    // the disk failed to deliver, and be the only copy of the configuration. The caller holds g_DBGuard.
    HRESULT Discard();

private:
    // How much of the backup a copy needs: less than all of it if its end holds no commit. Nothing if it is unusable.
    std::optional<uint64_t> UsableSize() const;
    HRESULT RestoreFromBackup(uint64_t size);
    HRESULT PerformBackup();

    const zo::bsl::WString m_StorePath;
    const zo::bsl::WString m_Path;
    bool m_IsRestored = false;
};
