// Streams over bytes in memory, for tests and fuzzers. Link hws_memory_stream.
//
// Numbers are little-endian. A string or an array is a 32-bit count and its elements; the count 0xFFFFFFFF stands for a
// null string or an unknown reference array. A stream may live on the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hws/Implements.h"
#include "hws/Value.h"

// What both directions share: a log of the calls, and a call that fails.
class StreamProbe {
public:
    static constexpr HRESULT kInjectedFailure = HRESULT(0x80070070);
    static constexpr HRESULT kEndOfStream = HRESULT(0x80070026);  // also for a count that the rest cannot hold

    // The call with this index, counted from 0, does nothing and answers `result`. Later calls work again.
    void FailAt(size_t call, HRESULT result = kInjectedFailure) {
        m_FailingCall = call;
        m_Failure = result;
    }

    // Failed calls count too.
    size_t CallCount() const { return m_CallCount; }

    // A line for each call that succeeded, the same for a write and for the read that mirrors it:
    //
    //     Type 8    AttributeID 0x5AC00001    I32 -1    F64 0.5    String "a"    String null    Blob [1, 2]
    //     Guid {00000007}    Reference {00000007}    I32Array [1, -2]    ReferenceArray unknown
    //
    // A GUID is cut short like this when all but its first field is zero. A unit outside ASCII is written \uXXXX.
    const std::vector<std::string>& Log() const { return m_Log; }
    void DisableLog() { m_Logging = false; }

protected:
    HRESULT BeginCall() { return m_CallCount++ == m_FailingCall ? m_Failure : S_OK; }

    template <typename Unit>
    void Note(const char* name, const Unit& unit);

private:
    size_t m_CallCount = 0;
    size_t m_FailingCall = SIZE_MAX;
    HRESULT m_Failure = S_OK;
    bool m_Logging = true;
    std::vector<std::string> m_Log;
};

class MemoryOutputStream final : public Implements<IhwsOutputStream>, public StreamProbe {
public:
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

    HRESULT WriteType(uint32_t type) override;
    HRESULT WriteAttributeID(uint32_t attribute) override;
    HRESULT WriteI32(int32_t value) override;
    HRESULT WriteU32(uint32_t value) override;
    HRESULT WriteF64(double value) override;
    HRESULT WriteGuid(const _GUID* value) override;
    HRESULT WriteString(const char16_t* value) override;
    HRESULT WriteBlob(uint32_t count, const uint8_t* bytes) override;
    HRESULT WriteReference(const _hwsReference* value) override;
    HRESULT WriteI32Array(uint32_t count, const int32_t* values) override;
    HRESULT WriteU32Array(uint32_t count, const uint32_t* values) override;
    HRESULT WriteF64Array(uint32_t count, const double* values) override;
    HRESULT WriteGuidArray(uint32_t count, const _GUID* values) override;
    HRESULT WriteStringArray(uint32_t count, const char16_t* const* values) override;
    HRESULT WriteReferenceArray(uint32_t count, const _hwsReference* values) override;

private:
    template <typename Unit>
    HRESULT Write(const char* name, const Unit& unit);

    std::vector<uint8_t> m_Bytes;
};

// Safe on any bytes: it never allocates more than what is left can fill. A read that fails leaves its out-parameters
// and the position alone.
class MemoryInputStream final : public Implements<IhwsInputStream>, public StreamProbe {
public:
    explicit MemoryInputStream(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    MemoryInputStream(const uint8_t* bytes, size_t size) : m_Bytes(bytes, bytes + size) {}

    size_t BytesLeft() const { return m_Bytes.size() - m_Position; }

    HRESULT ReadType(uint32_t* type) override;
    HRESULT ReadAttributeID(uint32_t* attribute) override;
    HRESULT ReadI32(int32_t* value) override;
    HRESULT ReadU32(uint32_t* value) override;
    HRESULT ReadF64(double* value) override;
    HRESULT ReadGuid(_GUID* value) override;
    HRESULT ReadString(char16_t** value) override;
    HRESULT ReadBlob(uint32_t* count, uint8_t** bytes) override;
    HRESULT ReadReference(_hwsReference* value) override;
    HRESULT ReadI32Array(uint32_t* count, int32_t** values) override;
    HRESULT ReadU32Array(uint32_t* count, uint32_t** values) override;
    HRESULT ReadF64Array(uint32_t* count, double** values) override;
    HRESULT ReadGuidArray(uint32_t* count, _GUID** values) override;
    HRESULT ReadStringArray(uint32_t* count, char16_t*** values) override;
    HRESULT ReadReferenceArray(uint32_t* count, _hwsReference** values) override;

private:
    template <typename Unit>
    HRESULT Read(const char* name, Unit& unit);

    template <typename Element, typename Handed>
    HRESULT ReadArray(const char* name, uint32_t* count, Handed** values);

    std::vector<uint8_t> m_Bytes;
    size_t m_Position = 0;
};

// The bytes of a saved list in which the one modification that sets an I32 attribute to `value` sets it once more, to
// `again`, as a list from elsewhere may. Empty when the bytes hold no such modification.
std::vector<uint8_t> RepeatI32Modification(std::vector<uint8_t> bytes, uint32_t attribute, int32_t value,
                                           int32_t again);
