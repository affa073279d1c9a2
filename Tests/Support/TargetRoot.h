#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Support/TemporaryFolder.h"

// A target's file system in a temporary folder, which is HWS_ROOT for as long as the object lives. Roots nest. Make and
// destroy one only while no other task uses a path.
class TargetRoot : public TemporaryFolder {
public:
    enum Contents {
        kEmpty,   // Only the folder /c/zo-rt/system.
        kStaged,  // What the build has staged. The server's own modules are links: replace them, never write into them.
    };

    explicit TargetRoot(Contents contents = kEmpty);
    ~TargetRoot();

    // Where a path of the target, such as "/c/zo-rt/system/config3.hws", lies on the host.
    std::filesystem::path HostPath(const std::string& targetPath) const;

    // These take paths of the target, and bypass the kernel's file observer. Write() creates missing folders. Both
    // throw when they fail.
    bool Exists(const std::string& targetPath) const;
    std::string Read(const std::string& targetPath) const;
    void Write(const std::string& targetPath, const std::string& bytes) const;

private:
    std::optional<std::string> m_OuterRoot;
};
