#include "Loader/InstallPath.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string_view>

#include "Kernel/OwnedFiles.h"

StaticCriticalSection g_RigInitCS;

namespace {

constexpr std::string_view kFolder = kSystemFolder.substr(0, kSystemFolder.size() - 1);  // without its slash
constexpr size_t kPathSize = 1024;
constexpr size_t kVersionSize = 15;

bool g_PathInitialized = false;
char g_RigCurrentPathAnsi[kPathSize];
char g_HwsCurrentPathAnsi[kPathSize];
char g_RigCurrentCommand[kPathSize];
char g_RigInstallCommand[kPathSize];
char g_RigInstallPath[kPathSize];
char g_HwsInstallPath[kPathSize];
char g_RigCurrentVersion[kVersionSize];
char g_RigInstallVersion[kVersionSize];
char g_HwsCurrentVersion[kVersionSize];
char g_HwsInstallVersion[kVersionSize];

const char* TextOrNull(const char* buffer) {
    const std::lock_guard lock(g_RigInitCS);
    RigInitPaths();
    return *buffer ? buffer : nullptr;
}

}  // namespace

void RigInitPaths() {
    const std::lock_guard lock(g_RigInitCS);
    if (g_PathInitialized) return;

    static_assert(kFolder.size() < kPathSize);
    for (char* buffer : {g_RigCurrentPathAnsi, g_HwsCurrentPathAnsi}) {
        std::memcpy(buffer, kFolder.data(), kFolder.size());
        buffer[kFolder.size()] = 0;
    }
    g_PathInitialized = true;
}

void RigClearPaths() {
    const std::lock_guard lock(g_RigInitCS);
    for (char* buffer :
         {g_RigCurrentPathAnsi, g_HwsCurrentPathAnsi, g_RigCurrentCommand, g_RigInstallCommand, g_RigInstallPath,
          g_HwsInstallPath, g_RigCurrentVersion, g_RigInstallVersion, g_HwsCurrentVersion, g_HwsInstallVersion}) {
        *buffer = 0;
    }
    g_PathInitialized = false;
}

const char* HwsGetCurrentPathAnsi() {
    return TextOrNull(g_HwsCurrentPathAnsi);
}

const char* RigGetCurrentPathAnsi() {
    return TextOrNull(g_RigCurrentPathAnsi);
}

const char* HwsGetCurrentVersion() {
    return TextOrNull(g_HwsCurrentVersion);
}

const char* HwsGetInstallPath() {
    return TextOrNull(g_HwsInstallPath);
}

const char* HwsGetInstallVersion() {
    return TextOrNull(g_HwsInstallVersion);
}

const char* RigGetCurrentCommand() {
    return TextOrNull(g_RigCurrentCommand);
}

const char* RigGetCurrentVersion() {
    RigInitPaths();
    return g_RigCurrentVersion;
}

const char* RigGetInstallCommand() {
    return TextOrNull(g_RigInstallCommand);
}

const char* RigGetInstallPath() {
    return TextOrNull(g_RigInstallPath);
}

const char* RigGetInstallVersion() {
    return TextOrNull(g_RigInstallVersion);
}
