// A whole start on the files beside the store that the parsers let through: the class cache, "hws.hwr" and the
// registrar's notes, "config3.hwm", at once and against the real modules. A last part of the input puts files of other
// kinds (a pipe, a link that leads nowhere or to the store, a folder) in the places of the cache, the notes, a copy in
// "Last/" and the backup, and has a second store created and opened at a path that may be any of those files.
//
// The cache and the notes can be made again from the modules, so damage to them may cost no class and no object. A
// registry may leave out what it likes, but once the installed one is back, the next start must find all again. Nothing
// may hang, and no second store may harm the default one.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "System/Fuzz/FuzzTarget.h"
#include "System/Fuzz/SampleRoot.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCachePath = "/c/zo-rt/system/config3.hwd";
constexpr const char* kRegistryPath = "/c/zo-rt/system/hws.hwr";
constexpr const char* kNotesPath = "/c/zo-rt/system/config3.hwm";

// The places whose kind the input chooses, and the paths that the second store may take.
constexpr std::array<const char*, 4> kPlaces{kCachePath, kNotesPath, "/c/zo-rt/system/Last/familydd.out",
                                             "/c/zo-rt/system/config3.hws.bak"};
constexpr std::array<const char16_t*, 10> kOtherStores{
    u"/c/zo-rt/system/rack.hws",
    u"/c/zo-rt/system/config3.hwd",
    u"/c/zo-rt/system/config3.hwm",
    u"/c/zo-rt/system/config3",
    u"/c/zo-rt/system/config3.cfg",
    u"/c/zo-rt/system/hws.hwr",
    u"/c/zo-rt/system/Last",
    u"/c/zo-rt/system/config3.hws.bak",
    u"/c/zo-rt/system/config3.hws.rewrite",
    u"/c/zo-rt/system/Last/familydd.out",
};
enum class Kind { AsItIs, Pipe, LinkToNowhere, LinkToStore, Folder, Count };

// Between the files of an input, in the order above.
constexpr std::string_view kSeparator = "\n====\n";

struct StartFiles {
    std::string cache;
    std::string registry;
    std::string notes;
    std::string layout;  // a byte for the second store's path, then one for the kind of each place
};

