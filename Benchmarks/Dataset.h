#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "hws/Guid.h"

inline constexpr size_t kCacheSize = 32 * 1024 * 1024;  // Of the store, in Modules/hws.hwr, and of SQLite.
inline constexpr int32_t kGroupCount = 100;

// The values of one object, or of one row of the table. Each side gets its texts in the encoding that it prefers.
struct Point {
    explicit Point(int32_t number);

    int32_t setting, slot, group, number;
    double gain, offset;
    std::string name, unit;
    std::u16string wideName, wideUnit;
};

// The points with the numbers from 0 up.
std::vector<Point> MakePoints(size_t count);

// A target whose store holds some points, and an SQLite database with the same points under the same ids.
// Workloads get copies of both, so none sees what another has changed.
class Dataset {
public:
    struct Key {
        _GUID id;
        int32_t number;
    };

    // Fills both in a worker, below the folder.
    Dataset(std::filesystem::path folder, size_t count);

    size_t Count() const { return m_Keys.size(); }

    // In a scattered order that is the same for all workloads.
    const std::vector<Key>& Keys() const { return m_Keys; }

    // The file that the copies are made from. It must not be opened.
    std::filesystem::path StoreFile() const;

    // Makes a copy of the target, synced, the one of this process. Answers the file of its store.
    std::filesystem::path EnterTarget() const;

    std::filesystem::path CopyTable() const;

    // A folder on the same disk that belongs to this process. The copies lie in it.
    std::filesystem::path ScratchFolder() const;

    // Removes those folders. No worker may be running.
    void Tidy() const;

private:
    void Fill(size_t count) const;

    std::filesystem::path m_Folder;
    std::vector<Key> m_Keys;
};
