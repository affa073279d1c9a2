#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Kit/Encoding.h"
#include "Kit/Iterator.h"
#include "Kit/KitTest.h"
#include "Support/FileFaultInjector.h"
#include "Support/PowerLossSimulator.h"

namespace {

constexpr int32_t kLimit = 200;

bool HoldsIDs(uint32_t tag) {
    return tag == kData;
}

// A record as it reads without its id: references and the ids in its blob by the number of their target.
struct Seen {
    int32_t classID;
    int32_t number;
    std::string parent;
    std::vector<std::string> data;
    std::string rest;  // The bytes after the last whole id.

    bool operator==(const Seen& other) const {
        return std::tie(classID, number, parent, data, rest) ==
               std::tie(other.classID, other.number, other.parent, other.data, other.rest);
    }
};

void PrintTo(const Seen& seen, std::ostream* out) {
    *out << seen.classID << '/' << seen.number << " parent " << seen.parent << " data";
    for (const std::string& target : seen.data) *out << ' ' << target;
}

std::string TargetOf(const Database& database, int32_t id) {
    if (id == 0) return "none";
    const Record target = database->findByID(id);
    return target ? std::to_string(Number(target)) : "gone";
}

// The records in the iterator's order.
std::vector<Seen> Look(const Database& database) {
    std::vector<Seen> seen;
    const auto iterator = database->getIterator({kBase, NeoDepth::Deep});
    for (Record record = iterator->currentObject(); record; record = iterator->nextObject()) {
        Seen one{record->getClassID(), Number(record), "", {}, ""};
        if (record->getClassID() != kBase) {
            CNeoIDSwizzler parent;
            record->getValue(kParent, parent);
            one.parent = TargetOf(database, parent.getID());
            const std::string bytes = BytesIn(*Get<ENeoBlob*>(record, kData));
            size_t at = 0;
            for (; at + 4 <= bytes.size(); at += 4) {
                one.data.push_back(TargetOf(database, LoadUnaligned<int32_t>(bytes.data() + at)));
            }
            one.rest = bytes.substr(at);
        }
        seen.push_back(one);
    }
    return seen;
}

void SetIDs(const Record& record, const std::vector<int32_t>& ids, const std::string& rest = "") {
    std::string bytes(reinterpret_cast<const char*>(ids.data()), ids.size() * sizeof(int32_t));
    bytes += rest;
    record->setValue(kData, bytes.data(), bytes.size());
}

class Renumbering : public KitTest {
protected:
    Renumbering() { CNeoEnvironment::FEnvironment.idLimit = kLimit; }

    // Adds and removes records until a renumbering is due.
    void UseIDs() {
        for (int number = 1000; !m_Database->isRenumberingDue(); ++number) {
            Record record = Add(number, kBase);
            m_Database->commit();
            m_Database->removeObject(*record);
            m_Database->commit();
        }
    }

    // Some records with gaps between them, that refer to each other, to records that have gone and to none. One
    // record that has gone is still held.
    void SetUp() override {
        for (int number = 0; number < 10; ++number) Add(500 + number, kBase);
        m_Database->commit();
        for (int number = 0; number < 10; ++number) m_Database->removeObject(*Find(500 + number));
        m_Database->commit();

        first = Add(1);
        second = Add(2, kSensor);
        Add(3, kBase);
        gone = Add(4);
        Add(5, kBase);
        first->adopt(kParent, *second);
        second->adopt(kParent, *gone);
        m_Database->commit();
        SetIDs(first, {second->getID(), gone->getID(), 0, 12345}, "xy");
        SetIDs(second, {first->getID()});
        m_Database->removeObject(*gone);
        m_Database->commit();
    }

