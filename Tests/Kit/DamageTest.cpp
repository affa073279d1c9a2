#include <algorithm>
#include <fstream>
#include <random>

#include "Kit/Checksum.h"
#include "Kit/FileLayout.h"
#include "Kit/LittleEndian.h"
#include "Kit/Model.h"

namespace {

using testing::AnyOf;
using testing::ElementsAre;

// From Docs/StoreFile.md.
constexpr size_t kLayoutVersionAt = 12;
constexpr size_t kByteOrderAt = 16;
constexpr size_t kSnapshotSizeAt = 28;
constexpr size_t kSnapshotChecksumAt = 32;
constexpr size_t kHeaderChecksumAt = 508;
constexpr size_t kHeaderSize = 512;

// Leaves a hole in the file wherever a block of it would hold only zeros.
void WriteSparseFile(const std::string& path, const std::string& bytes) {
    constexpr size_t kBlock = 4096;
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        for (size_t at = 0; at < bytes.size(); at += kBlock) {
            const std::string_view block = std::string_view(bytes).substr(at, kBlock);
            if (block.find_first_not_of('\0') == std::string_view::npos) continue;
            file.seekp(static_cast<std::streamoff>(at));
            file.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        ASSERT_TRUE(file.flush());
    }
    std::filesystem::resize_file(path, bytes.size());
}

// A store with a snapshot and three frames.
class Damage : public KitTest {
protected:
    Damage() {
        m_Database->setUserFormat(3);
        for (int32_t number = 1; number <= 4; ++number) {
            m_States.push_back(ModelState::Of(m_Database));
            Add(number)->setValue(kName, u"name");
            Add(10 + number, kSensor)->setValue(kData, "abc", 3);
            if (number == 3) m_Database->removeObject(*Find(1));
            m_Database->commit();
            m_Ends.push_back(ReadFile(m_Path).size());
        }
        m_States.erase(m_States.begin());
        m_States.push_back(ModelState::Of(m_Database));
        m_Database->close();
        m_Bytes = ReadFile(m_Path);
    }

    // Opens a file of these bytes, and expects them to be left alone.
    int32_t Open(const std::string& bytes) {
        m_Database = CNeoDatabase::New();
        m_Database->setFileSpec(m_Path);
        WriteFile(m_Path, bytes);
        const int32_t error = m_Database->open();
        EXPECT_TRUE(ReadFile(m_Path) == bytes);
        return error;
    }

    static std::string WithHeaderChecksum(std::string bytes) {
        StoreLittleEndian(&bytes[kHeaderChecksumAt], Checksum(bytes.substr(0, kHeaderChecksumAt)));
        return bytes;
    }

