// A whole start on the files beside the store that the parsers let through: the class cache, "hws.hwr" and the
// registrar's notes, "config3.hwm", at once and against the real modules.
//
// The cache and the notes can be made again from the modules, so damage to them may cost no class and no object. A
// registry may leave out what it likes, but once the installed one is back, the next start must find all again.
#include <algorithm>
#include <array>

#include "System/Fuzz/FuzzTarget.h"
#include "System/Fuzz/SampleRoot.h"

namespace {

constexpr const char* kCachePath = "/c/zo-rt/system/config3.hwd";
constexpr const char* kRegistryPath = "/c/zo-rt/system/hws.hwr";
constexpr const char* kNotesPath = "/c/zo-rt/system/config3.hwm";

// Between the files of an input, in the order above.
constexpr std::string_view kSeparator = "\n====\n";

struct StartFiles {
    std::string cache;
    std::string registry;
    std::string notes;
};

StartFiles Split(std::string_view input) {
    std::array<std::string, 3> parts;
    for (std::string& part : parts) {
        const size_t end = std::min(input.find(kSeparator), input.size());
        part = input.substr(0, end);
        input.remove_prefix(std::min(end + kSeparator.size(), input.size()));
    }
    return {parts[0], parts[1], parts[2]};
}

std::string Joined(const StartFiles& files) {
    return files.cache + std::string(kSeparator) + files.registry + std::string(kSeparator) + files.notes;
}

// A registry whose paths would lead out of the target would have the start read and write files of the host.
bool MayLeaveRoot(std::string_view registry) {
    std::string squeezed;
    for (const char c : registry) {
        if (c != ' ' && c != '\t' && c != '\r') squeezed += c;
    }
    for (size_t at = 0; (at = squeezed.find("=/", at)) != std::string::npos; ++at) {
        if (squeezed.compare(at, 4, "=/c/") != 0) return true;
    }
    return squeezed.find("..") != std::string::npos;
}

std::string WithoutChecks(std::string cache) {
    for (size_t at = 0; (at = cache.find("Check = ")) != std::string::npos;) {
        cache.erase(at, cache.find('\n', at) + 1 - at);
    }
    return cache;
}

// The sections in the opposite order, as a cache prepared elsewhere may have them.
std::string Reversed(const std::string& cache) {
    std::vector<std::string> sections;
    for (size_t at = 0; at < cache.size();) {
        const size_t next = std::min(cache.find("\n[", at), cache.size() - 1) + 1;
        sections.push_back(cache.substr(at, next - at));
        at = next;
    }
    std::string text;
    for (auto section = sections.rbegin(); section != sections.rend(); ++section) text += *section;
    return text;
}

class StartTarget final : public FuzzTarget {
public:
    FuzzInputs Seeds() override {
        m_Root.Restore();
        const StartFiles installed{m_Root.Read(kCachePath), m_Root.Read(kRegistryPath), m_Root.Read(kNotesPath)};
        StartFiles unchecked = installed;
        unchecked.cache = Reversed(WithoutChecks(installed.cache));
        StartFiles twice = installed;
        twice.registry += "\n[Dictionary]\nModule = familydd.out\n";
        twice.notes += installed.notes;
        return {{"installed", Joined(installed)}, {"unchecked", Joined(unchecked)}, {"twice", Joined(twice)}};
    }

    void Run(std::string_view input) override {
        const StartFiles files = Split(input);
        if (MayLeaveRoot(files.registry)) return;

        m_Root.Restore();
        const std::string installed = m_Root.Read(kRegistryPath);
        m_Root.Write(kCachePath, files.cache);
        m_Root.Write(kRegistryPath, files.registry);
        m_Root.Write(kNotesPath, files.notes);

        if (files.registry == installed) {
            ExpectSame(Dump(*OpenStore()), m_Root.SampleDump(), "a bad cache or bad notes lose nothing");
        } else if (Ref<IhwsStorage> store; Succeeded(hwsinOpenStorage(kDefaultStoreURL, 0, store.put()))) {
            Dump(*store);
        }

        m_Root.Write(kRegistryPath, installed);
        ExpectSame(Dump(*OpenStore()), m_Root.SampleDump(), "what the damaged start left loses nothing");
    }

private:
    SampleRoot m_Root;
};

}  // namespace

std::unique_ptr<FuzzTarget> MakeStartTarget() {
    return std::make_unique<StartTarget>();
}
