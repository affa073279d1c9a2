// The header and the frames of a store file, as bytes in memory; Docs/StoreFile.md shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr size_t kFileHeaderSize = 512;
inline constexpr size_t kFrameHeaderSize = 20;

struct FileHeader {
    uint32_t format = 0;
    uint32_t salt = 0;  // Differs from file to file, so that no file's frames are valid in another.
    int32_t nextID = 0;
    uint32_t snapshotSize = 0;
    uint32_t snapshotChecksum = 0;
};

std::string EncodeFileHeader(const FileHeader& header);

// Answers 0, kNeoErrorDamaged or kNeoErrorForeign.
int32_t DecodeFileHeader(std::string_view bytes, FileHeader& header);

// Where a frame belongs. It is valid nowhere else.
struct FramePlace {
    uint32_t salt = 0;
    uint64_t offset = 0;
    uint32_t sequence = 0;

    FramePlace Following(size_t recordsSize) const {
        return {salt, offset + kFrameHeaderSize + recordsSize, sequence + 1};
    }
};

struct Frame {
    int32_t nextID = 0;
    std::string_view records;
};

std::string EncodeFrame(const FramePlace& place, const Frame& frame);

// These take the leading bytes of a file, which need not reach its end. Nothing unless a sound frame header lies at the
// place: the size of its records, which may go beyond the bytes; or the frame, which must be whole and sound.
std::optional<uint32_t> FrameRecordsSize(std::string_view file, const FramePlace& place);
std::optional<Frame> DecodeFrame(std::string_view file, const FramePlace& place);

// Whether a later frame than the place's was begun in the window, the bytes from `windowOffset` on; only a header that
// lies in it whole counts. A later frame proves that the frame at the place was once complete.
bool HasLaterFrame(std::string_view window, uint64_t windowOffset, const FramePlace& place);
