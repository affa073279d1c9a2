#include "zo/bsl/osdep/path.h"

#include <vector>

#include "PathFailure.h"

namespace zo::bsl::osdep::path {
namespace {

template <class View>
bool isAbsoluteText(View path) {
    const size_t colon = path.find(':');
    const size_t root = colon == View::npos ? 0 : colon + 1;
    return root < path.size() && path[root] == '/';
}

template <class Text>
bool endsInSlash(const Text& path) {
    return !path.empty() && path.view().back() == '/';
}

template <class Text>
Text joinTexts(const Text& head, const Text& tail) {
    if (head.empty() || isAbsoluteText(tail.view())) return tail;
    Text joined = head;
    if (!endsInSlash(joined)) joined += '/';
    return joined + tail;
}

}  // namespace

bool isAbsolute(WString::Text path) {
    return isAbsoluteText<WString::View>(path);
}

WString getFileName(const WString& path) {
    const auto slash = path.rfind(u'/');
    return slash == WString::npos ? path : WString(path.view().substr(slash + 1));
}

WString getParent(const WString& path) {
    const auto first = path.find_first_not_of(u"/");
    if (first == WString::npos) return path;
    auto end = path.length();
    while (end > first && path[end - 1] != u'/') --end;
    while (end > first && path[end - 1] == u'/') --end;
    return path.substr(0, end);
}

WString join(const WString& head, const WString& tail) {
    return joinTexts(head, tail);
}

String join(const String& head, const String& tail) {
    return joinTexts(head, tail);
}

void ensureTrailingSlash(WString& path) {
    if (path.empty()) fail(exception::InvalidArgument(), 405);
    if (!endsInSlash(path)) path += u'/';
}

WString normalize(const WString& path) {
    if (!isAbsolute(path)) return {};
    if (path.find(u'.') == WString::npos) return path;

    // The first component is the root: empty, or a device.
    std::vector<WString::View> components;
    for (size_t begin = 0; begin < path.length();) {
        const WString::View component = path.view().substr(begin, path.view().find(u'/', begin) - begin);
        begin += component.size() + 1;
        if (component == u"..." || (component == u".." && components.size() <= 1)) return {};
        if (component == u"..") {
            components.pop_back();
        } else if (component != u".") {
            components.push_back(component);
        }
    }

    WString result;
    for (const WString::View component : components) result.append(component) += u'/';
    return endsInSlash(path) ? result : getParent(result);
}

}  // namespace zo::bsl::osdep::path
