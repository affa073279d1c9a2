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

// `file` is the whole file. Nothing unless a complete and sound frame lies at the place.
std::optional<Frame> DecodeFrame(std::string_view file, const FramePlace& place);

// Whether a later frame was begun anywhere behind the place, which proves that the frame there was once complete.
bool HasLaterFrame(std::string_view file, const FramePlace& place);
