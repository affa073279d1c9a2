#include "Support/PowerLossSimulator.h"

#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;

namespace {

DiskState::Item ReadItem(const fs::path& path) {
    const fs::file_type type = fs::symlink_status(path).type();
    std::ostringstream bytes;
    if (type == fs::file_type::symlink) bytes << fs::read_symlink(path).string();
    if (type == fs::file_type::regular) bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return {type, bytes.str()};
}

}  // namespace

// What becomes of the unsynced writes to a file.
enum class PowerLossSimulator::Fate { Kept, Dropped, CutShort, StartGarbled, EndGarbled, Zeroed };

// A file, link or folder, whatever names it has.
struct PowerLossSimulator::Node {
    struct Write {
        size_t offset;
        std::optional<std::string> bytes;  // Nothing: the file is truncated to `offset`.
    };

    explicit Node(fs::file_type nodeType) : type(nodeType) {}

    static std::shared_ptr<Node> Read(const fs::path& path) {
        DiskState::Item item = ReadItem(path);
        auto node = std::make_shared<Node>(item.type);
        node->syncedBytes = std::move(item.bytes);
        if (node->type == fs::file_type::directory) {
            for (const fs::path& child : fs::directory_iterator(path)) node->names[child.filename()] = Read(child);
            node->syncedNames = node->names;
        }
        return node;
    }

    static std::string Spoil(std::string bytes, Fate fate) {
        const auto half = bytes.begin() + bytes.size() / 2;
        const auto garble = [](char& byte) { byte = static_cast<char>(byte * 7 + 1); };
        if (fate == Fate::CutShort) bytes.erase(half, bytes.end());
        if (fate == Fate::StartGarbled) std::for_each(bytes.begin(), half, garble);
        if (fate == Fate::EndGarbled) std::for_each(half, bytes.end(), garble);
        if (fate == Fate::Zeroed) std::fill(bytes.begin(), bytes.end(), '\0');
        return bytes;
    }

    std::string Bytes(Fate fate) const {
        std::string bytes = syncedBytes;
        if (fate == Fate::Dropped) return bytes;
        for (const Write& write : unsynced) {
            if (!write.bytes) {
                bytes.resize(write.offset);
                continue;
            }
            const std::string written = Spoil(*write.bytes, fate);
            bytes.resize(std::max(bytes.size(), write.offset + written.size()));
            bytes.replace(write.offset, written.size(), written);
            if (fate == Fate::CutShort) break;
        }
        return bytes;
    }

    const fs::file_type type;
    std::string syncedBytes;
    std::vector<Write> unsynced;
    Names syncedNames;
    Names names;
};

DiskState DiskState::ReadFrom(const fs::path& folder) {
    DiskState state;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        state.items[entry.path().lexically_relative(folder)] = ReadItem(entry);
    }
    return state;
}

void DiskState::WriteTo(const fs::path& folder) const {
    fs::create_directories(folder);
    for (const fs::path& old : fs::directory_iterator(folder)) fs::remove_all(old);
    for (const auto& [path, item] : items) {
        if (item.type == fs::file_type::directory) fs::create_directory(folder / path);
        if (item.type == fs::file_type::symlink) fs::create_symlink(item.bytes, folder / path);
        if (item.type == fs::file_type::regular) std::ofstream(folder / path, std::ios::binary) << item.bytes;
    }
}

void PowerLossSimulator::NameChange::ApplyTo(Names& names) const {
    names.erase(removed);
    if (!added.empty()) names[added] = node;
}

PowerLossSimulator::PowerLossSimulator(const fs::path& folder, Inspector inspector)
    : m_Folder(fs::canonical(folder)),
      m_Inspector(std::move(inspector)),
      m_Root(Node::Read(m_Folder)),
      m_Outer(fileSetObserver(this)) {}

PowerLossSimulator::~PowerLossSimulator() {
    fileSetObserver(m_Outer);
}

std::vector<DiskState> PowerLossSimulator::States() const {
    constexpr std::pair<Fate, const char*> kFates[] = {
        {Fate::Kept, "kept"},
        {Fate::Dropped, "dropped"},
        {Fate::CutShort, "cut short"},
        {Fate::StartGarbled, "garbled at the start"},
        {Fate::EndGarbled, "garbled at the end"},
        {Fate::Zeroed, "zeroed"},
    };
    const std::lock_guard lock(m_Mutex);
    std::vector<DiskState> states;
    const auto addStates = [&](const std::vector<NameChange>& done, const std::string& names) {
        for (const auto& [fate, bytes] : kFates) {
            DiskState state{{}, std::string("unsynced bytes ") + bytes + ", " + names};
            Collect(*m_Root, {}, done, fate, state);
            const auto isSame = [&](const DiskState& other) { return other.items == state.items; };
            if (std::none_of(states.begin(), states.end(), isSame)) states.push_back(std::move(state));
        }
    };

    const auto first = m_UnsyncedNames.begin();
    for (size_t count = 0; count <= m_UnsyncedNames.size(); ++count) {
        addStates({first, first + count}, std::to_string(count) + " unsynced changes of names done");
    }
    for (size_t lost = 0; lost + 1 < m_UnsyncedNames.size(); ++lost) {
        std::vector<NameChange> done = m_UnsyncedNames;
        done.erase(done.begin() + lost);
        addStates(done, "unsynced change of names " + std::to_string(lost + 1) + " lost");
    }
    return states;
}

