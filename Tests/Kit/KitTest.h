#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Kit/Database.h"
#include "Kit/Environment.h"
#include "Support/CapturedLog.h"
#include "Support/TemporaryFolder.h"
#include "hws/Attribute.h"

using Database = TNeoSwizzler<CNeoDatabase>;
using Record = TNeoSwizzler<CNeoPersist>;

// Device derives from Base and Sensor from Device. Note stands alone.
inline constexpr int32_t kBase = 20;
inline constexpr int32_t kNote = 21;
inline constexpr int32_t kDevice = 30;
inline constexpr int32_t kSensor = 31;

// Base and Note have HwObjectIDTag and kNumber; Device adds the rest, and Sensor gives kNumber another default.
inline constexpr uint32_t kNumber = 0x5AC00010;
inline constexpr uint32_t kFlags = 0x58C00011;
inline constexpr uint32_t kGain = 0x68C00012;
inline constexpr uint32_t kName = 0xB8C00013;
inline constexpr uint32_t kParent = 0x20C00014;
inline constexpr uint32_t kData = 0xE2C00015;
inline constexpr uint32_t kSlotCount = 0x5AC00016;  // Class-level.

inline constexpr int32_t kDefaultNumber = -1;
inline constexpr int32_t kDefaultSensorNumber = -2;
inline constexpr int32_t kDefaultSlotCount = 8;

NeoClassDefinition DefinitionOf(int32_t classID);

template <typename Value>
std::string Bytes(const Value& value) {
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

inline _GUID Guid(uint32_t number) {
    return {number, 1, 2, {3}};
}

// These fail the test when the record does not deliver the member.
template <typename Value>
Value Get(const Record& record, uint32_t tag) {
    Value value{};
    EXPECT_TRUE(record && record->getValue(tag, value)) << "tag " << std::hex << tag;
    return value;
}
inline int32_t Number(const Record& record) {
    return Get<int32_t>(record, kNumber);
}

std::string BytesIn(const ENeoBlob& blob);

// The numbers of the selected records, in the iterator's order.
std::vector<int32_t> Numbers(const Database& database, const CNeoSelect& select = {kBase, NeoDepth::Deep});

// The code that `work` throws, or 0.
template <typename Work>
int32_t Thrown(Work work) {
    try {
        work();
        return 0;
    } catch (int32_t code) {
        return code;
    }
}

// Open unless the file is refused.
Database OpenDatabase(const std::string& path, int32_t expectedError = 0);
Database CreateDatabase(const std::string& path);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Registers the four classes and creates an empty store.
class KitTest : public testing::Test {
protected:
    KitTest();
    ~KitTest() override;

    // The record has the GUID `Guid(number)`.
    Record Add(int32_t number, int32_t classID = kDevice);
    Record Find(int32_t number) { return m_Database->findByGUID(Guid(number), kBase, NeoDepth::Deep); }
    void Reopen();

    // Commits, and leaves so many dead bytes in the file that it is compacted.
    void Compact();

    std::vector<std::string> FileNames() const;

    CapturedLog m_Log;
    TemporaryFolder m_Folder;
    const std::string m_Path = m_Folder.Path() / "store.hws";
    Database m_Database;
};