    Record first, second, gone;
};

TEST_F(Renumbering, KeepsWhatEveryRecordReadsAndItsOrder) {
    UseIDs();
    EXPECT_THAT(Look(m_Database)[2], (Seen{kDevice, 1, "2", {"2", "gone", "none", "gone"}, "xy"}));
    EXPECT_THAT(Look(m_Database)[3], (Seen{kSensor, 2, "gone", {"1"}, ""}));

    // One iterator stands at a record, two at one that has gone since, one at the end.
    const auto atSecond = m_Database->getIterator({kBase, NeoDepth::Deep});
    while (Number(atSecond->currentObject()) != 2) atSecond->nextObject();
    const auto atThird = m_Database->getIterator({kBase, NeoDepth::Shallow});
    while (Number(atThird->currentObject()) != 3) atThird->nextObject();
    const auto atThirdToo = atThird->copy();
    m_Database->removeObject(*Find(3));
    m_Database->commit();
    const auto atEnd = m_Database->getIterator({kBase, NeoDepth::Deep});
    while (atEnd->nextObject()) {
    }
    const std::vector<Seen> committed = Look(m_Database);

    const std::optional<CNeoRenumbering> renumbering = m_Database->renumber(&HoldsIDs);
    ASSERT_TRUE(renumbering);
    EXPECT_EQ(renumbering->count(), 3U);
    EXPECT_FALSE(m_Database->isRenumberingDue());
    EXPECT_EQ(Look(m_Database), committed);
    EXPECT_EQ(first->getID(), 1);
    EXPECT_EQ(second->getID(), 2);
    EXPECT_EQ(m_Database->findByID(2).get(), second.get());
    EXPECT_EQ(gone->getID(), kNeoNoRecordID);

    EXPECT_EQ(Number(atSecond->currentObject()), 2);
    EXPECT_EQ(Number(atSecond->previousObject()), 1);
    EXPECT_EQ(Number(atThird->nextObject()), 5);
    EXPECT_EQ(Number(atThirdToo->currentObject()), 5);
    EXPECT_FALSE(atEnd->nextObject());
    EXPECT_EQ(Number(atEnd->previousObject()), 2);

    // A commit that fails right after it leaves the new numbering, and goes back to it.
    first->adopt(kParent, *first);
    {
        const FileFaultInjector fault(2, FileFault::IoError);
        EXPECT_EQ(Thrown([&] { m_Database->commit(); }), kNeoErrorWrite);
    }
    m_Database->revert();
    EXPECT_EQ(Look(m_Database), committed);
    m_Database->commit();  // Writes the file again, as it may hold the failed commit.
    Reopen();
    EXPECT_EQ(Look(m_Database), committed);
    first = Find(1);

    // New ids go on from the new end, and the file has the new numbering.
    EXPECT_EQ(Add(6, kBase)->getID(), 4);
    m_Database->commit();
    const std::vector<Seen> after = Look(m_Database);
    Reopen();
    EXPECT_EQ(Look(m_Database), after);
    EXPECT_EQ(Find(6)->getID(), 4);
}

// Every state that a power loss during a renumbering may leave opens, with every commit and every reference.
TEST_F(Renumbering, APowerLossAtAnyCallLeavesEitherNumbering) {
    UseIDs();
    const std::vector<Seen> committed = Look(m_Database);
    TemporaryFolder afterBoot;
    int states = 0;
    const PowerLossSimulator power(m_Folder.Path(), [&](const FileCall&, const std::vector<DiskState>& disks) {
        for (const DiskState& disk : disks) {
            SCOPED_TRACE(disk.description);
            disk.WriteTo(afterBoot.Path());
            const Database database = OpenDatabase(afterBoot.Path() / "store.hws");
            ASSERT_TRUE(database->isOpen());
            EXPECT_EQ(Look(database), committed);
            ++states;
        }
    });
    ASSERT_TRUE(m_Database->renumber(&HoldsIDs));
    EXPECT_GT(states, 0);
    Reopen();
    EXPECT_EQ(Look(m_Database), committed);
}

// Each file call of a renumbering fails in turn. The ids and the file then stay as they were, or the file has the new
// numbering already; either reads the same, no later commit is lost, and the renumbering is tried again later.
TEST_F(Renumbering, AFailedOneChangesNothingThatCanBeSeen) {
    UseIDs();
    const std::vector<Seen> committed = Look(m_Database);
    const int32_t firstID = first->getID();
    for (int call = 1;; ++call) {
        SCOPED_TRACE(call);
        std::optional<CNeoRenumbering> renumbering;
        {
            const FileFaultInjector fault(call, FileFault::IoError);
            renumbering = m_Database->renumber(&HoldsIDs);
            if (!fault.HasStruck()) break;
        }
        EXPECT_FALSE(renumbering);
        EXPECT_EQ(first->getID(), firstID);
        EXPECT_FALSE(m_Database->isRenumberingDue());
        EXPECT_EQ(Look(m_Database), committed);

        Add(7, kBase);
        m_Database->commit();
        const std::vector<Seen> after = Look(m_Database);
        Reopen();
        EXPECT_EQ(Look(m_Database), after);
        m_Database->removeObject(*Find(7));
        m_Database->commit();
        first = Find(1);
        UseIDs();
        ASSERT_EQ(Look(m_Database), committed);
    }
}

}  // namespace
