// The two resource experts of scripted.out that tests of expert tasks install, and what their calls are handed to.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "Configuration/Modules/Script.h"
#include "Kernel/Loader.h"
#include "Support/Install.h"
#include "Support/Server.h"

// Samplers have one expert, chassis another. Both filter exports and imports.
inline constexpr _GUID kSamplerExpert{0x7C000A01, 0x2222, 0x4333, {0x84, 1, 2, 3, 4, 5, 6, 7}};
inline constexpr _GUID kChassisExpert{0x7C000A02, 0x2222, 0x4333, {0x84, 1, 2, 3, 4, 5, 6, 7}};

// Puts scripted.out into the root, and registers the two experts and `more`.
inline void InstallScriptedExperts(TargetRoot& root, const std::string& more = "") {
    InstallModule(root, "scripted", "scripted.out");
    Register(root,
             "[ResourceExpert]\nModule = scripted.out\nID = {7C000A01-2222-4333-8401-020304050607}\n"
             "Classes = {3C641C82-255B-4EB4-BC8A-CAA6222BF099}\n"
             "[ResourceExpert]\nModule = scripted.out\nID = {7C000A02-2222-4333-8401-020304050607}\n"
             "Classes = {C5641A47-7658-43A9-A2D4-6C20E2258282}\n" +
                 more);
}

// Hands every call of the scripted experts to `react`, on the caller's task. Make one in a boot, before the first
// expert. Once it is gone, the experts' calls are answered S_OK: objects that outlive it, as far as the end of the
// process, still tell their experts when they go.
struct Reactions final : Script {
    Reactions() { Use(this); }
    ~Reactions() { Use(&Quiet()); }
    Reactions(const Reactions&) = delete;
    Reactions& operator=(const Reactions&) = delete;

    HRESULT OnCall(const ExpertCall& call) override { return react ? react(call) : S_OK; }
    bool Offers(const _GUID&, const _GUID& interfaceID) override { return interfaceID == IID_IhwsImportExportFilter; }

    std::function<HRESULT(const ExpertCall&)> react;

private:
    struct Answer final : Script {
        HRESULT OnCall(const ExpertCall&) override { return S_OK; }
        bool Offers(const _GUID&, const _GUID& interfaceID) override {
            return interfaceID == IID_IhwsImportExportFilter;
        }
    };

    static Script& Quiet() {
        static Answer* const quiet = new Answer;  // never destroyed, as the process's last calls may come after
        return *quiet;
    }

    static void Use(Script* script) {
        LoadServer();
        if (!VxLoadLibraryFromPath("scripted.out", 0)) throw std::runtime_error("cannot load scripted.out");
        reinterpret_cast<SetScriptProc>(FindServerExport("SetScript"))(script);
    }
};
