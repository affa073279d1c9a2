/*
 * Turns the text of the registry file into a Registry. Parser goes through it line by line: a
 * heading closes the section before it and opens the next, and any other line is a setting,
 * offered in turn to the keys that the section knows. The type of the field that a key fills
 * selects the Convert() overload that reads its value. Any fault throws Malformed, which ends the
 * parse at once; ReadRegistry() traces it and reports an error, while ReadDefaultStorePath() falls
 * back to the built-in path.
 */
#include "Utility/Registry.h"

#include <set>
#include <string_view>

#include "Utility/Files.h"
#include "Utility/Text.h"
#include "Utility/Trace.h"

namespace {

const std::string kRegistryPath = std::string(kSystemFolder).append(kRegistryName);

struct Malformed {
    size_t line;
    std::string reason;
};

// Good for one Parse(): the line count and the sets are not reset, and the result is moved out.
// Keys and values are views into the text, which must outlive the call.
class Parser {
public:
    // Throws Malformed.
    Registry Parse(std::string_view text) {
        // Split() trims each line, so indentation and a carriage return do not matter, and it
        // keeps empty lines, so the count matches the file.
        for (const std::string_view line : Split(text, '\n')) {
            ++m_Line;
            if (line.empty() || line.front() == '#') continue;
            if (line.find('\0') != std::string_view::npos) Refuse("this is not text");

            if (line.front() == '[') {
                EndSection();
                BeginSection(line);
            } else {
                ReadSetting(line);
            }
        }
        EndSection();
        // A member is not moved on return by itself; without std::move the whole Registry would be
        // copied.
        return std::move(m_Registry);
    }

private:
    [[noreturn]] void Refuse(std::string reason) const { throw Malformed{m_Line, std::move(reason)}; }

    void BeginSection(std::string_view heading) {
        // Kept for EndSection(), which reports a missing key at the heading. Lines count from 1,
        // so 0 means that no section has begun.
        m_SectionLine = m_Line;
        // Keys must be unique within one section, not within the file.
        m_Keys.clear();
        if (heading == "[Store]") return;
        if (heading == "[Dictionary]") return BeginComponent(hwsDictionaryComponent);
        if (heading == "[ObjectExpert]") return BeginComponent(hwsObjectExpertComponent);
        if (heading == "[ResourceExpert]") return BeginComponent(hwsResourceExpertComponent);
        Refuse("unknown section " + std::string(heading));
    }

    void BeginComponent(_hwsComponentKind kind) {
        // The pointer holds until the next emplace_back(), which may move the components.
        // EndSection() has dropped it by then.
        m_Component = &m_Registry.components.emplace_back();
        m_Component->kind = kind;
    }

    void EndSection() {
        const RegisteredComponent* component = std::exchange(m_Component, nullptr);
        if (!component) return;

        if (component->modulePath.empty()) throw Malformed{m_SectionLine, "the section has no Module"};
        // GUID_NULL stands for "not given", so an ID written out as all zeros is refused as well.
        if (component->kind != hwsDictionaryComponent && component->id == GUID_NULL) {
            throw Malformed{m_SectionLine, "the section has no ID"};
        }
    }

    void ReadSetting(std::string_view line) {
        // The first equals sign divides the line, so "Name = a=b" gives the key "Name" and the
        // value "a=b".
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) Refuse("expected Key = value");
        if (m_SectionLine == 0) Refuse("a key before the first section");

        m_Key = Trim(line.substr(0, equals));
        m_Value = Trim(line.substr(equals + 1));
        if (!m_Keys.insert(m_Key).second) Refuse(std::string(m_Key) + " is given twice");
        if (!(m_Component ? ReadComponentKey(*m_Component) : ReadStoreKey())) {
            Refuse("this section has no key " + std::string(m_Key));
        }
    }

    bool ReadStoreKey() {
        // The chain stops at the first key that matches; false means that the section has no such
        // key. A bad value does not come back as false but throws.
        return TakePath("Path", m_Registry.storePath) || Take("CacheSize", m_Registry.cacheSize) ||
               Take("ObserverQueueSize", m_Registry.observerQueueSize);
    }

