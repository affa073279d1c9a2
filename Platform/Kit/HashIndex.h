#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The number of a record's entry.
using Slot = uint32_t;
inline constexpr Slot kNoSlot = UINT32_MAX;

// A flat table from 32-bit hashes to slots, with linear probing. Several slots may have the same hash. Only Reserve
// allocates, so a change that has reserved its room cannot fail half-way.
class HashIndex {
public:
    // A hash for whole numbers such as ids and tags. The factor is odd, so no two numbers have the same hash, and it
    // spreads consecutive ones evenly over the upper bits, which the table goes by.
    static uint32_t HashOfNumber(uint32_t number) { return number * 0x9E3779B9; }

    // Makes room for this many slots in all.
    void Reserve(size_t count);

    void Insert(uint32_t hash, Slot slot) noexcept;

    // The pair must be in the table.
    void Erase(uint32_t hash, Slot slot) noexcept;

    // Asks for the cell where a search for the hash begins, so that a search or insertion soon after need not wait for
    // memory. Building a large table is mostly such waits otherwise.
    void Prefetch(uint32_t hash) const {
        if (!m_Cells.empty()) __builtin_prefetch(&m_Cells[Home(hash)]);
    }

    // Calls `visit(slot)` for each slot with the hash. It must not change the table.
    template <typename Visit>
    void ForEach(uint32_t hash, Visit visit) const {
        if (m_Cells.empty()) return;
        for (size_t cell = Home(hash); m_Cells[cell].slot != kNoSlot; cell = Next(cell)) {
            if (m_Cells[cell].hash == hash) visit(m_Cells[cell].slot);
        }
    }

private:
    struct Cell {
        uint32_t hash = 0;
        Slot slot = kNoSlot;
    };

    // The upper bits of a hash are its best.
    size_t Home(uint32_t hash) const { return static_cast<size_t>(uint64_t{hash} >> m_HomeShift); }
    size_t Next(size_t cell) const { return (cell + 1) & (m_Cells.size() - 1); }

    std::vector<Cell> m_Cells;  // A power of two of them, at most half in use.
    // 32 less the bits of a cell's number. Kept, not worked out from the size: GCC 12 at -O2 drops a prefetch whose
    // address it derives from a vector's size.
    int m_HomeShift = 32;
};
