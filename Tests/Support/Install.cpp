/*
 * Puts test modules into a target's system folder and registers them in its hws.hwr.
 */
#include "Support/Install.h"

#include <filesystem>

namespace fs = std::filesystem;

void InstallModule(const TargetRoot& root, const std::string& target, const std::string& fileName) {
    const fs::path installed = root.HostPath("/c/zo-rt/system/" + fileName);
    // Copying to a neighbouring name and renaming means that the final name never shows a
    // half-written module.
    const fs::path arriving = fs::path(installed) += ".new";
    fs::copy_file(fs::path(HWS_TEST_MODULES) / (target + ".out"), arriving);
    fs::rename(arriving, installed);
}

void Register(const TargetRoot& root, const std::string& sections) {
    const std::string path = "/c/zo-rt/system/hws.hwr";
    // Keeps what is registered already; the newline lets the next section start on its own line.
    root.Write(path, (root.Exists(path) ? root.Read(path) : "") + sections + "\n");
}

void InstallDictionary(const TargetRoot& root, const std::string& target, const std::string& fileName) {
    InstallModule(root, target, fileName);
    Register(root, "[Dictionary]\nModule = " + fileName);
}
