// "hws.hwr", as a registrar reads it and as a store is opened with it.
#include <algorithm>

#include "System/Fuzz/FuzzTarget.h"
#include "System/Fuzz/SampleRoot.h"

namespace {

constexpr const char* kRegistryPath = "/c/zo-rt/system/hws.hwr";

constexpr const char* kEveryKey = R"(
[Store]
CacheSize = 0

[Dictionary]
Module = /c/zo-rt/system/rackdd.out
RegisteredName = rack

[ObjectExpert]
Name = Checker
Module = checker.out
ID = {00000001-0000-0000-0000-000000000000}
Classes = {3C641C82-255B-4EB4-BC8A-CAA6222BF099}, {C5641A47-7658-43A9-A2D4-6C20E2258282}
AttributeHooks = yes
SingleInstance = no

[ResourceExpert]
Module = driver.out
ID = {00000002-0000-0000-0000-000000000000}
Category = 2
Disabled = yes
PnPHandlers = one, two
)";

// The lines without their white space.
std::vector<std::string> SqueezedLines(std::string_view text) {
    std::vector<std::string> lines(1);
    for (const char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else if (c != ' ' && c != '\t' && c != '\r') {
            lines.back() += c;
        }
    }
    return lines;
}

// Such a path would be followed, and files of the host be read and written.
bool MayLeaveRoot(const std::string& line) {
    // The white space is gone by now. In "Module=/etc/x", "=/" is at 6 and "=/c/" nowhere, so the
    // line is refused. In "Module=/c/x" both are at 6, and a line with neither gives npos twice,
    // which is equal too.
    return line.find("..") != line.npos || line.find("=/") != line.find("=/c/");
}

void Free(const _hwsComponentDescriptor& component) {
    hwsFree(component.name);
    hwsFree(component.modulePath);
    if (component.kind == hwsResourceExpertComponent) hwsFree(component.resourceExpert.pnpHandlers);
    if (component.kind != hwsDictionaryComponent) return;
    hwsFree(component.dictionary.description);
    hwsFree(component.dictionary.registeredName);
}

// Walks the enumerator one component at a time and looks each one up again by its id. Both
// descriptors have strings to free in each round. The count is signed like that of std::count,
// with which Run compares it.
std::ptrdiff_t CountComponents(IhwsRegistrar& registrar, _hwsComponentKind kind) {
    Ref<IhwsEnumComponent> components;
    Expect(registrar.EnumComponents(kind, components.put()) == S_OK, "a registrar lists its components");

    std::ptrdiff_t count = 0;
    for (_hwsComponentDescriptor listed{}; components->Next(1, &listed, nullptr) == S_OK; ++count) {
        Expect(listed.kind == kind && listed.modulePath && listed.modulePath[0] == u'/', "a component has a module");
        _hwsComponentDescriptor found{};
        Expect(registrar.GetComponent(listed.id, &found) == S_OK && found.id == listed.id,
               "a listed component is found");
        Free(found);
        Free(listed);
    }
    return count;
}

class RegistryTarget final : public FuzzTarget {
public:
    FuzzInputs Seeds() override {
        return {{"installed", m_Installed},
                {"every-key", m_Installed + kEveryKey},
                {"no-core-dictionary", kEveryKey},
                {"other-store", m_Installed + "[Store]\r\nPath = other.hws\r\n"}};
    }

    // Three stages on one root: the registrar alone, a start with the input as registry, and a
    // start with the installed registry again. An input that is refused for its paths counts as
    // passed.
    void Run(std::string_view input) override {
        const std::vector<std::string> lines = SqueezedLines(input);
        if (std::any_of(lines.begin(), lines.end(), MayLeaveRoot)) return;
        // Counts the lines that equal the heading once squeezed: " [Dictionary]\r" counts,
        // "[Dictionary]x" does not.
        const auto sections = [&](const char* heading) { return std::count(lines.begin(), lines.end(), heading); };

        m_Root.Restore();
        m_Root.Write(kRegistryPath, std::string(input));
        Ref<IhwsRegistrar> registrar;
        const HRESULT result = hwsGetRegistrar(registrar.put());
        // Two outcomes pass: S_OK with a registrar, or the parse error without one.
        Expect(result == (registrar ? S_OK : HWS_E_INI_PARSE_FAILED), "a registry is read, or refused as malformed");
        if (!registrar) return;

        // The expert sections and their components must match in number, but there may be fewer
        // dictionaries than sections. For kEveryKey alone that means one object expert, one
        // resource expert and at most one dictionary.
        Expect(CountComponents(*registrar, hwsDictionaryComponent) <= sections("[Dictionary]") &&
                   CountComponents(*registrar, hwsObjectExpertComponent) == sections("[ObjectExpert]") &&
                   CountComponents(*registrar, hwsResourceExpertComponent) == sections("[ResourceExpert]"),
               "the components are those of the sections");

        // This start may fail, and its dump is compared with nothing. The store is released at the
        // end of the statement, before the registry is replaced and the default store opened
        // again.
        if (Ref<IhwsStorage> store; Succeeded(hwsinOpenStorage(kDefaultStoreURL, 0, store.put()))) Dump(*store);
        m_Root.Write(kRegistryPath, m_Installed);
        ExpectSame(Dump(*OpenStore()), m_Root.SampleDump(), "a start with a wrong registry loses nothing");
    }

private:
    SampleRoot m_Root;
    // Read through m_Root, so it must stay declared after it.
    const std::string m_Installed = m_Root.Read(kRegistryPath);
};

}  // namespace

std::unique_ptr<FuzzTarget> MakeRegistryTarget() {
    return std::make_unique<RegistryTarget>();
}