    std::string m_Bytes;
    std::vector<size_t> m_Ends;        // Of the snapshot and of each frame,
    std::vector<ModelState> m_States;  // and what the store holds up to there.
};

TEST(Checksum, IsCrc32c) {
    EXPECT_EQ(Checksum("123456789"), 0xE3069283);
    EXPECT_EQ(Checksum("3456789", Checksum("12")), 0xE3069283);

    std::string ascending(32, '\0');
    for (size_t i = 0; i < ascending.size(); ++i) ascending[i] = static_cast<char>(i);
    EXPECT_EQ(Checksum(std::string(32, '\0')), 0x8A9136AA);
    EXPECT_EQ(Checksum(std::string(32, '\xFF')), 0x62A8AB43);
    EXPECT_EQ(Checksum(ascending), 0x46DD794E);
    EXPECT_EQ(Checksum(ascending.substr(13), Checksum(ascending.substr(0, 13))), 0x46DD794E);
}

TEST_F(Damage, ADamagedByteIsRefusedOrCostsTheLastFrame) {
    for (size_t offset = 0; offset < m_Bytes.size() && !HasFailure(); ++offset) {
        SCOPED_TRACE(offset);
        std::string bytes = m_Bytes;
        bytes[offset] = static_cast<char>(bytes[offset] ^ (1 << offset % 8));
        if (offset < m_Ends[2]) {
            EXPECT_EQ(Open(bytes), kNeoErrorDamaged);
        } else {
            EXPECT_EQ(Open(bytes), 0);
            EXPECT_EQ(ModelState::Of(m_Database), m_States[2]);
        }
    }
    EXPECT_EQ(m_Log.Entries().size(), m_Ends[3] - m_Ends[2]);
}

TEST_F(Damage, AFileCutShortHoldsItsCompleteFrames) {
    for (size_t size = 0; size <= m_Bytes.size() && !HasFailure(); size += size < kHeaderSize - 16 ? 16 : 1) {
        SCOPED_TRACE(size);
        const size_t complete = std::upper_bound(m_Ends.begin(), m_Ends.end(), size) - m_Ends.begin();
        EXPECT_EQ(Open(m_Bytes.substr(0, size)), complete == 0 ? kNeoErrorDamaged : 0);
        if (complete > 0) {
            EXPECT_EQ(ModelState::Of(m_Database), m_States[complete - 1]);
        }
    }
}

TEST_F(Damage, SeveralLostFramesBeforeAGoodOneAreRefused) {
    std::fill(&m_Bytes[m_Ends[0]], &m_Bytes[m_Ends[2]], '\0');
    EXPECT_EQ(Open(m_Bytes), kNeoErrorDamaged);
}

// A commit may be megabytes long, so the frame behind a damaged one may lie far away. Opening must find it wherever it
// lies: across what it reads at a time, which is about a megabyte, and behind holes in the file.
TEST_F(Damage, AFrameFarBehindADamagedOneIsFound) {
    constexpr size_t kMiB = 1024 * 1024;
    const std::string snapshot = m_Bytes.substr(0, m_Ends[0]);

    // The snapshot, a frame whose records are `size` bytes long, nearly all of them a blob, and a small frame. Answers
    // the file and where the small frame begins.
    const auto withLongFrame = [&](size_t size, bool isRandom) {
        std::string blob(size, '\0');
        if (isRandom) {
            std::mt19937 random(static_cast<uint32_t>(size));
            std::generate(blob.begin(), blob.end(), [&] { return static_cast<char>(random()); });
        }
        EXPECT_EQ(Open(snapshot), 0);
        Add(5)->setValue(kData, blob.data(), blob.size());
        m_Database->commit();
        const size_t second = ReadFile(m_Path).size();
        Add(6);
        m_Database->commit();
        m_Database->close();
        return std::make_pair(ReadFile(m_Path), second);
    };
    const size_t overhead = withLongFrame(1, false).second - m_Ends[0] - 20 - 1;

    struct Case {
        size_t recordsSize;
        bool isRandom;  // else zeros, and holes
        bool inHeader;  // else in the records
    };
    std::vector<Case> cases;
    for (size_t size = kMiB - 48; size < kMiB - 12; ++size) cases.push_back({size, true, true});  // Across two reads.
    for (const bool isRandom : {true, false}) {
        for (const bool inHeader : {true, false}) cases.push_back({3 * kMiB + 5, isRandom, inHeader});
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.recordsSize << (test.isRandom ? " random" : " zeros")
                                        << (test.inHeader ? " header" : " records"));
        auto [bytes, second] = withLongFrame(test.recordsSize - overhead, test.isRandom);
        ASSERT_EQ(second, m_Ends[0] + 20 + test.recordsSize);
        EXPECT_EQ(Open(bytes.substr(0, second)), 0);  // No frame is found in the long one.

        m_Database->close();

        bytes[test.inHeader ? m_Ends[0] + 4 : (m_Ends[0] + second) / 2] ^= 1;
        WriteSparseFile(m_Path, bytes);
        m_Database = CNeoDatabase::New();
        m_Database->setFileSpec(m_Path);
        EXPECT_EQ(m_Database->open(), kNeoErrorDamaged);
    }
}

