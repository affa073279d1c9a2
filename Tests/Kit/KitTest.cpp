/*
 * Builds the world that the store tests share: four registered classes, an empty store in a
 * temporary folder, and helpers that add, find, count and reread records. A mismatch in these
 * helpers marks the test as failed but does not stop it, so they still return what they have.
 * Setting up and taking down also reset the cache size, the environment and the classes, which are
 * global and would carry over to the next test.
 */
#include "Kit/KitTest.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Subclasses come before their superclasses, so Register meets a superclass that is not there yet.
constexpr int32_t kClasses[] = {kSensor, kDevice, kBase, kNote};
constexpr size_t kLargeCache = 1024 * 1024;

}  // namespace

NeoClassDefinition DefinitionOf(int32_t classID) {
    const auto number = [](int32_t value) {
        return NeoMemberDefinition{kNumber, "Number", kNeoPerObject, false, 0, Bytes(value)};
    };
    if (classID == kSensor) return {kSensor, kDevice, "Sensor", {number(kDefaultSensorNumber)}};
    if (classID != kDevice) {
        return {classID, kNeoNoClass, "Root", {{HwObjectIDTag, "Identifier"}, number(kDefaultNumber)}};
    }
    // Bytes(u"none") takes the whole array with its terminator: five units of two bytes, so 10
    // bytes.
    return {kDevice,
            kBase,
            "Device",
            {{kFlags, "Flags"},
             {kGain, "Gain"},
             {kName, "Name", kNeoPerObject, false, 0, Bytes(u"none")},
             {kParent, "Parent"},
             {kData, "Data"},
             {kSlotCount, "SlotCount", kNeoPerClass, false, 0, Bytes(kDefaultSlotCount)}}};
}

std::string BytesIn(const ENeoBlob& blob) {
    return blob.getLength() == 0 ? "" : std::string(static_cast<const char*>(blob.getBlob()), blob.getLength());
}

std::vector<int32_t> Numbers(const Database& database, const CNeoSelect& select) {
    std::vector<int32_t> numbers;
    const auto iterator = database->getIterator(select);
    for (Record record = iterator->currentObject(); record; record = iterator->nextObject()) {
        numbers.push_back(Number(record));
    }
    return numbers;
}

Database OpenDatabase(const std::string& path, int32_t expectedError) {
    Database database = CNeoDatabase::New();
    database->setFileSpec(path);
    EXPECT_EQ(database->open(), expectedError);
    return database;
}

Database CreateDatabase(const std::string& path) {
    Database database = CNeoDatabase::New();
    database->setFileSpec(path);
    EXPECT_EQ(database->create(), 0);
    return database;
}

std::string ReadFile(const std::string& path) {
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Removing first gives the path a new file; a store that has the old one open keeps that.
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary) << bytes;
}

KitTest::KitTest() {
    CNeoRecyclable::SetCacheSize(kLargeCache, kLargeCache / 2);
    for (const int32_t classID : kClasses) CNeoMetaClass::Register(DefinitionOf(classID));
    m_Database = CreateDatabase(m_Path);
}

KitTest::~KitTest() {
    // Goes before the classes, since a handler set by a derived fixture uses members that are
    // already destroyed here.
    CNeoEnvironment::FEnvironment = {};
    for (const int32_t classID : kClasses) CNeoMetaClass::Unregister(classID);
}

Record KitTest::Add(int32_t number, int32_t classID) {
    Record record = CNeoPersist::GetByClassID(classID);
    m_Database->addObject(*record);
    // The GUID comes from the first number, so Find(2) still finds the record after its kNumber
    // has become 3.
    record->setValue(HwObjectIDTag, Guid(number));
    record->setValue(kNumber, number);
    return record;
}

void KitTest::Reopen() {
    m_Database->close();
    m_Database = OpenDatabase(m_Path);
}

void KitTest::Compact() {
    const std::string ballast(100'000, 'x');
    const Record record = CNeoPersist::GetByClassID(kDevice);
    record->setValue(kData, ballast.data(), ballast.size());
    m_Database->addObject(*record);
    // Without this commit the record would come and go unwritten and leave no dead bytes. The size
    // check below needs the live records to take less than 100,000 bytes.
    m_Database->commit();
    m_Database->removeObject(*record);
    m_Database->commit();
    EXPECT_LT(std::filesystem::file_size(m_Path), ballast.size());
}

std::vector<std::string> KitTest::FileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_Folder.Path())) {
        names.push_back(entry.path().filename());
    }
    return names;
}
