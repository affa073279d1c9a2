/*
 * Encodes and checks the two building blocks of a store file: the 512-byte file header, and frames
 * that put a 20-byte header before their records. Numbers in the headers are little-endian, apart
 * from the byte order mark. A frame counts only at its own place, as its checksum takes in the
 * salt and the offset, and its sequence number has to be the expected one. DecodeFrame builds on
 * the header check in FrameRecordsSize, and HasLaterFrame searches the bytes beyond a place for
 * the header of a later frame.
 */
#include "Kit/FileLayout.h"

#include <algorithm>
#include <cstring>

#include "Kernel/OwnedFiles.h"
#include "Kit/Checksum.h"
#include "Kit/Encoding.h"
#include "Kit/LittleEndian.h"
#include "Kit/Types.h"

namespace {

constexpr std::string_view kMagic = kStoreMagic;
constexpr uint32_t kLayoutVersion = 1;
constexpr uint32_t kByteOrderMark = 0x01020304;

enum FileHeaderOffset : size_t {
    kFormatAt = 0,
    kMagicAt = kStoreMagicAt,
    kLayoutVersionAt = 12,
    kByteOrderAt = 16,
    kSaltAt = 20,
    kSnapshotNextIDAt = 24,
    kSnapshotSizeAt = 28,
    kSnapshotChecksumAt = 32,
    // The last word, so that the checksum covers all 508 bytes before it, including the zeros that
    // no field uses.
    kHeaderChecksumAt = kFileHeaderSize - sizeof(uint32_t),
};

enum FrameHeaderOffset : size_t {
    kSequenceAt = 0,
    kRecordsSizeAt = 4,
    kNextIDAt = 8,
    kRecordsChecksumAt = 12,
    kFrameChecksumAt = 16,
};

// It covers the salt and the offset, so neither a frame inside a blob nor a stale block of an earlier file passes.
uint32_t FrameHeaderChecksum(const char* header, uint32_t salt, uint64_t offset) {
    char offsetBytes[sizeof(uint32_t)];
    StoreLittleEndian(offsetBytes, static_cast<uint32_t>(offset));
    // The salt goes into the checksum of the offset, and that result into the checksum of the 16
    // header bytes, so a change to any of the three shows in the one word.
    return Checksum({header, kFrameChecksumAt}, Checksum({offsetBytes, sizeof offsetBytes}, salt));
}

bool IsFrameHeader(const char* header, uint32_t salt, uint64_t offset) {
    return LoadLittleEndian(header + kFrameChecksumAt) == FrameHeaderChecksum(header, salt, offset);
}

// How many of the bytes, up to `size`, are the same as the first, in whole words; 0 if the first word is mixed.
size_t UniformRun(const char* bytes, size_t size) {
    uint64_t word = 0;
    if (size < sizeof word) return 0;
    std::memcpy(&word, bytes, sizeof word);
    // The multiplication copies the lowest byte into all eight: 0x20 becomes 0x2020202020202020.
    // Only a word of equal bytes is the same as its product.
    if (word != (word & 0xFF) * 0x0101010101010101) return 0;

    size_t run = sizeof word;
    // Goes in steps of eight, so 21 equal bytes count as 16. A run that is reported too short only
    // makes the caller skip less.
    for (uint64_t next = 0; run + sizeof next <= size; run += sizeof next) {
        std::memcpy(&next, bytes + run, sizeof next);
        if (next != word) break;
    }
    return run;
}

}  // namespace

std::string EncodeFileHeader(const FileHeader& header) {
    std::string bytes(kFileHeaderSize, '\0');
    StoreLittleEndian(&bytes[kFormatAt], header.format);
    bytes.replace(kMagicAt, kMagic.size(), kMagic);
    StoreLittleEndian(&bytes[kLayoutVersionAt], kLayoutVersion);
    // Stored as the machine holds it, unlike the words around it. A machine of the opposite byte
    // order reads 0x04030201 and can tell that the records, which are in native form, are not for
    // it.
    bytes.replace(kByteOrderAt, sizeof kByteOrderMark, BytesOf(kByteOrderMark));
    StoreLittleEndian(&bytes[kSaltAt], header.salt);
    StoreLittleEndian(&bytes[kSnapshotNextIDAt], header.nextID);
    StoreLittleEndian(&bytes[kSnapshotSizeAt], header.snapshotSize);
    StoreLittleEndian(&bytes[kSnapshotChecksumAt], header.snapshotChecksum);
    // Has to come after all other fields, as it covers them.
    StoreLittleEndian(&bytes[kHeaderChecksumAt], Checksum({bytes.data(), kHeaderChecksumAt}));
    return bytes;
}

