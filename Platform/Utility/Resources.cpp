/*
 * Finds string resources in the raw bytes of a module's file, without loading the module. Each is
 * stored as a marker, the name, "=", the text and a closing zero byte. FindResource() returns a
 * view into those bytes, so hwsGetStringResource() hands its caller a copy.
 */
#include "Utility/Resources.h"

#include <string>

#include "Utility/Files.h"
#include "Utility/Text.h"
#include "hws/Dictionary.h"

std::optional<std::string_view> FindResource(std::string_view module, std::string_view name) {
    // The "=" keeps a name from matching a longer one that begins with it.
    const std::string heading = std::string(hwsResourceMarker).append(name).append("=");
    const size_t found = module.find(heading);
    if (found == std::string_view::npos) return std::nullopt;

    const size_t start = found + heading.size();
    const size_t end = module.find('\0', start);
    if (end == std::string_view::npos) return std::nullopt;
    return module.substr(start, end - start);
}

HRESULT hwsGetStringResource(uint32_t, const char16_t* modulePath, const char* name, char** text, uint32_t limit) {
    if (!text) return E_POINTER;
    *text = nullptr;
    if (!modulePath || !name) return E_POINTER;
    if (!IsNativePath(modulePath)) return E_INVALIDARG;  // It names no file.

    return Guarded([&] {
        // One that is larger than any module holds no resource.
        const std::optional<std::string> module = ReadWholeFile(InSystemFolder(Narrow(modulePath)), kLargestModule);
        if (!module) return errno == EFBIG ? E_FAIL : HWS_E_LIBRARY_NOT_FOUND;

        const std::optional<std::string_view> resource = FindResource(*module, name);
        // The limit does not count the terminator: with a limit of 5, "abcde" passes, though its
        // copy takes 6 bytes.
        if (!resource || resource->size() > limit) return E_FAIL;
        *text = CopyText(*resource).detach();
        return S_OK;
    });
}
