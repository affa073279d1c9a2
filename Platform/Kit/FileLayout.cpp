#include "Kit/FileLayout.h"

#include "Kit/Checksum.h"
#include "Kit/Encoding.h"
#include "Kit/LittleEndian.h"
#include "Kit/Types.h"

namespace {

constexpr std::string_view kMagic = "hwsstore";
constexpr uint32_t kLayoutVersion = 1;
constexpr uint32_t kByteOrderMark = 0x01020304;

enum FileHeaderOffset : size_t {
    kFormatAt = 0,
    kMagicAt = 4,
    kLayoutVersionAt = 12,
    kByteOrderAt = 16,
    kSaltAt = 20,
    kSnapshotNextIDAt = 24,
    kSnapshotSizeAt = 28,
    kSnapshotChecksumAt = 32,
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
    return Checksum({header, kFrameChecksumAt}, Checksum({offsetBytes, sizeof offsetBytes}, salt));
}

bool IsFrameHeader(const char* header, uint32_t salt, uint64_t offset) {
    return LoadLittleEndian(header + kFrameChecksumAt) == FrameHeaderChecksum(header, salt, offset);
}

}  // namespace

std::string EncodeFileHeader(const FileHeader& header) {
    std::string bytes(kFileHeaderSize, '\0');
    StoreLittleEndian(&bytes[kFormatAt], header.format);
    bytes.replace(kMagicAt, kMagic.size(), kMagic);
    StoreLittleEndian(&bytes[kLayoutVersionAt], kLayoutVersion);
    bytes.replace(kByteOrderAt, sizeof kByteOrderMark, BytesOf(kByteOrderMark));
    StoreLittleEndian(&bytes[kSaltAt], header.salt);
    StoreLittleEndian(&bytes[kSnapshotNextIDAt], header.nextID);
    StoreLittleEndian(&bytes[kSnapshotSizeAt], header.snapshotSize);
    StoreLittleEndian(&bytes[kSnapshotChecksumAt], header.snapshotChecksum);
    StoreLittleEndian(&bytes[kHeaderChecksumAt], Checksum({bytes.data(), kHeaderChecksumAt}));
    return bytes;
}

int32_t DecodeFileHeader(std::string_view bytes, FileHeader& header) {
    const auto word = [bytes](size_t offset) { return LoadLittleEndian(&bytes[offset]); };
    if (bytes.size() < kFileHeaderSize || bytes.substr(kMagicAt, kMagic.size()) != kMagic) return kNeoErrorDamaged;
    if (word(kHeaderChecksumAt) != Checksum(bytes.substr(0, kHeaderChecksumAt))) return kNeoErrorDamaged;
    if (word(kLayoutVersionAt) != kLayoutVersion) return kNeoErrorForeign;
    if (LoadUnaligned<uint32_t>(&bytes[kByteOrderAt]) != kByteOrderMark) return kNeoErrorForeign;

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
    StoreLittleEndian(&bytes[kFrameChecksumAt], FrameHeaderChecksum(bytes.data(), place.salt, place.offset));
    return bytes;
}

std::optional<Frame> DecodeFrame(std::string_view file, const FramePlace& place) {
    const std::string_view rest = file.substr(place.offset);
    const auto word = [rest](size_t offset) { return LoadLittleEndian(&rest[offset]); };
    if (rest.size() < kFrameHeaderSize || !IsFrameHeader(rest.data(), place.salt, place.offset)) return std::nullopt;
    if (word(kSequenceAt) != place.sequence) return std::nullopt;

    const std::string_view records = rest.substr(kFrameHeaderSize, word(kRecordsSizeAt));
    if (records.size() != word(kRecordsSizeAt) || Checksum(records) != word(kRecordsChecksumAt)) return std::nullopt;
    return Frame{static_cast<int32_t>(word(kNextIDAt)), records};
}

bool HasLaterFrame(std::string_view file, const FramePlace& place) {
    for (size_t offset = place.offset + kFrameHeaderSize; offset + kFrameHeaderSize <= file.size(); ++offset) {
        // Only so many frames fit in between. That rules out nearly every offset before a checksum could match by
        // chance.
        const uint32_t framesBetween = LoadLittleEndian(&file[offset + kSequenceAt]) - place.sequence;
        if (framesBetween == 0 || framesBetween > (offset - place.offset) / kFrameHeaderSize) continue;
        if (IsFrameHeader(&file[offset], place.salt, offset)) return true;
    }
    return false;
}
