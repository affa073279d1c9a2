#include <climits>
#include <cstdlib>
#include <string_view>

#include "Kernel/Files.h"

namespace {

constexpr const char* kDevice = "/c";

bool IsWithin(std::string_view path, std::string_view folder) {
    return path.substr(0, folder.size()) == folder && (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

std::string fileHostPath(const std::string& path) {
    const char* root = IsWithin(path, kDevice) ? std::getenv("HWS_ROOT") : nullptr;
    return root ? root + path : path;
}

int folderGetCurrent(std::string* path) {
    char current[PATH_MAX];
    if (!getcwd(current, sizeof current)) return -1;
    *path = current;

    char mount[PATH_MAX];
    if (realpath(fileHostPath(kDevice).c_str(), mount) && IsWithin(current, mount)) {
        path->replace(0, std::string_view(mount).size(), kDevice);
    }
    return 0;
}

int folderSetCurrent(const std::string& path) {
    return chdir(fileHostPath(path).c_str());
}
