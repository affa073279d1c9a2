// The vocabulary of the kit, the object database in which a store keeps its classes and objects.
//
// The kit takes no lock and its counts are plain: callers serialise everything, copying and dropping a swizzler
// included, with one mutex. An operation that throws, be it a code below or std::bad_alloc, has changed nothing.
#pragma once

#include <cstdint>

// A member is named by a 32-bit tag. Its upper half is the member's data type, whose upper byte is the type byte.
inline constexpr uint16_t kNeoLongType = 0x5AC0;
inline constexpr uint16_t kNeoULongType = 0x58C0;
inline constexpr uint16_t kNeoDoubleType = 0x68C0;
inline constexpr uint16_t kNeoBlobUnicodeType = 0xB8C0;
inline constexpr uint16_t kNeoIDSwizzlerType = 0x20C0;
inline constexpr uint16_t kNeoGuidType = 0xE0C1;
inline constexpr uint16_t kNeoBlobType = 0xE2C0;

constexpr uint16_t NeoDataTypeOfTag(uint32_t tag) {
    return static_cast<uint16_t>(tag >> 16);
}

constexpr uint8_t NeoTypeByte(uint16_t dataType) {
    return static_cast<uint8_t>(dataType >> 8);
}

constexpr bool NeoTagHasType(uint32_t tag, uint16_t dataType) {
    return NeoTypeByte(NeoDataTypeOfTag(tag)) == NeoTypeByte(dataType);
}

// The kit id as a read-only member that every record has and no class lists.
inline constexpr uint32_t HwNeoIDKeyTag = 0x5AC10000;

// No record ever has this kit id. A renumbering gives it to the references whose target had gone, and to the records
// that had left their database while somebody held them, so that none of them leads to another record later.
inline constexpr int32_t kNeoNoRecordID = INT32_MAX;

// The bits of a record's status word.
inline constexpr uint16_t kNeoStatusUnlisted = 0x0080;     // The store does not list it; nothing to the kit.
inline constexpr uint16_t kNeoStatusClassRecord = 0x0100;  // It holds the class-level members of its class.
inline constexpr uint16_t kNeoStatusClassPart = 0x0200;    // The store made it along with a class record.
inline constexpr uint16_t kNeoStatusTemporary = 0x2000;    // It is removed, or will be gone after reopening.

// Whether a find or a selection takes in the subclasses of its class.
enum class NeoDepth { Shallow, Deep };

// The kit's codes. They are thrown as int32_t, or answered by create and open, which also answer errno values.
inline constexpr int32_t kNeoErrorNotFound = 0x6E6F7466;  // A reference leads to no record.
inline constexpr int32_t kNeoErrorMisuse = 0x6D697375;    // The call makes no sense, such as a commit when closed.
inline constexpr int32_t kNeoErrorLimit = 0x6C696D74;     // The kit ids are used up, or a size passes 32 bits.
inline constexpr int32_t kNeoErrorWrite = 0x77726974;     // The file could not be written; the log tells why.
inline constexpr int32_t kNeoErrorInUse = 0x62757379;     // Another database has the file open.
inline constexpr int32_t kNeoErrorDamaged = 0x646D6764;   // The file is damaged, or no store file at all.
inline constexpr int32_t kNeoErrorForeign = 0x66726E67;   // The file is of another byte order or layout version.
