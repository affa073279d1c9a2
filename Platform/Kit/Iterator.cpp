/*
 * Walks the records that a select picks, class by class and by id within each class. The position
 * is a Place made of ids and a hint, not a pointer into the table, so it can be looked up afresh
 * after the database has changed. The methods that deliver an object go through moveTo, which has
 * seek cross from class to class and seekInClass search a single one. Each iterator is linked into
 * its database's list for as long as it lives.
 */
#include "Kit/Iterator.h"

#include <optional>
#include <utility>

#include "Kit/Database.h"
#include "Kit/RecordIndex.h"
#include "Kit/RecordTable.h"

namespace {

// No record has either id.
constexpr int32_t kBeforeAllIDs = 0;
constexpr int32_t kAfterAllIDs = INT32_MAX;

}  // namespace

CNeoIterator::CNeoIterator(CNeoDatabase& database, CNeoSelect select)
    : m_Database(&database), m_Select(std::move(select)), m_Place(start()) {
    m_Older = database.m_Iterators;
    if (m_Older) m_Older->m_Newer = this;
    database.m_Iterators = this;
}

// The newest iterator has no newer neighbour, so for it the head of the database's list is changed
// instead.
CNeoIterator::~CNeoIterator() {
    (m_Newer ? m_Newer->m_Older : m_Database->m_Iterators) = m_Older;
    if (m_Older) m_Older->m_Newer = m_Newer;
}

// A place at a record that has gone moves to just before the next record of the class.
void CNeoIterator::followRenumbering(const RecordIndex& old, const CNeoRenumbering& renumbering) noexcept {
    // The remembered class record is known by its old id, which means nothing after the
    // renumbering.
    m_ClassRecord = {kNeoNoClass, 0, 0};
    Place& place = m_Place;
    if (place.id == kBeforeAllIDs || place.id == kAfterAllIDs) return;
    place.hint = 0;
    const int32_t id = renumbering.newID(place.id);
    if (id != kNeoNoRecordID) {
        place.id = id;
        return;
    }
    const RecordIndex::ClassList* list = old.FindClass(place.classID);
    size_t position = list ? list->LowerBound(place.id) : 0;
    while (list && position < list->items.size() && list->items[position].slot == kNoSlot) ++position;
    if (!list || position == list->items.size()) {
        place = {place.classID, kAfterAllIDs, 0};
        return;
    }
    // The gap mark says that the iterator stands before this record and not on it. Without it, a
    // step forward would pass over the record.
    place = {place.classID, renumbering.newID(list->items[position].id), 0, true};
}

// If the record at the place has gone, this moves on to the next one. From the start it delivers
// the first.
TNeoSwizzler<CNeoPersist> CNeoIterator::currentObject() {
    return moveTo(m_Place, Seek::AtOrAfter);
}

TNeoSwizzler<CNeoPersist> CNeoIterator::nextObject() {
    Place place = m_Place;
    // At the start the first record counts as the current one, so the first call of nextObject
    // delivers the second.
    if (place.id == kBeforeAllIDs) seek(place, Seek::AtOrAfter);
    return moveTo(place, Seek::After);
}

TNeoSwizzler<CNeoPersist> CNeoIterator::previousObject() {
    return moveTo(m_Place, Seek::Before);
}

bool CNeoIterator::skip(uint32_t count) {
    Place place = m_Place;
    // The first search settles on the current record and is not counted. With three records and
    // the place at the first, skip(3) ends behind the last one and answers true, while skip(4)
    // answers false.
    for (bool found = seek(place, Seek::AtOrAfter); found && count > 0; --count) found = seek(place, Seek::After);
    m_Place = place;
    return count == 0;
}

void CNeoIterator::reset() {
    m_Place = start();
}

// Walks through the whole selection with a place of its own, so the cost grows with the records,
// and the iterator stays where it is.
uint32_t CNeoIterator::getCount() const {
    uint32_t count = 0;
    for (Place place = start(); seek(place, Seek::After);) ++count;
    return count;
}

TNeoSwizzler<CNeoIterator> CNeoIterator::copy() const {
    TNeoSwizzler<CNeoIterator> copy = m_Database->getIterator(m_Select);
    copy->m_Place = m_Place;
    return copy;
}

// The place keeps the id of the removed record, so later searches go on from there.
void CNeoIterator::removeCurrent() {
    if (const TNeoSwizzler<CNeoPersist> record = currentObject()) m_Database->removeObject(*record);
}

CNeoIterator::Place CNeoIterator::start() const {
    // A deep walk starts at kNeoNoClass, from where seek goes on to the first class that has
    // records to offer. Otherwise it begins in the selected class itself.
    return {m_Select.getDepth() == NeoDepth::Deep ? kNeoNoClass : m_Select.getClassID(), kBeforeAllIDs, 0};
}