    bool ReadComponentKey(RegisteredComponent& component) {
        if (Take("Name", component.name) || TakePath("Module", component.modulePath)) return true;
        if (component.kind == hwsDictionaryComponent) {
            return Take("Description", component.description) || Take("RegisteredName", component.registeredName);
        }

        if (Take("ID", component.id)) {
            // One set serves both kinds of expert for the whole file, because Registrar finds
            // experts by id alone.
            if (!m_ExpertIDs.insert(component.id).second) Refuse("another expert has this ID");
            return true;
        }
        if (Take("Classes", component.classes)) return true;
        if (component.kind == hwsObjectExpertComponent) {
            return Take("AttributeHooks", component.attributeHooks) || Take("SingleInstance", component.singleInstance);
        }
        return Take("Category", component.category) || Take("Disabled", component.disabled) ||
               Take("PnPHandlers", component.pnpHandlers);
    }

    // Fills the field if the current line has that key.
    template <typename Field>
    bool Take(std::string_view key, Field& field) {
        if (m_Key == key) Convert(m_Value, field);
        return m_Key == key;
    }

    bool TakePath(std::string_view key, std::string& path) {
        if (!Take(key, path)) return false;
        // Checked before InSystemFolder(), which would make the empty text hard to tell from a
        // given path.
        if (path.empty()) Refuse("expected a path");
        path = InSystemFolder(path);
        return true;
    }

    template <typename Value>
    Value Expect(const std::optional<Value>& value, const std::string& what) const {
        if (!value) Refuse("expected " + what);
        return *value;
    }

    void Convert(std::string_view text, std::string& field) const { field = text; }
    void Convert(std::string_view text, _GUID& field) const { field = Expect(ParseGuid(text), "a GUID in braces"); }
    // 4294967295 is the largest value taken; 4294967296, "-1" and "32 MB" are all refused.
    void Convert(std::string_view text, uint32_t& field) const {
        field = Expect(ParseNumber<uint32_t>(text), "a 32-bit decimal number");
    }

    void Convert(std::string_view text, bool& field) const {
        if (text != "yes" && text != "no") Refuse("expected yes or no");
        field = text == "yes";
    }

    void Convert(std::string_view text, _hwsExpertCategory& field) const {
        if (text != "2" && text != "3") Refuse("expected 2 or 3");
        field = text == "2" ? hwsExpertCategory2 : hwsExpertCategory3;
    }

    void Convert(std::string_view text, std::vector<_GUID>& field) const {
        // An empty value gives no classes, as Split() then returns no pieces.
        for (const std::string_view piece : Split(text, ',')) Convert(piece, field.emplace_back());
    }

    Registry m_Registry;
    std::set<_GUID> m_ExpertIDs;

    size_t m_SectionLine = 0;
    RegisteredComponent* m_Component = nullptr;  // null in [Store]
    std::set<std::string_view> m_Keys;

    size_t m_Line = 0;
    std::string_view m_Key;
    std::string_view m_Value;
};

}  // namespace

HRESULT ReadRegistry(Registry& registry) {
    const std::optional<std::string> text = ReadWholeFile(kRegistryPath, kLargestTextFile);
    // errno still stems from ReadWholeFile() here, so nothing that might change it may come in
    // between.
    if (!text && errno == EFBIG) {
        TraceError(kRegistryPath, "the file is larger than any registry");
        return HWS_E_INI_PARSE_FAILED;
    }
    if (!text) {
        TraceError(kRegistryPath, "the file cannot be read");
        return E_FAIL;
    }
    try {
        // Assigned after Parse() has returned, so a malformed file leaves the caller's registry as
        // it was.
        registry = Parser().Parse(*text);
        return S_OK;
    } catch (const Malformed& fault) {
        TraceError(kRegistryPath + ("(" + std::to_string(fault.line) + ")"), fault.reason);
        return HWS_E_INI_PARSE_FAILED;
    }
}

std::string ReadDefaultStorePath() {
    try {
        // An unreadable file is parsed as empty text, which yields the default path. The temporary
        // string lives until the end of the statement, and thus outlasts the parser's views. A
        // fault anywhere in the file gives the default too, even after a valid Path.
        return Parser().Parse(ReadWholeFile(kRegistryPath, kLargestTextFile).value_or("")).storePath;
    } catch (const Malformed&) {
        return Registry().storePath;
    }
}
