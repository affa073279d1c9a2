#pragma once

#include <string>
#include <string_view>

#include "Ini/IniSection.h"

// Reads "[section]" headers and "key = value" lines. A section or key that comes again replaces the earlier one. A run
// of keys such as NameLine0001, NameLine0002 is joined into the one key Name. There are no comments and no escapes.
//
// E_FAIL at a line that is malformed or too long, where it stops. What was read before stays in `sections`, and
// `lastHeader` is the name under the header that was read last, the one that a cut may have shortened.
HRESULT ReadIniText(std::string_view text, IniSections& sections, std::string& lastHeader);