FileVerdict PowerLossSimulator::Before(const FileCall& call) {
    const bool onlyReads = call.operation == FileOperation::Read ||
                           (call.operation == FileOperation::Open && (call.flags & (O_CREAT | O_TRUNC)) == 0);
    if (m_Inspector && !onlyReads && !Relative(call.path).empty()) {
        const std::lock_guard lock(m_Mutex);
        m_Inspector(call, States());
    }
    return m_Outer ? m_Outer->Before(call) : FileVerdict::Pass();
}

void PowerLossSimulator::After(const FileCall& call, int64_t result) {
    if (m_Outer) m_Outer->After(call, result);
    const std::lock_guard lock(m_Mutex);
    const fs::path path = Relative(call.path);
    const std::shared_ptr<Node> node = Find(path);
    const auto offset = static_cast<size_t>(call.offset);

    if (!node) {
        if (call.operation == FileOperation::Open && (call.flags & O_CREAT) != 0) {
            ChangeNames({}, path, std::make_shared<Node>(fs::file_type::regular));
        } else if (call.operation == FileOperation::CreateFolder) {
            ChangeNames({}, path, std::make_shared<Node>(fs::file_type::directory));
        } else if (call.operation == FileOperation::Rename) {
            ChangeNames({}, Relative(call.newPath), Node::Read(call.newPath));  // It comes from outside.
        }
        return;
    }
    switch (call.operation) {
        case FileOperation::Open:
            if ((call.flags & O_TRUNC) != 0) node->unsynced.push_back({0, std::nullopt});
            break;
        case FileOperation::Write:
            node->unsynced.push_back({offset, std::string(call.bytes.substr(0, result))});
            break;
        case FileOperation::Truncate:
            node->unsynced.push_back({offset, std::nullopt});
            break;
        case FileOperation::Sync:
            node->syncedBytes = node->Bytes(Fate::Kept);
            node->unsynced.clear();
            break;
        case FileOperation::Rename:
            ChangeNames(path, Relative(call.newPath), node);
            break;
        case FileOperation::Unlink:
        case FileOperation::RemoveFolder:
            ChangeNames(path, {}, nullptr);
            break;
        case FileOperation::SyncFolder:
            SyncNames(*node);
            break;
        default:
            break;
    }
}

// Empty for a path outside the folder, and "." for the folder itself.
fs::path PowerLossSimulator::Relative(const std::string& hostPath) const {
    fs::path path = fs::absolute(hostPath.empty() ? "/" : hostPath).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
    std::error_code ignored;
    path = (fs::weakly_canonical(path.parent_path(), ignored) / path.filename()).lexically_relative(m_Folder);
    return path.empty() || *path.begin() == ".." ? fs::path() : path;
}

std::shared_ptr<PowerLossSimulator::Node> PowerLossSimulator::Find(const fs::path& relative) const {
    if (relative.empty()) return nullptr;
    std::shared_ptr<Node> node = m_Root;
    for (const fs::path& name : relative) {
        if (name == "." || name.empty()) continue;
        const auto found = node->names.find(name);
        if (found == node->names.end()) return nullptr;
        node = found->second;
    }
    return node;
}

void PowerLossSimulator::ChangeNames(const fs::path& removed, const fs::path& added,
                                     const std::shared_ptr<Node>& node) {
    const auto folderOf = [&](const fs::path& path) { return path.empty() ? nullptr : Find("." / path.parent_path()); };
    const auto record = [&](const NameChange& change) {
        if (!change.folder) return;
        change.ApplyTo(change.folder->names);
        m_UnsyncedNames.push_back(change);
    };
    const std::shared_ptr<Node> from = folderOf(removed);
    const std::shared_ptr<Node> to = folderOf(added);
    if (from == to) return record({to, removed.filename(), added.filename(), node});
    record({to, "", added.filename(), node});
    record({from, removed.filename(), "", nullptr});
}

void PowerLossSimulator::SyncNames(Node& folder) {
    folder.syncedNames = folder.names;
    const auto isInFolder = [&](const NameChange& change) { return change.folder.get() == &folder; };
    m_UnsyncedNames.erase(std::remove_if(m_UnsyncedNames.begin(), m_UnsyncedNames.end(), isInFolder),
                          m_UnsyncedNames.end());
}

void PowerLossSimulator::Collect(const Node& folder, const fs::path& path, const std::vector<NameChange>& done,
                                 Fate fate, DiskState& state) const {
    Names names = folder.syncedNames;
    for (const NameChange& change : done) {
        if (change.folder.get() == &folder) change.ApplyTo(names);
    }
    for (const auto& [name, node] : names) {
        state.items[path / name] = {node->type, node->Bytes(fate)};
        Collect(*node, path / name, done, fate, state);
    }
}
