// Each of these runs in a worker: it prepares, untimed, and answers the turn that is measured.
// Docs/Performance.md says what each one times.
#pragma once

#include <cstddef>

#include "Dataset.h"
#include "Measure.h"

// The server, reading.
Turn ReadHeldObjects(const Dataset& data);
Turn LookUpOnStore(const Dataset& data);
Turn LookUpThroughClient(const Dataset& data);
Turn QueryOneTerm(const Dataset& data);
Turn OpenAndReadOne(const Dataset& data);  // One turn only.
Turn PeakMemory(const Dataset& data);      // One turn only, in bytes.

// The server, writing.
Turn CommitOneAttribute(const Dataset& data);
Turn CommitAndObserve(const Dataset& data);
Turn CommitUntilRewritten(const Dataset& data);
Turn LoadStore(const Dataset& data);                          // One turn only.
Turn CascadeSensors(const Dataset& data, size_t count);       // One turn only.
Turn ReaderWait(const Dataset& data, bool duringCompaction);  // One turn only.

// The yardsticks.
Turn SqliteReadByKey(const Dataset& data);
Turn SqliteScan(const Dataset& data);
Turn SqliteCommit(const Dataset& data);
Turn SqliteLoad(const Dataset& data);  // One turn only.
Turn BareAppend(const Dataset& data);
Turn MemoryAllowance(const Dataset& data);  // In bytes.

// The turns that the server and SQLite share.

// Asks `read(id)` for the number of every point, in scattered order. The figure is for one.
template <typename ReadNumber>
Turn ReadEach(const Dataset& data, ReadNumber read) {
    return [&data, read] {
        const double seconds = Time([&] {
            for (const Dataset::Key& key : data.Keys()) Require(read(key.id) == key.number, "a read was wrong");
        });
        return Sample{seconds / data.Count()};
    };
}

// Asks `count(group)` for the size of one group, another in each turn. The figure is for each point passed over.
template <typename CountGroup>
Turn ScanForGroup(const Dataset& data, CountGroup count) {
    return [&data, count, group = 0]() mutable {
        group = (group + 1) % kGroupCount;
        const double seconds = Time([&] { Require(count(group) == data.Count() / kGroupCount, "a scan was wrong"); });
        return Sample{seconds / data.Count()};
    };
}

// Hands out the points in scattered order, round and round, each with a setting that it has not had.
class Edits {
public:
    struct Edit {
        _GUID id;
        int32_t setting;
    };

    explicit Edits(const Dataset& data) : m_Data(data) {}

    Edit Next() {
        ++m_Count;
        return {m_Data.Keys()[m_Count % m_Data.Count()].id, -m_Count};
    }

private:
    const Dataset& m_Data;
    int32_t m_Count = 0;
};
