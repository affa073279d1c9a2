/*
 * Builds a target's file tree in the temporary folder of the base class and points HWS_ROOT at it,
 * keeping the earlier value for the destructor to put back. The file helpers map each target path
 * below that folder and then use plain host calls.
 */
#include "Support/TargetRoot.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr const char* kRootVariable = "HWS_ROOT";

// They are large, and a copy would load as a second module beside the one that a test program is linked with.
bool IsServerModule(const fs::path& file) {
    static const std::set<fs::path> kNames = {"hwsin.out", "hwsutils.out", "kernel.out", "kit.out"};
    return kNames.count(file.filename()) != 0;
}

void CopyStagedRoot(const fs::path& root) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(HWS_STAGED_ROOT)) {
        // The iterator gives a folder before what is in it, so the parent of each copy already
        // exists.
        const fs::path copy = root / entry.path().lexically_relative(HWS_STAGED_ROOT);
        if (entry.is_directory()) {
            fs::create_directories(copy);
        } else if (IsServerModule(entry)) {
            fs::create_symlink(entry, copy);
        } else {
            fs::copy_file(entry, copy);
        }
    }
}

}  // namespace

TargetRoot::TargetRoot(Contents contents) {
    fs::create_directories(HostPath("/c/zo-rt/system"));
    if (contents == kStaged) CopyStagedRoot(Path());

    // Copied into a string first, because setenv may invalidate the pointer that getenv returned.
    if (const char* outer = std::getenv(kRootVariable)) m_OuterRoot = outer;
    setenv(kRootVariable, Path().c_str(), 1);
}

// This runs before the base class removes the folder, so the variable never names a deleted root.
TargetRoot::~TargetRoot() {
    if (m_OuterRoot) {
        setenv(kRootVariable, m_OuterRoot->c_str(), 1);
    } else {
        unsetenv(kRootVariable);
    }
}

fs::path TargetRoot::HostPath(const std::string& targetPath) const {
    // Without relative_path() the leading slash would make the operator drop Path() and yield the
    // host's own "/c/...".
    return Path() / fs::path(targetPath).relative_path();
}

bool TargetRoot::Exists(const std::string& targetPath) const {
    return fs::exists(HostPath(targetPath));
}

std::string TargetRoot::Read(const std::string& targetPath) const {
    std::ifstream file(HostPath(targetPath), std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + targetPath);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void TargetRoot::Write(const std::string& targetPath, const std::string& bytes) const {
    fs::create_directories(HostPath(targetPath).parent_path());
    std::ofstream file(HostPath(targetPath), std::ios::binary);
    // The flush makes a late write error show up in this check instead of being lost in the
    // destructor.
    if (!(file << bytes << std::flush)) throw std::runtime_error("cannot write " + targetPath);
}
