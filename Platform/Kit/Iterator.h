#pragma once

#include <cstddef>
#include <cstdint>

#include "Kit/Persist.h"
#include "Kit/Recyclable.h"
#include "Kit/Renumbering.h"
#include "Kit/Select.h"
#include "hws/Export.h"

class CNeoDatabase;
class RecordIndex;

// Walks the records of a selection by class id, and within a class in the order of their addition:
//
//     for (auto record = iterator->currentObject(); record; record = iterator->nextObject()) ...
//
// It reads the database live and survives whatever happens to it: no record is met twice, none that stays is missed,
// and a closed database has no records. It has its own copy of the selection, and holds a reference on the database.
class HWS_VISIBLE CNeoIterator : public CNeoRecyclable {
public:
    // The record that it stands on: at first the first one, and the following one if that has gone. Null at the end.
    TNeoSwizzler<CNeoPersist> currentObject();

    // Steps on and answers the record there. Null at the end, where it then stays.
    TNeoSwizzler<CNeoPersist> nextObject();

    // Steps back, from the end to the last record. Null at the first record, where it then stays.
    TNeoSwizzler<CNeoPersist> previousObject();

    // Steps over `count` records. False when fewer were left; it is at the end then.
    bool skip(uint32_t count);

    void reset();

    // The number of records in the whole selection, wherever the iterator stands.
    uint32_t getCount() const;

    // An iterator that stands at the same place and moves on its own.
    TNeoSwizzler<CNeoIterator> copy() const;

    // Removes the current record, if any, from the database. Both currentObject and nextObject then answer the next.
    void removeCurrent();

private:
    friend class CNeoDatabase;

    // A place in the order of the walk. There need not be a record at it.
    struct Place {
        int32_t classID;
        int32_t id;
        size_t hint;         // Where the id was last seen in its class's list.
        bool isGap = false;  // It lies just before the id: a renumbering left no id between the neighbours.
    };
    enum class Seek { AtOrAfter, After, Before };

    CNeoIterator(CNeoDatabase& database, CNeoSelect select);
    ~CNeoIterator() override;

    Place start() const;
    Place end() const;
    bool seek(Place& place, Seek direction) const;
    bool seekInClass(Place& place, Seek direction) const;
    bool findClassRecord(int32_t classID, RecordView& found) const;
    TNeoSwizzler<CNeoPersist> moveTo(Place place, Seek direction);

    // Stands at the same place among the records with their new ids. `old` is the index before the renumbering.
    void followRenumbering(const RecordIndex& old, const CNeoRenumbering& renumbering) noexcept;

    const TNeoSwizzler<CNeoDatabase> m_Database;
    CNeoIterator* m_Older = nullptr;  // Among the iterators of the database.
    CNeoIterator* m_Newer = nullptr;
    const CNeoSelect m_Select;
    Place m_Place{};

    // Where the class record of a class was found last, for the terms of class-level members.
    mutable Place m_ClassRecord{kNeoNoClass, 0, 0};
};