CNeoIterator::Place CNeoIterator::end() const {
    return {m_Select.getDepth() == NeoDepth::Deep ? INT32_MAX : m_Select.getClassID(), kAfterAllIDs, 0};
}

// Moves the place to the nearest selected record in that direction or, failing that, to the start or the end.
bool CNeoIterator::seek(Place& place, Seek direction) const {
    const bool isBackward = direction == Seek::Before;
    while (!seekInClass(place, direction)) {
        // Fetched anew on each turn, because seekInClass may have run a handler that changed the
        // database.
        const RecordIndex& index = m_Database->m_Table->Index();
        const std::optional<int32_t> next =
            isBackward ? index.ClassBefore(place.classID) : index.ClassAfter(place.classID);
        if (!next || m_Select.getDepth() == NeoDepth::Shallow) {
            place = isBackward ? start() : end();
            return false;
        }
        // Going backward, a class is entered behind its last record, and going forward, before its
        // first, so that the same search works in both directions.
        place = {*next, isBackward ? kAfterAllIDs : kBeforeAllIDs, 0};
    }
    return true;
}

bool CNeoIterator::seekInClass(Place& place, Seek direction) const {
    // A class without a list is passed over here, before selectedClass might have it loaded for
    // nothing.
    if (!m_Database->m_Table->Index().FindClass(place.classID)) return false;
    const CNeoMetaClass* metaClass =
        m_Database->selectedClass(place.classID, m_Select.getClassID(), m_Select.getDepth());

    // The handler that loaded the class may have changed the database.
    const RecordTable& table = *m_Database->m_Table;
    // Looked up again, as the list found before the call may no longer be there.
    const RecordIndex::ClassList* list = table.Index().FindClass(place.classID);
    if (!metaClass || !list) return false;

    const auto& items = list->items;
    RecordView classRecord;
    const bool hasClassRecord = m_Select.readsClassRecord(*metaClass) && findClassRecord(place.classID, classRecord);
    const auto isAtPlace = [&](size_t position) {
        return !place.isGap && position < items.size() && items[position].id == place.id;
    };
    // The hint saves the search by id, but it counts only while the item at that position still
    // has the id of the place.
    size_t position = isAtPlace(place.hint) ? place.hint : list->LowerBound(place.id);

    // A step back from the first item wraps round, and so ends the loop as a step past the last one does.
    const size_t step = direction == Seek::Before ? SIZE_MAX : 1;
    // With ids 3, 5 and 9, a place at 5 has position 1, and the steps lead to 3 or 9. A place at
    // 6, where no item is, has position 2: that is already the next one, so only a step back has
    // to move.
    if (direction == Seek::Before || (direction == Seek::After && isAtPlace(position))) position += step;
    for (; position < items.size(); position += step) {
        const std::optional<RecordView> record = table.Current(items[position].slot);
        if (!record || !m_Select.matches(*metaClass, *record, hasClassRecord ? &classRecord : nullptr)) continue;
        // The place changes only on success. After a failure seek still needs the old class id to
        // find the neighbouring class.
        place = {place.classID, record->id, position};
        return true;
    }
    return false;
}

// The record of the class that holds its class-level members, and is no removed one. It is looked for again only when
// it is no longer where it was found, which it may be after the class has been renewed.
bool CNeoIterator::findClassRecord(int32_t classID, RecordView& found) const {
    const RecordTable& table = *m_Database->m_Table;
    const RecordIndex::ClassList* list = table.Index().FindClass(classID);
    if (!list) return false;

    const auto isClassRecordAt = [&](size_t position) {
        const std::optional<RecordView> record = table.Current(list->items[position].slot);
        if (!record || (record->status & kNeoStatusClassRecord) == 0 || (record->status & kNeoStatusTemporary) != 0) {
            return false;
        }
        found = *record;
        return true;
    };
    const size_t last = m_ClassRecord.hint;
    const bool isWhereItWas =
        m_ClassRecord.classID == classID && last < list->items.size() && list->items[last].id == m_ClassRecord.id;
    // Being in the same position is not enough: the record's status is read again, and `found`
    // gets its present contents.
    if (isWhereItWas && isClassRecordAt(last)) return true;
    // Goes through the class from its beginning, which may be long. Remembering the result spares
    // later searches this walk.
    for (size_t position = 0; position < list->items.size(); ++position) {
        if (!isClassRecordAt(position)) continue;
        m_ClassRecord = {classID, found.id, position};
        return true;
    }
    return false;
}

TNeoSwizzler<CNeoPersist> CNeoIterator::moveTo(Place place, Seek direction) {
    TNeoSwizzler<CNeoPersist> record = seek(place, direction) ? m_Database->findByID(place.id) : nullptr;
    // Stored even when nothing was found, so a failed step leaves the iterator at the start or the
    // end. From there a step the other way finds records again.
    m_Place = place;
    return record;
}