int32_t DecodeFileHeader(std::string_view bytes, FileHeader& header) {
    const auto word = [bytes](size_t offset) { return LoadLittleEndian(&bytes[offset]); };
    // The size is tested first, because the reads below rely on a whole header.
    if (bytes.size() < kFileHeaderSize || bytes.substr(kMagicAt, kMagic.size()) != kMagic) return kNeoErrorDamaged;
    if (word(kHeaderChecksumAt) != Checksum(bytes.substr(0, kHeaderChecksumAt))) return kNeoErrorDamaged;
    // With the checksum already matched, a different version means another layout and not damage.
    if (word(kLayoutVersionAt) != kLayoutVersion) return kNeoErrorForeign;
    if (LoadUnaligned<uint32_t>(&bytes[kByteOrderAt]) != kByteOrderMark) return kNeoErrorForeign;

    // Reached only when every check has passed, so on an error the caller's header keeps its old
    // contents.
    header = {word(kFormatAt), word(kSaltAt), static_cast<int32_t>(word(kSnapshotNextIDAt)), word(kSnapshotSizeAt),
              word(kSnapshotChecksumAt)};
    return 0;
}

std::string EncodeFrame(const FramePlace& place, const Frame& frame) {
    std::string bytes;
    bytes.reserve(kFrameHeaderSize + frame.records.size());
    bytes.append(kFrameHeaderSize, '\0').append(frame.records);
    StoreLittleEndian(&bytes[kSequenceAt], place.sequence);
    StoreLittleEndian(&bytes[kRecordsSizeAt], static_cast<uint32_t>(frame.records.size()));
    StoreLittleEndian(&bytes[kNextIDAt], frame.nextID);
    StoreLittleEndian(&bytes[kRecordsChecksumAt], Checksum(frame.records));
    // Written last, since it covers the four words before it, among them the checksum of the
    // records.
    StoreLittleEndian(&bytes[kFrameChecksumAt], FrameHeaderChecksum(bytes.data(), place.salt, place.offset));
    return bytes;
}

std::optional<uint32_t> FrameRecordsSize(std::string_view file, const FramePlace& place) {
    // The first test keeps the subtraction from wrapping round when the place lies beyond the
    // bytes.
    if (place.offset > file.size() || file.size() - place.offset < kFrameHeaderSize) return std::nullopt;
    const char* header = &file[place.offset];
    if (!IsFrameHeader(header, place.salt, place.offset)) return std::nullopt;
    // A matching checksum shows that the header was written for this salt and offset, but not that
    // it has the number expected here.
    if (LoadLittleEndian(header + kSequenceAt) != place.sequence) return std::nullopt;
    return LoadLittleEndian(header + kRecordsSizeAt);
}

std::optional<Frame> DecodeFrame(std::string_view file, const FramePlace& place) {
    const std::optional<uint32_t> size = FrameRecordsSize(file, place);
    // FrameRecordsSize has made sure that the header fits, so the subtractions cannot wrap. A
    // frame whose records are cut short ends here.
    if (!size || file.size() - place.offset - kFrameHeaderSize < *size) return std::nullopt;

    const std::string_view records = file.substr(place.offset + kFrameHeaderSize, *size);
    const char* header = &file[place.offset];
    if (Checksum(records) != LoadLittleEndian(header + kRecordsChecksumAt)) return std::nullopt;
    return Frame{static_cast<int32_t>(LoadLittleEndian(header + kNextIDAt)), records};
}

bool HasLaterFrame(std::string_view window, uint64_t windowOffset, const FramePlace& place) {
    // Only so many frames fit in between. That rules out nearly every offset before a checksum could match by chance.
    const auto mayBeLater = [&place](uint32_t sequence, uint64_t offset) {
        // With 7 at the place, a 9 gives 2 and needs a distance of at least 40 bytes. A 6 wraps
        // round to 4294967295, which would need some 86 GB.
        const uint32_t framesBetween = sequence - place.sequence;
        return framesBetween != 0 && uint64_t{framesBetween} * kFrameHeaderSize <= offset - place.offset;
    };
    const uint64_t windowEnd = windowOffset + window.size();
    const uint64_t mostBetween = (windowEnd - place.offset) / kFrameHeaderSize;  // Spares a division nearly everywhere.

    // Even a frame without records takes up a header, so no later one can begin any nearer to the
    // place.
    for (uint64_t offset = std::max(windowOffset, place.offset + kFrameHeaderSize);
         offset + kFrameHeaderSize <= windowEnd; ++offset) {
        const char* bytes = &window[offset - windowOffset];

        // Junk is mostly one byte over and over. Where a sequence number of those bytes cannot fit at the last offset
        // of the run, it fits at none.
        const size_t run = bytes[0] == bytes[1] ? UniformRun(bytes, windowEnd - offset) : 0;
        if (run >= sizeof(uint32_t) && !mayBeLater(LoadLittleEndian(bytes), offset + run - sizeof(uint32_t))) {
            // Goes to the last offset whose sequence number lies wholly in the run, and the loop
            // then steps past it. A run of 16 bytes at offset 100 leads to 112, and the search
            // goes on at 113.
            offset += run - sizeof(uint32_t);
            continue;
        }
        const uint32_t sequence = LoadLittleEndian(bytes + kSequenceAt);
        // The tests run from cheap to costly, with the checksum last. If the window ends 100 bytes
        // after the place, mostBetween is 5 and only differences from 1 to 5 pass the first test.
        if (uint32_t{sequence - place.sequence - 1} < mostBetween && mayBeLater(sequence, offset) &&
            IsFrameHeader(bytes, place.salt, offset)) {
            return true;
        }
    }
    return false;
}
