/*
 * Checks what a single record promises: its defaults, typed values, references, blobs, reverts,
 * and its life after the database has let go of it. The tests add records by number, and Find
 * looks a record up again by the GUID that belongs to that number. Many commit and reopen before
 * they check, so that the values come from the file and not from the object in memory. Others keep
 * the same object across a revert to see that it is restored in place.
 */
#include "Kit/KitTest.h"

namespace {

using Records = KitTest;

TEST_F(Records, DeliverDefaultsAndKeepEveryTypeOfValue) {
    Record record = CNeoPersist::GetByClassID(kSensor);
    EXPECT_EQ(Number(record), kDefaultSensorNumber);
    EXPECT_EQ(Get<_GUID>(record, HwObjectIDTag), GUID_NULL);
    EXPECT_EQ(Get<double>(record, kGain), 0.0);
    EXPECT_EQ(Get<std::u16string>(record, kName), u"none");
    EXPECT_EQ(Get<ENeoBlob*>(record, kData)->getBlob(), nullptr);

    const double samples[] = {0.5, -2};
    m_Database->addObject(*record);
    // The name is set twice. The empty text must replace the longer one and must not read as the
    // default "none" after reopening.
    EXPECT_TRUE(record->setValue(kName, u"a longer text"));
    EXPECT_TRUE(record->setValue(kData, samples, sizeof samples));
    // Find(1) below depends on this GUID, since the record was created without the help of Add.
    EXPECT_TRUE(record->setValue(HwObjectIDTag, Guid(1)));
    EXPECT_TRUE(record->setValue(kFlags, UINT32_MAX));
    EXPECT_TRUE(record->setValue(kGain, 1.25));
    EXPECT_TRUE(record->setValue(kName, u""));
    m_Database->commit();
    Reopen();

    record = Find(1);
    EXPECT_EQ(record->getClassName(), "Sensor");
    EXPECT_EQ(Get<int32_t>(record, HwNeoIDKeyTag), record->getID());
    EXPECT_EQ(Get<uint32_t>(record, kFlags), UINT32_MAX);
    EXPECT_EQ(Get<double>(record, kGain), 1.25);
    EXPECT_EQ(Get<std::u16string>(record, kName), u"");
    // The blob holds two doubles, so index 1 reads the second sample and shows that more than the
    // first bytes were kept.
    EXPECT_EQ(static_cast<const double*>(Get<ENeoBlob*>(record, kData)->getBlob())[1], -2);

    const Record another = record->getAnother();
    EXPECT_EQ(another->getClassID(), kSensor);
    EXPECT_TRUE(another->setValue(kData, *Get<ENeoBlob*>(record, kData)));
    EXPECT_EQ(BytesIn(*Get<ENeoBlob*>(another, kData)), Bytes(samples));
}

TEST_F(Records, RefuseUnknownTagsWrongTypesAndTheKitID) {
    const Record record = Add(1, kBase);
    // Committing first leaves the database without changes, so isDirty below tells whether a
    // refused call has marked it.
    m_Database->commit();

    uint32_t value = 7;
    EXPECT_FALSE(record->getValue(kFlags, value));
    // The tag exists but holds a signed integer, and a read into an unsigned one is refused
    // without touching the variable.
    EXPECT_FALSE(record->getValue(kNumber, value));
    EXPECT_EQ(value, 7U);
    EXPECT_FALSE(record->setValue(kFlags, value));
    EXPECT_FALSE(record->setValue(kNumber, value));
    EXPECT_FALSE(record->setValue(HwNeoIDKeyTag, 5));
    EXPECT_FALSE(record->orphan(kNumber));
    EXPECT_FALSE(m_Database->isDirty());
    EXPECT_EQ(record->getTagDataType(kNumber), kNeoLongType);
    EXPECT_EQ(record->getTagType(kFlags), 0);
}

TEST_F(Records, HaveClassLevelMembersOnlyAsClassRecords) {
    const Record record = Add(1);
    int32_t value = 0;
    EXPECT_FALSE(record->getValue(kSlotCount, value));
    EXPECT_FALSE(record->setValue(kSlotCount, 4));

    // The status decides whether the member exists: the same tag that was refused above now
    // delivers its default and takes a value.
    record->setStatus(kNeoStatusClassRecord);
    EXPECT_EQ(Get<int32_t>(record, kSlotCount), kDefaultSlotCount);
    EXPECT_TRUE(record->setValue(kSlotCount, 4));
    m_Database->commit();
    Reopen();
    EXPECT_EQ(Get<int32_t>(Find(1), kSlotCount), 4);
}

TEST_F(Records, ReferToOneAnotherByID) {
    Add(1)->adopt(kParent, *Add(2));
    // A record that belongs to no database cannot be a target, nor can one from another database,
    // whose id would mean a different record here.
    EXPECT_FALSE(Find(1)->adopt(kParent, *CNeoPersist::GetByClassID(kDevice)));
    const Database other = CreateDatabase(m_Path + ".other");
    const Record stranger = CNeoPersist::GetByClassID(kDevice);
    other->addObject(*stranger);
    EXPECT_FALSE(Find(1)->adopt(kParent, *stranger));
    m_Database->commit();
    Reopen();

    auto parent = Get<CNeoIDSwizzler>(Find(1), kParent);
    // After reopening the target is not yet loaded, so get delivers null. getIDSwizzlerObject
    // loads it, and a reference read anew then has it at once.
    EXPECT_EQ(parent.get(), nullptr);
    EXPECT_EQ(Number(Record(parent.getIDSwizzlerObject())), 2);
    EXPECT_EQ(Get<CNeoIDSwizzler>(Find(1), kParent).get(), parent.get());

    // Removing the target leaves the reference's id in place, so resolving it throws. Orphaning
    // sets the id to 0, and then null is delivered without an error.
    m_Database->removeObject(*parent.get());
    parent = Get<CNeoIDSwizzler>(Find(1), kParent);
    EXPECT_EQ(Thrown([&] { parent.getIDSwizzlerObject(); }), kNeoErrorNotFound);

    EXPECT_TRUE(Find(1)->orphan(kParent));
    parent = Get<CNeoIDSwizzler>(Find(1), kParent);
    EXPECT_EQ(parent.getID(), 0);
    EXPECT_EQ(parent.getIDSwizzlerObject(), nullptr);
}

TEST_F(Records, AreRestoredInPlaceWithTheirBlobs) {
    const Record record = Add(1);
    ENeoBlob* blob = Get<ENeoBlob*>(record, kData);
    blob->setBlob("old", 3);
    Compact();

    // The blob, the GUID and the record's presence all change after the Compact, so the revert has
    // three things to undo.
    blob->setBlob("new", 3);
    EXPECT_EQ(BytesIn(*blob), "new");
    record->setValue(HwObjectIDTag, Guid(2));
    m_Database->removeObject(*record);
    m_Database->revert();

    EXPECT_EQ(Find(1).get(), record.get());
    // The GUID was changed to that of number 2, so a find by it must fail again once the old one
    // is back.
    EXPECT_FALSE(Find(2));
    EXPECT_FALSE(record->isTemporary());
    EXPECT_EQ(Get<ENeoBlob*>(record, kData), blob);
    EXPECT_EQ(BytesIn(*blob), "old");

    // The blob is freed directly and not through the record. The length of 0 after reopening shows
    // that the commit noticed it.
    blob->freeBlob();
    m_Database->commit();
    Reopen();
    EXPECT_EQ(Get<ENeoBlob*>(Find(1), kData)->getLength(), 0U);
}

TEST_F(Records, RevertTheirOwnValuesAlone) {
    const Record record = Add(1);
    // Nothing of this record has been committed yet, so there are no values to go back to.
    EXPECT_FALSE(record->revert());
    m_Database->commit();

    record->setValue(HwObjectIDTag, Guid(2));
    record->setTemporary(true);
    // This record is not committed either. It must survive, as the revert below concerns one
    // record and not the database.
    Add(3);
    EXPECT_TRUE(record->revert());
    Compact();
    EXPECT_EQ(Find(1).get(), record.get());
    EXPECT_TRUE(record->isTemporary());
    EXPECT_TRUE(Find(3));
}

// A record that takes another's values keeps its kit id, its GUID and its status; its blob shows the new bytes, and a
// revert gives back its own.
TEST_F(Records, TakeTheValuesOfAnotherOfTheirClassButKeepTheirIdentity) {
    const Record record = Add(1);
    ENeoBlob* blob = Get<ENeoBlob*>(record, kData);
    blob->setBlob("old", 3);
    record->setStatus(kNeoStatusClassPart);
    m_Database->commit();

    const Record other = Add(2);
    other->setValue(kNumber, int32_t{7});
    other->setValue(kName, std::u16string_view(u"other"));
    other->setValue(kData, "new", 3);
    // The reference points at the record that will take the values, so afterwards that record
    // refers to itself by its own id.
    other->adopt(kParent, *record);
    EXPECT_FALSE(record->takeValuesOf(*Add(3, kSensor)));
    EXPECT_FALSE(record->takeValuesOf(*record));
    ASSERT_TRUE(record->takeValuesOf(*other));
    // The source is removed before the checks, so the values must read correctly without it.
    m_Database->removeObject(*other);

    EXPECT_EQ(Find(1).get(), record.get());
    EXPECT_EQ(Get<_GUID>(record, HwObjectIDTag), Guid(1));
    EXPECT_EQ(record->getStatus(), kNeoStatusClassPart);
    EXPECT_EQ(Number(record), 7);
    EXPECT_EQ(Get<std::u16string>(record, kName), u"other");
    EXPECT_EQ(BytesIn(*blob), "new");
    CNeoIDSwizzler parent;
    EXPECT_TRUE(record->getValue(kParent, parent));
    EXPECT_EQ(parent.getID(), record->getID());

    m_Database->revert();
    EXPECT_EQ(BytesIn(*blob), "old");
    // Record 4 has no bytes in its blob. Taking its values must therefore empty the blob that
    // holds "old", and not leave it as it was.
    ASSERT_TRUE(record->takeValuesOf(*Add(4)));
    m_Database->commit();
    Reopen();
    EXPECT_EQ(Number(Find(1)), 4);
    EXPECT_EQ(BytesIn(*Get<ENeoBlob*>(Find(1), kData)), "");
}

TEST_F(Records, StayReadableAfterTheyHaveLeftTheDatabase) {
    const Record removed = Add(1);
    const Record closed = Add(2);
    closed->adopt(kParent, *Add(4));
    m_Database->commit();
    m_Database->removeObject(*removed);
    Compact();
    const Record reverted = Add(3);
    m_Database->revert();
    // This change is not committed, so the closed record is expected to read 2 again and not 9.
    closed->setValue(kNumber, 9);
    m_Database.reset();

    int32_t number = 0;
    // The order matters, as the records have the numbers 1, 2 and 3 and the counter follows them.
    // They left by a removal, by the closing and by a revert of their addition; the closed one
    // alone is not temporary.
    for (const Record& record : {removed, closed, reverted}) {
        EXPECT_EQ(Number(record), ++number);
        EXPECT_EQ(record->getDatabase(), nullptr);
        EXPECT_EQ(record->isTemporary(), record.get() != closed.get());
        EXPECT_FALSE(record->revert());
        EXPECT_TRUE(record->setValue(HwObjectIDTag, Guid(7)));
    }
    EXPECT_EQ(Thrown([&] { Get<CNeoIDSwizzler>(closed, kParent).getIDSwizzlerObject(); }), kNeoErrorNotFound);
}

}  // namespace
