#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Kernel/FileObserver.h"

// What a folder tree may hold when the power comes back.
struct DiskState {
    struct Item {
        std::filesystem::file_type type;
        std::string bytes;  // Of a link, its target.

        bool operator==(const Item& other) const { return type == other.type && bytes == other.bytes; }
    };

    static DiskState ReadFrom(const std::filesystem::path& folder);

    // Makes `folder` hold this tree and nothing else.
    void WriteTo(const std::filesystem::path& folder) const;

    std::map<std::filesystem::path, Item> items;  // By their relative paths.
    std::string description;
};

// Follows the file calls below a folder for as long as the object lives, and knows which bytes and which names have not
// been synced. What the folder holds at the start counts as synced. The real files are left alone.
class PowerLossSimulator : private FileObserver {
public:
    // Called before each call that changes or syncs something below the folder, on the task that makes it, with the
    // states that a loss of power at that moment may leave. File calls elsewhere are free for it to make.
    using Inspector = std::function<void(const FileCall& call, const std::vector<DiskState>& states)>;

    explicit PowerLossSimulator(const std::filesystem::path& folder, Inspector inspector = nullptr);
    ~PowerLossSimulator() override;
    PowerLossSimulator(const PowerLossSimulator&) = delete;
    PowerLossSimulator& operator=(const PowerLossSimulator&) = delete;

    // The different states that a loss of power now may leave: unsynced bytes kept, dropped, cut short or garbled, each
    // with the unsynced changes of names done up to any point, or all done but one.
    std::vector<DiskState> States() const;

private:
    struct Node;
    using Names = std::map<std::string, std::shared_ptr<Node>>;
    enum class Fate;

    // A step in one folder that reaches the disk whole or not at all.
    struct NameChange {
        void ApplyTo(Names& names) const;

        std::shared_ptr<Node> folder;
        std::string removed;
        std::string added;
        std::shared_ptr<Node> node;
    };

    FileVerdict Before(const FileCall& call) override;
    void After(const FileCall& call, int64_t result) override;

    std::filesystem::path Relative(const std::string& hostPath) const;
    std::shared_ptr<Node> Find(const std::filesystem::path& relative) const;
    void ChangeNames(const std::filesystem::path& removed, const std::filesystem::path& added,
                     const std::shared_ptr<Node>& node);
    void SyncNames(Node& folder);
    void Collect(const Node& folder, const std::filesystem::path& path, const std::vector<NameChange>& done, Fate fate,
                 DiskState& state) const;

    const std::filesystem::path m_Folder;
    const Inspector m_Inspector;
    mutable std::recursive_mutex m_Mutex;
    const std::shared_ptr<Node> m_Root;
    std::vector<NameChange> m_UnsyncedNames;
    FileObserver* const m_Outer;
};
