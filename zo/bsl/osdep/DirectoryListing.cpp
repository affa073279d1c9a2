/*
 * Lists the names that match a wildcard pattern in the last part of a path. The folder part is
 * taken literally, and a folder that cannot be listed gives an empty result.
 */
#include "zo/bsl/osdep/DirectoryListing.h"

#include <string>
#include <vector>

#include "Kernel/Files.h"
#include "NativePath.h"

namespace zo::bsl::osdep {

bool matchWildcard(String::Text pattern, String::Text name) {
    // Only the last star ever has to take more, so one point of return is enough and no pattern is exponential.
    size_t afterStar = std::string::npos;
    size_t starEnd = 0;
    size_t next = 0;
    for (size_t position = 0; position < name.size();) {
        if (next < pattern.size() && pattern[next] == '*') {
            afterStar = ++next;
            starEnd = position;
        } else if (next < pattern.size() && (pattern[next] == '?' || pattern[next] == name[position])) {
            ++next;
            ++position;
        } else if (afterStar != std::string::npos) {
            // Lets the last star take one more character and retries: with a*bc and abbc, c fails
            // on the second b, so bc is tried again from there.
            next = afterStar;
            position = ++starEnd;
        } else {
            return false;
        }
    }
    // Stars left over can match nothing, so a* accepts a.
    return pattern.find_first_not_of('*', next) == std::string::npos;
}

Vector<WString> DirectoryListing::list(const WString& patternPath) const {
    const std::string text = nativePath(patternPath);
    const size_t separator = text.find_last_of("/\\");
    const bool hasFolder = separator != std::string::npos;
    // A pattern without a folder gives results such as ./a.txt, and /x* stays in the root, as its
    // empty folder becomes /.
    const std::string prefix = (hasFolder ? text.substr(0, separator) : ".") + "/";
    const std::string pattern = hasFolder ? text.substr(separator + 1) : text;

    Vector<WString> paths;
    std::vector<std::string> names;
    if (folderList(prefix, &names) != 0) return paths;
    for (const std::string& name : names) {
        if (matchWildcard(pattern, name)) paths.push_back(WString(prefix + name));
    }
    return paths;
}

}  // namespace zo::bsl::osdep
