/*
 * Does random work on a database and repeats each step on a plain map, so that a test can compare
 * the two. ModelState::Of reads a database into the same form as the model that Workload keeps.
 * Workload holds two states, the current one and the last committed one: changes go to the current
 * one, Commit copies it over the committed one, and Revert and Reopen copy back. The random
 * choices come from one seeded generator, so the order of the draws is part of what a seed means.
 */
#include "Kit/Model.h"

#include <algorithm>
#include <iterator>
#include <tuple>

namespace {

constexpr size_t kBallastSize = 70'000;

// The values stand in the order of ModelRecord's fields, as the aggregate is filled by position.
ModelRecord Read(const Record& record) {
    return {record->getClassID(),
            record->getStatus(),
            Get<_GUID>(record, HwObjectIDTag),
            Number(record),
            Get<std::u16string>(record, kName),
            BytesIn(*Get<ENeoBlob*>(record, kData))};
}

}  // namespace

bool ModelRecord::operator==(const ModelRecord& other) const {
    return std::tie(classID, status, guid, number, name, data) ==
           std::tie(other.classID, other.status, other.guid, other.number, other.name, other.data);
}

ModelState ModelState::Of(const Database& database) {
    ModelState state{database->getUserFormat(), {}};
    const auto iterator = database->getIterator({kBase, NeoDepth::Deep});
    for (Record record = iterator->currentObject(); record; record = iterator->nextObject()) {
        // If the iterator delivers an id twice, emplace keeps the first record and the test fails
        // here.
        const auto [entry, isNew] = state.records.emplace(record->getID(), Read(record));
        EXPECT_TRUE(isNew);
        // Several records may have no GUID, so a find by GUID_NULL could not name one of them.
        if (entry->second.guid == GUID_NULL) continue;
        EXPECT_EQ(database->findByGUID(entry->second.guid, kBase, NeoDepth::Deep).get(), record.get());
    }
    return state;
}

ModelState ModelState::Reopened() const {
    ModelState state{format, {}};
    std::copy_if(records.begin(), records.end(), std::inserter(state.records, state.records.end()),
                 [](const auto& entry) { return (entry.second.status & kNeoStatusTemporary) == 0; });
    return state;
}

std::ostream& operator<<(std::ostream& out, const ModelState& state) {
    out << "format " << state.format;
    for (const auto& [id, record] : state.records) {
        out << "\n  " << id << ": class " << record.classID << ", status " << record.status << ", GUID "
            << record.guid.Data1 << ", number " << record.number << ", " << record.name.size() << " units, "
            << record.data.size() << " bytes";
    }
    return out;
}

void Workload::Change() {
    const uint32_t choice = Below(10);
    // With no records there is nothing to remove or modify, and Below(0) would divide by zero.
    // Otherwise 0 to 2 add, 3 and 4 remove, and 5 to 9 modify.
    if (choice < 3 || m_Current.records.empty()) {
        Add("");
        return;
    }
    const int32_t id = std::next(m_Current.records.begin(), Below(m_Current.records.size()))->first;
    if (choice < 5) return Remove(id);
    Modify(id);
}

void Workload::Commit() {
    m_Database->commit();
    m_Committed = m_Current;
    if (!m_Committed.records.empty()) {
        // The map is sorted by id, so its last entry has the highest. The maximum keeps the mark
        // when that record goes: after commits with ids up to 5 and then up to 4 it stays 5.
        m_HighestCommittedID = std::max(m_HighestCommittedID, m_Committed.records.rbegin()->first);
    }
}

void Workload::Revert() {
    m_Database->revert();
    // The format is left alone, as a revert does not take back ChangeFormat.
    m_Current.records = m_Committed.records;
}

void Workload::Reopen() {
    m_Database->close();
    ASSERT_EQ(m_Database->open(), 0);
    m_Committed = m_Committed.Reopened();
    m_Current.records = m_Committed.records;
    // Ids given out since the last commit may come again after reopening, so the mark that Add
    // checks falls back to the committed one.
    m_HighestID = m_HighestCommittedID;
}

void Workload::AddBallast() {
    RemoveBallast();
    m_BallastID = Add(std::string(kBallastSize, 'b'));
}

void Workload::RemoveBallast() {
    if (m_Current.records.count(m_BallastID) != 0) Remove(m_BallastID);
}

void Workload::ChangeFormat() {
    m_Database->setUserFormat(++m_Current.format);
}

// Of 100 draws about 20 commit, 5 revert, 3 reopen, 1 changes the format, 2 add ballast, 8 remove
// it and 69 change a record.
void Workload::Step() {
    const uint32_t choice = Below(100);
    if (choice < 20) return Commit();
    if (choice < 25) return Revert();
    if (choice < 28) return Reopen();
    if (choice < 29) return ChangeFormat();
    if (choice < 31) return AddBallast();
    if (choice < 39) return RemoveBallast();
    Change();
}

int32_t Workload::Add(const std::string& data) {
    const bool isSensor = Below(2) == 0;
    const Record record = CNeoPersist::GetByClassID(isSensor ? kSensor : kDevice);
    if (!data.empty()) record->setValue(kData, data.data(), data.size());
    m_Database->addObject(*record);
    EXPECT_GT(record->getID(), m_HighestID);
    m_HighestID = record->getID();
    // The model expects the defaults of a new record here, so these must agree with what the class
    // delivers for values that were not set.
    m_Current.records[m_HighestID] = {
        isSensor ? kSensor : kDevice, 0, GUID_NULL, isSensor ? kDefaultSensorNumber : kDefaultNumber, u"none", data};
    return m_HighestID;
}

void Workload::Remove(int32_t id) {
    m_Database->removeObject(*m_Database->findByID(id));
    m_Current.records.erase(id);
}

// The id must be in the model, since operator[] would otherwise add an empty record to it.
void Workload::Modify(int32_t id) {
    const Record record = m_Held[Below(m_Held.size())] = m_Database->findByID(id);
    ModelRecord& model = m_Current.records[id];
    switch (Below(6)) {
        case 0:
            record->setValue(HwObjectIDTag, model.guid = Guid(m_Random()));
            break;
        case 1:
            record->setValue(kNumber, model.number = static_cast<int32_t>(Below(4)));
            break;
        case 2:
            model.name.assign(Below(20), u'\u00E4');
            record->setValue(kName, model.name);
            break;
        case 3:
            model.data.assign(Below(60), 'd');
            Get<ENeoBlob*>(record, kData)->setBlob(model.data.data(), model.data.size());
            break;
        case 4:
            record->setStatus(model.status ^= kNeoStatusClassRecord);
            break;
        default:
            // The model flips its bit and the record negates its own flag, so a difference from an
            // earlier step stays visible.
            model.status ^= kNeoStatusTemporary;
            record->setTemporary(!record->isTemporary());
    }
}
