/*
 * Checks the MD5 digest and the manager of ini files that relies on it. A manager reads its file
 * when it is opened, keeps the sections and keys in memory and writes them back on Flush or when
 * it is closed. The tests therefore put text into the file, let a manager work on it and compare
 * the text that comes out. While one manager has a file, another for the same file has to wait.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <future>
#include <optional>

#include "Ini/IniMgr.h"
#include "Support/ScopedFileObserver.h"
#include "Support/TargetRoot.h"

namespace {

constexpr const char* kPath = "/c/test.ini";

std::string Hex(const Md5Digest& digest) {
    std::string text;
    for (const uint8_t byte : digest) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

TEST(Md5, GivesTheTestVectorsOfItsRfcHoweverTheInputIsSplit) {
    const std::pair<std::string, std::string> kVectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, expected] : kVectors) {
        // Every split is tried, with an empty first or second part too. The longest input has 80
        // characters, more than the 64 bytes of an MD5 block, so the cut also falls before, at and
        // after the end of a block.
        for (size_t split = 0; split <= text.size(); ++split) {
            Cmd5hws context;
            context.Update(text.data(), split);
            context.Update(text.data() + split, text.size() - split);
            Md5Digest digest;
            context.Final(digest);
            EXPECT_EQ(Hex(digest), expected) << text;
        }
    }
}

class Ini : public testing::Test {
protected:
    // The manager saves when it is destroyed, so the tests that look at the file afterwards close
    // it first.
    static ChwsIniMgr Open(const Md5Digest* digest = nullptr) { return {kPath, false, digest, /*saveOnClose=*/true}; }

    TargetRoot m_Root;
};

TEST_F(Ini, ReadsWhatItCanAndWritesItInOrder) {
    // Each pair is the text read and the text written back. Sections and keys come out in byte
    // order, so B stands before b. A later section or key replaces an earlier one of the same
    // name, and numbered Line parts are joined: "ab" and cd become "abcd". A malformed line such
    // as l=2 ends the reading, so m = 3 is lost with it. A key of 256 characters or a value of
    // 1023 is dropped, as is one joined from 1000 and 22.
    const std::pair<std::string, std::string> kCases[] = {
        {"\n[b]\nneo1 = 1\n\nPath = \"x\"\n[B] [] k = v", "[]\nk = v\n[B]\n[b]\nPath = \"x\"\nneo1 = 1\n"},
        {"[a]\nk =    two  words \nq = \"\nt = \tx\n", "[a]\nk = two  words \nq = \"\nt = \tx\n"},
        {"[a]\nk = \nl = 1\n", "[a]\nk = \nl = 1\n"},
        {"[a]\nk = 1\nk = \"2\"\n[b]\nk = 1\n[b]\nl = 2\n", "[a]\nk = \"2\"\n[b]\nl = 2\n"},
        {"[a]\nNameLine0001 = \"ab\"\nNameLine0002 = cd\n[b]\n", "[a]\nName = \"abcd\"\n[b]\n"},
        {"[a]\nxLine0001 = a\nLine0002 = b\nyLine0001 = c", "[a]\nLine0002 = b\nx = a\ny = c\n"},
        {"k = 1\n[a]\n", ""},
        {"[a]\nk = 1\nl=2\nm = 3\n", "[a]\nk = 1\n"},
        {"[a]\n" + std::string(256, 'k') + " = 1\n", "[a]\n"},
        {"[a]\nk = " + std::string(1023, 'v') + "\n", "[a]\n"},
        {"[a]\nkLine0001 = " + std::string(1000, 'v') + "\nkLine0002 = " + std::string(22, 'v'), "[a]\n"},
    };
    for (const auto& [read, written] : kCases) {
        m_Root.Write(kPath, read);
        {
            ChwsIniMgr ini = Open();
            // A change that is undone at once, so that the manager has something to save but the
            // text shows only what was read.
            ini.SetValue("scratch", "key", "value", false);
            ini.DeleteSection("scratch");
        }
        EXPECT_EQ(m_Root.Read(kPath), written) << read;
    }
}