// A sequence number's low bytes may be zero, so a frame header may begin in a hole. A lost stretch before it, more than
// opening reads at a time, is a hole here.
TEST_F(Damage, AFrameWhoseHeaderBeginsInAHoleIsFound) {
    FileHeader header;
    ASSERT_EQ(DecodeFileHeader(m_Bytes, header), 0);
    const size_t holeEnd = (m_Ends[0] + 2 * 1024 * 1024) / 4096 * 4096;
    for (const auto& [inHole, sequence] : {std::pair<size_t, uint32_t>{1, 0x100}, {2, 0x10000}}) {
        SCOPED_TRACE(inHole);
        std::string bytes = m_Bytes.substr(0, m_Ends[0]);
        bytes.resize(holeEnd - inHole, '\0');
        bytes += EncodeFrame({header.salt, bytes.size(), sequence}, {100, "records"});
        WriteSparseFile(m_Path, bytes);
        m_Database = CNeoDatabase::New();
        m_Database->setFileSpec(m_Path);
        EXPECT_EQ(m_Database->open(), kNeoErrorDamaged);
    }
}

TEST_F(Damage, FramesInsideATornBlobAreNotTakenForLaterCommits) {
    ASSERT_EQ(Open(m_Bytes.substr(0, m_Ends[0])), 0);
    Add(5)->setValue(kData, m_Bytes.data(), m_Bytes.size());
    m_Database->commit();

    std::string bytes = ReadFile(m_Path);
    bytes.pop_back();
    ASSERT_EQ(Open(bytes), 0);
    EXPECT_EQ(ModelState::Of(m_Database), m_States[0]);
}

TEST_F(Damage, ATornFrameStaysUntilACommitHasChangesAndIsThenGoneForGood) {
    const std::string torn = m_Bytes.substr(0, m_Bytes.size() - 1);
    ASSERT_EQ(Open(torn), 0);
    m_Database->commit();
    EXPECT_TRUE(ReadFile(m_Path) == torn);

    m_Database->removeObject(*Find(2));  // A frame too short to cover the torn one.
    m_Database->commit();
    Reopen();
    EXPECT_THAT(Numbers(m_Database), ElementsAre(3, 11, 12, 13));
    EXPECT_EQ(m_Log.Entries().size(), 1U);
}

TEST_F(Damage, StaleFramesOfAnEarlierFileAreNotReplayed) {
    ASSERT_EQ(Open(m_Bytes.substr(0, m_Ends[0])), 0);
    m_Database->setUserFormat(4);
    m_Database->commit();

    ASSERT_EQ(Open(ReadFile(m_Path) + m_Bytes.substr(m_Ends[0])), 0);
    EXPECT_THAT(Numbers(m_Database), ElementsAre(1, 11));
}

TEST_F(Damage, AFileOfAnotherByteOrderOrLayoutIsRefused) {
    std::string swapped = m_Bytes;
    std::reverse(&swapped[kByteOrderAt], &swapped[kByteOrderAt + 4]);
    EXPECT_EQ(Open(WithHeaderChecksum(swapped)), kNeoErrorForeign);

    std::string later = m_Bytes;
    ++later[kLayoutVersionAt];
    EXPECT_EQ(Open(WithHeaderChecksum(later)), kNeoErrorForeign);
}

TEST_F(Damage, NonsenseBehindGoodChecksumsIsRefusedOrReadSafely) {
    std::string endless = m_Bytes;
    StoreLittleEndian(&endless[kSnapshotSizeAt], UINT32_MAX);
    EXPECT_EQ(Open(WithHeaderChecksum(endless)), kNeoErrorDamaged);

    int refused = 0;
    for (size_t offset = kHeaderSize; offset < m_Ends[0]; ++offset) {
        for (const int value : {0x00, 0x01, 0x1F, 0xFF}) {
            std::string bytes = m_Bytes;
            bytes[offset] = static_cast<char>(value);
            StoreLittleEndian(&bytes[kSnapshotChecksumAt],
                              Checksum(bytes.substr(kHeaderSize, m_Ends[0] - kHeaderSize)));
            const int32_t error = Open(WithHeaderChecksum(bytes));
            EXPECT_THAT(error, AnyOf(0, kNeoErrorDamaged));
            refused += error != 0;
            ModelState::Of(m_Database);
        }
    }
    EXPECT_GT(refused, 0);
}

}  // namespace
