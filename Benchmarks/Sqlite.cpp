#include "Sqlite.h"

#include <string>

#include "Measure.h"

namespace {

// The store has its file to itself, and so may SQLite: that spares it two system calls for every statement. It holds
// for a reader only if it is said before anything else.
const std::string kSetUp = R"(
    PRAGMA locking_mode = EXCLUSIVE;
    PRAGMA journal_mode = WAL;
    PRAGMA synchronous = FULL;
    CREATE TABLE IF NOT EXISTS points (
        id BLOB PRIMARY KEY, setting INTEGER, slot INTEGER, grp INTEGER, number INTEGER,
        gain REAL, offset REAL, name TEXT, unit TEXT
    ) WITHOUT ROWID;
    PRAGMA cache_size = -)" +
                           std::to_string(kCacheSize / 1024);

// The message is the connection's latest, so this must follow the call that failed before any
// other.
void Expect(sqlite3* database, int result, int expected = SQLITE_OK) {
    if (result != expected) throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(database));
}

void BindOne(sqlite3_stmt* statement, int place, int32_t value) {
    sqlite3_bind_int(statement, place, value);
}

void BindOne(sqlite3_stmt* statement, int place, double value) {
    sqlite3_bind_double(statement, place, value);
}

void BindOne(sqlite3_stmt* statement, int place, const std::string& value) {
    sqlite3_bind_text(statement, place, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
}

void BindOne(sqlite3_stmt* statement, int place, const _GUID& value) {
    sqlite3_bind_blob(statement, place, &value, sizeof value, SQLITE_STATIC);
}

// Nothing is copied, so the values must stay until the statement has run.
template <typename... Values>
sqlite3_stmt* Bind(sqlite3_stmt* statement, const Values&... values) {
    // SQLite counts places from 1, and the fold runs from left to right. The values must thus come
    // in the order of the question marks: WriteSetting passes the setting first, then the id.
    int place = 0;
    (BindOne(statement, ++place, values), ...);
    return statement;
}

}  // namespace

// The database must be initialized before the statements, as Prepare uses it and needs the table
// to exist.
PointTable::PointTable(const std::filesystem::path& path)
    : m_Database(Open(path)),
      m_Insert(Prepare("INSERT INTO points VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")),
      m_Read(Prepare("SELECT number FROM points WHERE id = ?")),
      m_Write(Prepare("UPDATE points SET setting = ? WHERE id = ?")),
      m_Scan(Prepare("SELECT id FROM points WHERE grp = ?")) {}

PointTable::Database PointTable::Open(const std::filesystem::path& path) {
    // Works only before SQLite is initialized. For a second table in the same process the call is
    // refused, and the first setting stays.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, false);  // Its statistics take a lock for every allocation.

    // Without the mutex, a connection must not be used by two threads at once.
    constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &opened, kFlags, nullptr);
    // Owned before the result is checked, because SQLite usually hands out a connection even when
    // opening fails. It holds the message and must still be closed.
    Database database(opened, sqlite3_close);
    Expect(opened, result);
    // The cache size comes out as -32768. SQLite reads a negative number as KiB, so that is 32
    // MiB.
    Expect(opened, sqlite3_exec(opened, kSetUp.c_str(), nullptr, nullptr, nullptr));
    return database;
}

PointTable::Statement PointTable::Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    Expect(m_Database.get(), sqlite3_prepare_v2(m_Database.get(), sql, -1, &statement, nullptr));
    return {statement, sqlite3_finalize};
}

void PointTable::Execute(const char* sql) {
    Expect(m_Database.get(), sqlite3_exec(m_Database.get(), sql, nullptr, nullptr, nullptr));
}

void PointTable::Change(sqlite3_stmt* statement) {
    // Outside a BEGIN, this step also commits the change, with the sync that synchronous = FULL
    // asks for.
    Expect(m_Database.get(), sqlite3_step(statement), SQLITE_DONE);
    sqlite3_reset(statement);
    // An UPDATE with an unknown id succeeds in SQLite but changes 0 rows, which is caught here.
    Require(sqlite3_changes(m_Database.get()) == 1, "SQLite changed no row");
}

void PointTable::Insert(const _GUID& id, const Point& point) {
    Change(Bind(m_Insert.get(), id, point.setting, point.slot, point.group, point.number, point.gain, point.offset,
                point.name, point.unit));
}

void PointTable::WriteSetting(const _GUID& id, int32_t setting) {
    Change(Bind(m_Write.get(), setting, id));
}

int32_t PointTable::ReadNumber(const _GUID& id) {
    sqlite3_stmt* read = Bind(m_Read.get(), id);
    // An unknown id gives SQLITE_DONE instead of a row, and so throws.
    Expect(m_Database.get(), sqlite3_step(read), SQLITE_ROW);
    // Must be read before the reset, which ends access to the row.
    const int32_t number = sqlite3_column_int(read, 0);
    sqlite3_reset(read);
    return number;
}

size_t PointTable::CountGroup(int32_t group) {
    sqlite3_stmt* scan = Bind(m_Scan.get(), group);
    size_t count = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) count += sqlite3_column_blob(scan, 0) != nullptr;
    // The loop stops at the end of the rows and on an error alike. The reset returns the error of
    // the last step, so this check tells them apart.
    Expect(m_Database.get(), sqlite3_reset(scan));
    return count;
}
