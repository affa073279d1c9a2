// Client transactions and change numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "hws/ChangeList.h"
#include "zo/bsl/Mutex.h"

// One record for each group of clients, kept for good. The operations are those of
// IhwsServerSynchronizedConfiguration2, and answer E_POINTER for a null name. Any task may call.
class ChangeGroups {
public:
    struct Owner {
        uint32_t process = 0;
        uintptr_t thread = 0;

        bool operator==(const Owner& other) const { return process == other.process && thread == other.thread; }
    };

    // 0xFFFFFFFF is never handed out.
    static constexpr uint32_t NextNumber(uint32_t number) { return number == UINT32_MAX - 1 ? 0 : number + 1; }

    HRESULT BeginTransaction(const char16_t* name, Owner owner, int32_t* available, uint32_t* changeNumber);
    HRESULT EndTransaction(const char16_t* name, Owner owner, bool checkOwner);
    HRESULT GetNumber(const char16_t* name, uint32_t* changeNumber);
    HRESULT IncrementNumber(const char16_t* name, uint32_t* changeNumber);
    void SetActive(const char16_t* name);

    // Gives a dirty list the name and the next number of the active group, if there is one. S_FALSE: that group has no
    // record, and the number is 0.
    HRESULT Stamp(IhwsChangeList& changes);

private:
    struct Group {
        bool active = false;
        Owner owner;
        uint32_t nesting = 0;  // beyond the first entry
        uint32_t changeNumber = 0;
    };

    Group* Find(const char16_t* name);

    zo::bsl::Mutex m_Mutex;
    std::map<std::u16string, Group, std::less<>> m_Groups;
    std::u16string m_ActiveGroup;
};
