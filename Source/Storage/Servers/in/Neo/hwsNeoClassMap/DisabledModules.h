#pragma once

#include <string>
#include <vector>

#include "hws/Result.h"

// Module files that are renamed for a moment, so that the loader cannot find them. They get their names back when the
// object goes at the latest; after a loss of power, Recover does that. It is used under g_DBGuard.
//
// Failures are traced, and answer E_FAIL.
class DisabledModules {
public:
    // Gives every disabled module its name back, or deletes it when an installer has put another in its place.
    static HRESULT Recover();

    DisabledModules() = default;
    ~DisabledModules() { Restore(); }
    DisabledModules(const DisabledModules&) = delete;
    DisabledModules& operator=(const DisabledModules&) = delete;

    // Leaves a module outside the system folder alone: Recover would not find it, and the loader does not look there.
    HRESULT Disable(const std::u16string& modulePath);
    HRESULT Restore();

private:
    std::vector<std::u16string> m_Paths;
};
