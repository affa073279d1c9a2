/*
 * Builds a target with a filled store and an SQLite table of the same points, and hands out copies
 * of both. The constructor has a worker run Fill, then reads the ids back from the keys file that
 * Fill wrote. EnterTarget and CopyTable copy into a scratch folder named after the process id.
 * HWS_ROOT is set to the target in use before a client or store is opened, so EnterTarget must
 * come first in a workload.
 */
#include "Dataset.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <utility>

#include "Server.h"
#include "Sqlite.h"
#include "Worker.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kSlotCount = 16;
constexpr const char* kSystemFolder = "c/zo-rt/system";
constexpr const char* kStore = "config3.hws";
constexpr const char* kTarget = "target";
constexpr const char* kTable = "points.sqlite";
constexpr const char* kKeys = "keys";
constexpr const char* kScratch = "scratch";

// The copy keeps its time, or a dictionary would count as changed. It is synced, or a workload would pay for that.
void CopyFile(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::last_write_time(to, fs::last_write_time(from));
    const int file = open(to.c_str(), O_RDONLY);
    Require(file >= 0 && fsync(file) == 0 && close(file) == 0, "a copy could not be synced");
}

void CopyFolder(const fs::path& from, const fs::path& to) {
    // Files keep their place below the folder: from/a/b goes to to/a/b. Folders without files are
    // not created.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
        if (entry.is_regular_file()) CopyFile(entry, to / entry.path().lexically_relative(from));
    }
}

void SetRoot(const fs::path& root) {
    setenv("HWS_ROOT", root.c_str(), true);
}

}  // namespace

// Number 117 gets slot 1 + 117 % 16 = 6, group 17 and gain 117.5. The wide texts are made by
// widening each char, which is right only while name and unit are plain ASCII.
Point::Point(int32_t number)
    : setting(1),
      slot(1 + number % kSlotCount),
      group(number % kGroupCount),
      number(number),
      gain(number + 0.5),
      offset(-0.25),
      name("point " + std::to_string(number)),
      unit("volts"),
      wideName(name.begin(), name.end()),
      wideUnit(unit.begin(), unit.end()) {}

std::vector<Point> MakePoints(size_t count) {
    std::vector<Point> points;
    points.reserve(count);
    while (points.size() < count) points.emplace_back(static_cast<int32_t>(points.size()));
    return points;
}

Dataset::Dataset(fs::path folder, size_t count) : m_Folder(std::move(folder)), m_Keys(count) {
    const Worker filler([&] {
        Fill(count);
        // There is nothing to measure here, so the worker gets an empty turn.
        return Turn();
    });

    std::ifstream keys(m_Folder / kKeys, std::ios::binary);
    Require(keys.read(reinterpret_cast<char*>(m_Keys.data()), count * sizeof(Key)).good(), "the keys are missing");
    // A default-built mt19937 has a fixed seed, so runs with the same count shuffle alike.
    std::shuffle(m_Keys.begin(), m_Keys.end(), std::mt19937());
}

void Dataset::Fill(size_t count) const {
    CopyFolder(HWS_SYSTEM_FOLDER, m_Folder / kTarget / kSystemFolder);
    // The overlay goes second, so that its files replace those of the same name.
    CopyFolder(HWS_OVERLAY_FOLDER, m_Folder / kTarget / kSystemFolder);
    SetRoot(m_Folder / kTarget);

    const Ref<IhwsConfiguration> client = NewClient();
    PointTable table(m_Folder / kTable);
    std::ofstream keys(m_Folder / kKeys, std::ios::binary);

    table.Execute("BEGIN");
    for (const Point& point : MakePoints(count)) {
        Key key{GUID_NULL, point.number};
        Check(AddPoint(client.get(), point)->GetID(&key.id));
        table.Insert(key.id, point);
        keys.write(reinterpret_cast<const char*>(&key), sizeof key);
    }
    Check(client->Commit(0, nullptr));
    // SQLite refuses VACUUM inside a transaction, hence the COMMIT before it.
    table.Execute("COMMIT; VACUUM");
}

fs::path Dataset::StoreFile() const {
    return m_Folder / kTarget / kSystemFolder / kStore;
}

fs::path Dataset::EnterTarget() const {
    const fs::path root = ScratchFolder();
    CopyFolder(m_Folder / kTarget, root);
    SetRoot(root);
    return root / kSystemFolder / kStore;
}

fs::path Dataset::CopyTable() const {
    fs::path copy = ScratchFolder() / kTable;
    CopyFile(m_Folder / kTable, copy);
    return copy;
}

fs::path Dataset::ScratchFolder() const {
    fs::path folder = m_Folder / kScratch / std::to_string(getpid());
    fs::create_directories(folder);
    return folder;
}

void Dataset::Tidy() const {
    fs::remove_all(m_Folder / kScratch);
}
