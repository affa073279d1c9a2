/*
 * Keeps the files of stores and of the configuration from being mistaken for one another. Paths
 * are brought to one comparable form, and a table in the process holds, for each open store, its
 * names and those of the files it would keep. An OpenStoreEntry adds a store to that table and
 * takes it out again when it is destroyed. CheckStorePath() judges a path by names and by that
 * table, while MayReplace() may also read the file's header. fileSetAside() asks MayReplace()
 * before it renames.
 */
#include "Kernel/OwnedFiles.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "Kernel/Files.h"
#include "Kernel/Immortal.h"

namespace {

struct Suffix {
    SideFile file;
    std::string_view text;
    bool ofStem;  // else of the whole path
};

// Each SideFile value needs its row here, as SideFileOf() uses the row it finds without testing
// that there is one.
constexpr std::array kSideFiles{
    Suffix{SideFile::Rewrite, ".rewrite", false},         Suffix{SideFile::Backup, ".bak", false},
    Suffix{SideFile::Downgrading, ".downgrading", false}, Suffix{SideFile::Replacing, ".replacing", false},
    Suffix{SideFile::ClassCache, ".hwd", true},           Suffix{SideFile::Notes, ".hwm", true},
};

// What ends the name of a file that a store keeps beside itself, or that the configuration keeps, is no store's name.
constexpr std::array<std::string_view, 8> kOwnedEndings{
    ".rewrite", ".bak", ".downgrading", ".replacing", ".hwd", ".hwm", ".hwm.tmp", ".hwc",
};
constexpr std::string_view kSetAsideSuffix = ".damaged";
constexpr int kMostSetAsideTries = 100;  // Beyond that many, someone has to clear the folder.

std::string Folded(std::string text) {
    // The lambda takes an unsigned char because tolower() is undefined for negative values, which
    // bytes above 127 could become.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string_view FileName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string Stem(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // The dot must come after the last slash: "/a/config3.hws" gives "/a/config3", but
    // "/a.b/store" stays whole.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return hasExtension ? path.substr(0, dot) : path;
}

// Absolute, without "." and "..", on the host, in lower case: a name that the disk takes for this one.
std::string Comparable(const std::string& path) {
    // Works on the text and follows no links. Before the mapping to the host, "/a/./b//../C" has
    // become "/a/C".
    std::string absolute;
    if (path.empty() || path.front() != '/') {
        // Without a current folder, a relative path is taken from the root.
        if (folderGetCurrent(&absolute) != 0) absolute = "/";
        absolute += '/';
    }
    absolute += path;

    std::vector<std::string_view> steps;
    for (size_t start = 0; start <= absolute.size();) {
        // After the last slash find() gives npos, which min() turns into the end of the text. The
        // start then moves one past the end, and the loop stops.
        const size_t slash = std::min(absolute.find('/', start), absolute.size());
        const std::string_view step = std::string_view(absolute).substr(start, slash - start);
        if (step == "..") {
            // At the root, ".." stays at the root.
            if (!steps.empty()) steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        start = slash + 1;
    }
    std::string normal;
    for (const std::string_view step : steps) normal.append("/").append(step);
    return Folded(fileHostPath(normal.empty() ? "/" : normal));
}

// The store's path as it was given and as the file behind its links, and the files that each of them would keep.
std::vector<std::string> FilesOfStore(const std::string& given, const std::string& resolved) {
    // Two paths with six side files each make up to 14 names. Where the path is no link both
    // halves are the same, and the duplicates go. The result has to be sorted, as Meets() searches
    // such lists by bisection.
    std::vector<std::string> files;
    for (const std::string& path : {given, resolved}) {
        files.push_back(Comparable(path));
        for (const Suffix& suffix : kSideFiles) files.push_back(Comparable(SideFileOf(path, suffix.file)));
    }
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

bool IsSetAsideName(std::string_view name) {
    const size_t at = name.rfind(kSetAsideSuffix);
    if (at == std::string_view::npos) return false;
    const std::string_view count = name.substr(at + kSetAsideSuffix.size());
    // No digits at all pass too, which is how the first copy, "x.damaged", is recognized along
    // with "x.damaged12". "x.damaged.txt" does not match.
    return std::all_of(count.begin(), count.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool IsOwnedByConfiguration(const std::string& comparable) {
    // The folder goes through Comparable() as well, so that both sides of the comparisons have the
    // same form. The registry's name is appended as it stands and so must be in lower case.
    const std::string system = Comparable(std::string(kSystemFolder.substr(0, kSystemFolder.size() - 1)));
    const std::string last = system + '/' + Folded(std::string(kLastFolderName));
    return comparable == system + '/' + std::string(kRegistryName) || comparable == last ||
           comparable.compare(0, last.size() + 1, last + '/') == 0;
}

// The stores open in this process, under keys that OpenStoreEntry holds. The mutex guards the map
// and the last key.
class OpenStores {
public:
    unsigned long Add(const std::string& given, const std::string& resolved) {
        // The names are worked out before the mutex is taken, which then covers only the change of
        // the table.
        Store store{{Comparable(given), Comparable(resolved)}, FilesOfStore(given, resolved)};
        const std::lock_guard lock(m_Mutex);
        // Raised before use, so the first key is 1 and 0 is left to mean an entry that holds
        // nothing.
        m_Stores[++m_LastKey] = std::move(store);
        return m_LastKey;
    }

    void Remove(unsigned long key) {
        const std::lock_guard lock(m_Mutex);
        m_Stores.erase(key);
    }

    // Whether any of the files, sorted, is one that an open store has or would keep.
    bool Meets(const std::vector<std::string>& files) const {
        const std::lock_guard lock(m_Mutex);
        // Two stores can meet without sharing a name: "/a/x.hws" and "/a/x.db" would both keep
        // "/a/x.hwd".
        return std::any_of(m_Stores.begin(), m_Stores.end(), [&](const auto& entry) {
            const std::vector<std::string>& theirs = entry.second.files;
            return std::any_of(files.begin(), files.end(), [&](const std::string& file) {
                return std::binary_search(theirs.begin(), theirs.end(), file);
            });
        });
    }

    bool IsOpenStore(const std::string& comparable) const {
        const std::lock_guard lock(m_Mutex);
        // Compares the store's own two names only. A side file of an open store is not itself an
        // open store, so its writer is not turned away here.
        return std::any_of(m_Stores.begin(), m_Stores.end(), [&](const auto& entry) {
            const auto& names = entry.second.names;
            return std::find(names.begin(), names.end(), comparable) != names.end();
        });
    }

private:
    struct Store {
        std::array<std::string, 2> names;  // as given, and behind its links
        std::vector<std::string> files;    // sorted: the names and what the store keeps beside itself
    };

    mutable std::mutex m_Mutex;
    std::map<unsigned long, Store> m_Stores;
    unsigned long m_LastKey = 0;
};

OpenStores& TheOpenStores() {
    // Made at the first call, so it is also there for code that runs during static initialization.
    static OpenStores& stores = MakeImmortal<OpenStores>();
    return stores;
}

std::string BehindLinks(const std::string& path) {
    std::string resolved = path;
    // When the links cannot be followed, the path stands for itself.
    return fileFollowLinks(&resolved) == 0 ? resolved : path;
}

// Whether the regular file there begins as a store file does. Never blocks: what is no regular file holds no store.
std::optional<bool> HoldsStore(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    const FileDescriptor file(fileOpen(path, O_RDONLY | O_NONBLOCK));
    // These errors count as no store. Another one, such as EACCES, leaves the question open, and
    // MayReplace() then refuses.
    if (!file)
        return errno == ENOENT || errno == ENOTDIR || errno == EISDIR || errno == ELOOP || errno == EINVAL
                   ? std::optional<bool>(false)
                   : std::nullopt;
    struct stat status {};
    if (fileStat(file.get(), &status) != 0) return std::nullopt;
    if (!S_ISREG(status.st_mode)) return false;

    // The magic's 8 bytes start at offset 4, so 12 bytes are read. A shorter file cannot hold a
    // store.
    char header[kStoreMagicAt + kStoreMagic.size()];
    const ssize_t count = fileReadAllAt(file.get(), header, sizeof header, 0);
    if (count < 0) return std::nullopt;
    return count == sizeof header && std::string_view(header + kStoreMagicAt, kStoreMagic.size()) == kStoreMagic;
}

// Nothing is there, not even a link that leads nowhere.
bool IsFree(const std::string& path) {
    struct stat status {};
    // An error other than ENOENT counts as taken, since something may be there.
    return fileLinkStat(path, &status) != 0 && errno == ENOENT;
}

}  // namespace

// For "/a/config3.hws", Backup gives "/a/config3.hws.bak", while ClassCache replaces the extension
// and gives "/a/config3.hwd".
std::string SideFileOf(const std::string& storePath, SideFile file) {
    const auto suffix =
        std::find_if(kSideFiles.begin(), kSideFiles.end(), [&](const Suffix& s) { return s.file == file; });
    return (suffix->ofStem ? Stem(storePath) : storePath) + std::string(suffix->text);
}

StorePathVerdict CheckStorePath(const std::string& storePath) {
    const std::string resolved = BehindLinks(storePath);
    // Both paths are tested, as a link with an ordinary name may lead to an owned file, and a link
    // with an owned name to an ordinary one.
    for (const std::string& path : {storePath, resolved}) {
        const std::string comparable = Comparable(path);
        const std::string_view name = FileName(comparable);
        const bool named =
            IsSetAsideName(name) || std::any_of(kOwnedEndings.begin(), kOwnedEndings.end(),
                                                [&](std::string_view end) { return EndsWith(name, end); });
        if (named || IsOwnedByConfiguration(comparable)) return StorePathVerdict::OwnedName;
    }
    // Free reserves nothing: the path counts as open only once an OpenStoreEntry is made for it.
    return TheOpenStores().Meets(FilesOfStore(storePath, resolved)) ? StorePathVerdict::MeetsOpenStore
                                                                    : StorePathVerdict::Free;
}

bool MayReplace(const std::string& path, FileRole role) {
    // Comes before the roles are told apart, so it binds Store too.
    if (IsSetAsideName(FileName(Comparable(path)))) return errno = EPERM, false;

    if (role == FileRole::Store) return true;
    const OpenStores& open = TheOpenStores();
    // Tried as given and behind its links, so a link to an open store is refused like the store
    // itself.
    if (open.IsOpenStore(Comparable(path)) || open.IsOpenStore(Comparable(BehindLinks(path)))) {
        return errno = EBUSY, false;
    }
    // For these roles a file that holds a store is no reason to refuse, so its header is not read.
    if (role == FileRole::Rewrite || role == FileRole::Backup || role == FileRole::SetAside) return true;

    const std::optional<bool> holdsStore = HoldsStore(path);
    if (!holdsStore) return false;
    return *holdsStore ? (errno = EEXIST, false) : true;
}

std::optional<std::string> fileSetAside(const std::string& path) {
    if (!MayReplace(path, FileRole::SetAside)) return std::nullopt;
    // The first try has no number, so the names run from ".damaged" over ".damaged2" to
    // ".damaged100".
    for (int attempt = 1; attempt <= kMostSetAsideTries; ++attempt) {
        std::string aside = path + std::string(kSetAsideSuffix);
        if (attempt > 1) aside += std::to_string(attempt);
        // A rename would replace a file that already has the name, so taken names are passed over.
        if (!IsFree(aside)) continue;

        if (fileRename(path, aside) != 0) return std::nullopt;
        folderSyncParent(path);
        return aside;
    }
    errno = EEXIST;
    return std::nullopt;
}

OpenStoreEntry::OpenStoreEntry(const std::string& given, const std::string& resolved)
    : m_Key(TheOpenStores().Add(given, resolved)) {}

// The source is left with key 0, so its destructor does not remove the entry that has moved here.
OpenStoreEntry::OpenStoreEntry(OpenStoreEntry&& other) noexcept : m_Key(std::exchange(other.m_Key, 0)) {}

OpenStoreEntry& OpenStoreEntry::operator=(OpenStoreEntry&& other) noexcept {
    // Without this test, assigning an entry to itself would remove the store from the table while
    // it is still open.
    if (this != &other) {
        if (m_Key) TheOpenStores().Remove(m_Key);
        m_Key = std::exchange(other.m_Key, 0);
    }
    return *this;
}

OpenStoreEntry::~OpenStoreEntry() {
    if (m_Key) TheOpenStores().Remove(m_Key);
}