StartFiles Split(std::string_view input) {
    std::array<std::string, 4> parts;
    for (std::string& part : parts) {
        const size_t end = std::min(input.find(kSeparator), input.size());
        part = input.substr(0, end);
        input.remove_prefix(std::min(end + kSeparator.size(), input.size()));
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

std::string Joined(const StartFiles& files) {
    const std::string separator(kSeparator);
    return files.cache + separator + files.registry + separator + files.notes + separator + files.layout;
}

uint8_t LayoutByte(const std::string& layout, size_t index) {
    return index < layout.size() ? static_cast<uint8_t>(layout[index]) : 0;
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
        const StartFiles installed{m_Root.Read(kCachePath), m_Root.Read(kRegistryPath), m_Root.Read(kNotesPath), ""};
        StartFiles unchecked = installed;
        unchecked.cache = Reversed(WithoutChecks(installed.cache));
        StartFiles twice = installed;
        twice.registry += "\n[Dictionary]\nModule = familydd.out\n";
        twice.notes += installed.notes;
        StartFiles odd = installed;
        odd.layout = {'\4', '\1', '\3', '\2', '\4'};
        StartFiles sideBySide = installed;
        sideBySide.layout = {'\1', '\2', '\1', '\4', '\1'};
        return {{"installed", Joined(installed)},
                {"unchecked", Joined(unchecked)},
                {"twice", Joined(twice)},
                {"odd kinds", Joined(odd)},
                {"side by side", Joined(sideBySide)}};
    }

    void Run(std::string_view input) override {
        const StartFiles files = Split(input);
        if (MayLeaveRoot(files.registry)) return;

        m_Root.Restore();
        const std::string installed = m_Root.Read(kRegistryPath);
        m_Root.Write(kCachePath, files.cache);
        m_Root.Write(kRegistryPath, files.registry);
        m_Root.Write(kNotesPath, files.notes);
        for (size_t place = 0; place < kPlaces.size(); ++place) {
            MakeKind(kPlaces[place], static_cast<Kind>(LayoutByte(files.layout, place + 1) % int(Kind::Count)));
        }

        if (files.registry == installed) {
            ExpectSame(Dump(*OpenStore()), m_Root.SampleDump(), "a bad cache or bad notes lose nothing");
        } else if (Ref<IhwsStorage> store; Succeeded(hwsinOpenStorage(kDefaultStoreURL, 0, store.put()))) {
            Dump(*store);
        }
        RunOtherStore(kOtherStores[LayoutByte(files.layout, 0) % kOtherStores.size()]);

        m_Root.Write(kRegistryPath, installed);
        ExpectSame(Dump(*OpenStore()), m_Root.SampleDump(), "what the damaged start left loses nothing");
        Clear();
    }

private:
    void MakeKind(const char* place, Kind kind) {
        if (kind == Kind::AsItIs) return;
        m_Changed.push_back(place);
        const fs::path host = m_Root.HostPath(place);
        fs::remove_all(host);
        fs::create_directories(host.parent_path());
        switch (kind) {
            case Kind::Pipe:
                mkfifo(host.c_str(), 0666);
                break;
            case Kind::LinkToNowhere:
                fs::create_symlink("nowhere", host);
                break;
            case Kind::LinkToStore:
                fs::create_symlink(m_Root.HostPath(kDefaultStorePath), host);
                break;
            default:
                fs::create_directory(host);
                break;
        }
    }

    // Beside the default store, open or closed: the default store must stay as it was, and the final start of Run
    // finds whether the closed one did.
    void RunOtherStore(const char16_t* path) {
        m_Changed.emplace_back(std::u16string_view(path).begin(), std::u16string_view(path).end());
        for (const bool defaultOpen : {true, false}) {
            Ref<IhwsStorage> store;
            if (defaultOpen && Failed(hwsinOpenStorage(kDefaultStoreURL, 0, store.put()))) continue;
            const StoreDump before = store ? Dump(*store) : StoreDump();
            Ref<IhwsStorage> other;
            if (Succeeded(hwsinCreateStorage(path, 0, other.put()))) {
                Ref<IhwsObject> object;
                if (Succeeded(other->CreateInstance(SamplerID, true, object.put()))) other->Commit(0, nullptr);
                other.reset();
            }
            if (Succeeded(hwsinOpenStorage(path, 0, other.put()))) Dump(*other);
            other.reset();
            if (store) ExpectSame(Dump(*store), before, "a second store leaves the first alone");
        }
    }

    // What Restore does not put back: whatever is not a regular file of the sample, and what was set aside.
    void Clear() {
        const fs::path system = m_Root.HostPath("/c/zo-rt/system");
        for (const std::string& place : m_Changed) fs::remove_all(m_Root.HostPath(place));
        for (const fs::path& folder : {system, system / "Last"}) {
            std::vector<fs::path> odd;
            for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename();
                if (name.find(".damaged") != std::string::npos || entry.is_fifo() ||
                    (entry.is_symlink() && !fs::exists(entry.path()))) {
                    odd.push_back(entry.path());
                }
            }
            for (const fs::path& path : odd) fs::remove_all(path);
        }
        if (!m_HadLast || !fs::is_directory(system / "Last")) fs::remove_all(system / "Last");
        m_Changed.clear();
        m_Root.Restore();
    }

    SampleRoot m_Root;
    const bool m_HadLast = fs::is_directory(m_Root.HostPath("/c/zo-rt/system/Last"));
    std::vector<std::string> m_Changed;
};

}  // namespace

std::unique_ptr<FuzzTarget> MakeStartTarget() {
    return std::make_unique<StartTarget>();
}
