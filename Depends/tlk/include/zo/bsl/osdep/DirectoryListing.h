// Finding the entries of a folder by a pattern.
#pragma once

#include "zo/bsl/StringBase.h"
#include "zo/bsl/Vector.h"

namespace zo::bsl::osdep {

// Whether the pattern matches the whole name. '*' stands for any run of characters and '?' for one. Case counts.
bool matchWildcard(String::Text pattern, String::Text name);

class DirectoryListing {
public:
    // The pattern follows the last '/' or backslash, and what stands before that is the folder; without either it is
    // ".". Answers folder + "/" + name for each match but "." and "..", in no particular order, and nothing if the
    // folder cannot be read.
    Vector<WString> list(const WString& patternPath) const;
};

}  // namespace zo::bsl::osdep
