#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Sqlite.h"
#include "Workloads.h"

namespace {

std::shared_ptr<PointTable> OpenTable(const Dataset& data) {
    return std::make_shared<PointTable>(data.CopyTable());
}

}  // namespace

Turn SqliteReadByKey(const Dataset& data) {
    return ReadEach(data, [table = OpenTable(data)](const _GUID& id) { return table->ReadNumber(id); });
}

Turn SqliteScan(const Dataset& data) {
    return ScanForGroup(data, [table = OpenTable(data)](int32_t group) { return table->CountGroup(group); });
}

Turn SqliteCommit(const Dataset& data) {
    return ShortBurstOf([table = OpenTable(data), edits = Edits(data)]() mutable {
        const Edits::Edit edit = edits.Next();
        return Sample{Time([&] { table->WriteSetting(edit.id, edit.setting); })};
    });
}

// The rows are durable once they are in the log, so SQLite is not charged for moving them from there.
Turn SqliteLoad(const Dataset& data) {
    const auto table = std::make_shared<PointTable>(data.ScratchFolder() / "loaded.sqlite");
    table->Execute("PRAGMA wal_autocheckpoint = 0");
    return [&data, table, points = MakePoints(data.Count())] {
        return Sample{Time([&] {
            table->Execute("BEGIN");
            for (size_t i = 0; i < points.size(); ++i) table->Insert(data.Keys()[i].id, points[i]);
            table->Execute("COMMIT");
        })};
    };
}

// Appends as many bytes as the store's file takes for a point. The worker's end closes the file.
Turn BareAppend(const Dataset& data) {
    const std::string bytes(file_size(data.StoreFile()) / data.Count(), 'x');
    const int file = open((data.ScratchFolder() / "log").c_str(), O_WRONLY | O_CREAT | O_APPEND, S_IRUSR | S_IWUSR);
    return ShortBurstOf([file, bytes] {
        return Sample{Time([&] {
            Require(write(file, bytes.data(), bytes.size()) > 0 && fdatasync(file) == 0, "a bare append failed");
        })};
    });
}

Turn MemoryAllowance(const Dataset& data) {
    return [bytes = 2 * file_size(data.StoreFile()) + kCacheSize] { return Sample{static_cast<double>(bytes)}; };
}
