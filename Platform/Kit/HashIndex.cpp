/*
 * Stores each slot in the first free cell from its hash's home on; Reserve has to come before
 * Insert, since it keeps the empty cells at which every search stops.
 */
#include "Kit/HashIndex.h"

#include <utility>

void HashIndex::Reserve(size_t count) {
    if (2 * count <= m_Cells.size()) return;
    size_t size = 1;
    int shift = 32;
    // For 100 slots this ends at 256 cells and a shift of 24, so the upper 8 bits choose the home.
    for (; size < 2 * count; size *= 2) --shift;

    const std::vector<Cell> old = std::exchange(m_Cells, std::vector<Cell>(size));
    m_HomeShift = shift;
    for (const Cell& cell : old) {
        if (cell.slot != kNoSlot) Insert(cell.hash, cell.slot);
    }
}

void HashIndex::Insert(uint32_t hash, Slot slot) noexcept {
    size_t cell = Home(hash);
    while (m_Cells[cell].slot != kNoSlot) cell = Next(cell);
    m_Cells[cell] = {hash, slot};
}

void HashIndex::Erase(uint32_t hash, Slot slot) noexcept {
    size_t gap = Home(hash);
    while (m_Cells[gap].slot != slot) gap = Next(gap);

    // A search stops at an empty cell, so each later cell whose search passes the gap moves into it.
    const size_t mask = m_Cells.size() - 1;
    for (size_t cell = Next(gap); m_Cells[cell].slot != kNoSlot; cell = Next(cell)) {
        // Distances wrap round the end. With 8 cells, gap 6 and cell 1, an entry with home 7 stays
        // (2 < 3), while one with home 5 moves (4 >= 3).
        if (((cell - Home(m_Cells[cell].hash)) & mask) < ((cell - gap) & mask)) continue;
        m_Cells[gap] = m_Cells[cell];
        gap = cell;
    }
    m_Cells[gap] = {};
}
