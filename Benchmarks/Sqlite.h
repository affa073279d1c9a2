#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "Dataset.h"

// The points in SQLite, set up as someone who knows it well would for this job. Every call throws when it fails.
class PointTable {
public:
    // Creates the database and its table if they are missing.
    explicit PointTable(const std::filesystem::path& path);

    void Execute(const char* sql);

    void Insert(const _GUID& id, const Point& point);
    int32_t ReadNumber(const _GUID& id);
    void WriteSetting(const _GUID& id, int32_t setting);

    // Fetches the id of each match.
    size_t CountGroup(int32_t group);

private:
    using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;
    using Database = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

    static Database Open(const std::filesystem::path& path);
    Statement Prepare(const char* sql);
    void Change(sqlite3_stmt* statement);

    Database m_Database;
    Statement m_Insert, m_Read, m_Write, m_Scan;
};
