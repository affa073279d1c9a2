// A plain model of a database, and random work that is done on both.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Kit/KitTest.h"

struct ModelRecord {
    int32_t classID = 0;
    uint16_t status = 0;
    _GUID guid{};
    int32_t number = 0;
    std::u16string name;
    std::string data;

    bool operator==(const ModelRecord& other) const;
};

struct ModelState {
    uint32_t format = 0;
    std::map<int32_t, ModelRecord> records;

    // What an open database shows. This also checks that its finds agree with its iterator.
    static ModelState Of(const Database& database);

    // Without the records that are marked temporary.
    ModelState Reopened() const;

    bool operator==(const ModelState& other) const { return format == other.format && records == other.records; }
};

std::ostream& operator<<(std::ostream& out, const ModelState& state);

class Workload {
public:
    // The database is open and empty.
    Workload(Database database, uint32_t seed) : m_Database(std::move(database)), m_Random(seed) {}

    // Each does one thing to the database and to the model. A commit that throws leaves the model as it was.
    void Change();
    void Commit();
    void Revert();
    void Reopen();

    // Adds a record so large that the commit of its removal compacts the file.
    void AddBallast();
    void RemoveBallast();
    void ChangeFormat();

    // Any of them, with a large share of changes.
    void Step();

    const ModelState& Current() const { return m_Current; }
    const ModelState& Committed() const { return m_Committed; }

private:
    uint32_t Below(uint32_t limit) { return m_Random() % limit; }
    int32_t Add(const std::string& data);
    void Remove(int32_t id);
    void Modify(int32_t id);

    Database m_Database;
    std::mt19937 m_Random;
    ModelState m_Current;
    ModelState m_Committed;
    std::vector<Record> m_Held = std::vector<Record>(4);  // Some records stay held across whatever comes next.
    int32_t m_HighestID = 0;                              // None up to this one may be given out.
    int32_t m_HighestCommittedID = 0;
    int32_t m_BallastID = 0;
};