TEST_F(Ini, EditsSectionsAndKeys) {
    ChwsIniMgr ini = Open();
    EXPECT_EQ(m_Root.Read(kPath), "");
    ini.SetValue("s", "b", "\"text\"", false);
    // With true the value is put in quotes, with false it is written as given. Reading takes the
    // quotes off either way.
    ini.SetValue("s", "a", "1", true);

    std::string text;
    EXPECT_EQ(ini.GetValue("s", "b", &text), S_OK);
    EXPECT_EQ(text, "text");
    EXPECT_EQ(ini.GetKeyCount("s"), 2);
    // Keys are counted from 1 in sorted order, and 0 gives the first key as well. With two keys, 3
    // is out of range.
    for (const auto& [index, key] : {std::pair(0, "a"), {1, "a"}, {2, "b"}}) {
        EXPECT_EQ(ini.GetKeyName("s", index, &text), S_OK);
        EXPECT_EQ(text, key);
    }
    EXPECT_EQ(ini.GetKeyName("s", 3, &text), E_FAIL);

    EXPECT_EQ(ini.DeleteKey("s", "b"), S_OK);
    EXPECT_EQ(ini.DeleteKey("s", "b"), E_FAIL);
    // Names of sections are case-sensitive, so "S" does not find "s".
    EXPECT_EQ(ini.DeleteKey("S", "a"), E_FAIL);
    EXPECT_EQ(ini.SectionExists("S"), E_FAIL);
    EXPECT_EQ(ini.GetValue("s", nullptr, &text), E_POINTER);
    EXPECT_EQ(ini.GetKeyCount(nullptr), 0);
    EXPECT_EQ(ini.Flush(), S_OK);
    EXPECT_EQ(m_Root.Read(kPath), "[s]\na = \"1\"\n");
}

TEST_F(Ini, AFailedFlushIsReportedAndLeavesTheFileWhole) {
    // Each step of saving fails once: writing the new text, syncing it and renaming it into place.
    // Up to the rename the old file must stay as it is.
    for (const FileOperation failing : {FileOperation::Write, FileOperation::Sync, FileOperation::Rename}) {
        m_Root.Write(kPath, "[s]\nk = old\n");
        ChwsIniMgr ini = Open();
        ini.SetValue("s", "k", "new", false);
        {
            const ScopedFileObserver observer([&](const FileCall& call) {
                return call.operation == failing ? FileVerdict::Fail(EIO) : FileVerdict::Pass();
            });
            EXPECT_EQ(ini.Flush(), E_FAIL);
        }
        EXPECT_EQ(m_Root.Read(kPath), "[s]\nk = old\n");
        // The change is still pending after the failure, so the same manager can save it now.
        EXPECT_EQ(ini.Flush(), S_OK);
        EXPECT_EQ(m_Root.Read(kPath), "[s]\nk = new\n");
    }
}

TEST_F(Ini, RefusesAFileThatHasNotTheExpectedDigest) {
    Md5Digest digest{};
    {
        ChwsIniMgr ini = Open();
        ini.SetValue("s", "k", "v", false);
        ASSERT_EQ(ini.FlushAndGetDigest(&digest), S_OK);
    }
    // The digest is that of the text as it stands in the file.
    EXPECT_EQ(digest, Cmd5hws::DigestOf("[s]\nk = v\n"));
    EXPECT_EQ(Open(&digest).GetKeyCount("s"), 1);

    m_Root.Write(kPath, "[s]\nk = w\n");
    EXPECT_THROW(Open(&digest), int);
    // The constructor threw, so no destructor of the manager runs. The lock has to be released all
    // the same, or the next one would wait for ever.
    EXPECT_FALSE(ChwsIniMgr::IsLocked(kPath));
    EXPECT_EQ(m_Root.Read(kPath), "[s]\nk = w\n");
}

TEST_F(Ini, ASecondManagerWaitsForTheFirst) {
    // Slashes and dots are left out and letters become capitals, while the hyphen stays.
    EXPECT_EQ(ChwsIniMgr::MakeLockName("/c/zo-rt/system/config3.hwd"), "CZO-RTSYSTEMCONFIG3HWD");

    // Held in an optional so that the test can close it at a chosen moment.
    std::optional<ChwsIniMgr> first(std::in_place, kPath, /*noLoad=*/true, nullptr, /*saveOnClose=*/true);
    // Needs a thread of its own, since opening blocks until the first manager is closed.
    auto second = std::async(std::launch::async, [] { return Open().GetKeyCount("s"); });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_FALSE(m_Root.Exists(kPath));

    // Written while the second still waits. Its count of 1 shows that it reads the file only once
    // it has the lock, and that the first, which changed nothing, did not write over it on
    // closing.
    m_Root.Write(kPath, "[s]\nk = v\n");
    first.reset();
    EXPECT_EQ(second.get(), 1);
}

}  // namespace
