/*
 * Keeps an owner, a nesting depth and a change number under each group name, all behind one mutex.
 * Beginning a transaction is what creates a record; ending one, or reading or raising the number,
 * answers S_FALSE if there is none. Stamp ties this to the commits by giving a changed list the
 * active group's name and next number.
 */
#include "Servers/in/Neo/hwsConfiguration/ChangeGroups.h"

#include <mutex>

HRESULT ChangeGroups::BeginTransaction(const char16_t* name, Owner owner, int32_t* available, uint32_t* changeNumber) {
    if (!name || !available || !changeNumber) return E_POINTER;

    const std::lock_guard lock(m_Mutex);
    Group& group = m_Groups[name];
    *available = !group.active || group.owner == owner;
    if (!*available) return S_OK;

    *changeNumber = group.changeNumber;
    // Three entries by one owner leave the nesting at 2: two checked ends bring it to 0, and the
    // third frees the group.
    if (group.active) {
        ++group.nesting;
        return HWS_S_TRANSACTION_NESTED;
    }
    group.active = true;
    group.owner = owner;
    return S_OK;
}

HRESULT ChangeGroups::EndTransaction(const char16_t* name, Owner owner, bool checkOwner) {
    if (!name) return E_POINTER;

    const std::lock_guard lock(m_Mutex);
    Group* const group = Find(name);
    if (!group) return S_FALSE;
    if (checkOwner && !(group->owner == owner)) return E_FAIL;

    // Without the owner check all levels end at once, whoever owns them. The change number
    // outlives the transaction.
    if (checkOwner && group->nesting != 0) {
        --group->nesting;
    } else {
        *group = Group{false, Owner(), 0, group->changeNumber};
    }
    return S_OK;
}

HRESULT ChangeGroups::GetNumber(const char16_t* name, uint32_t* changeNumber) {
    if (!name || !changeNumber) return E_POINTER;

    const std::lock_guard lock(m_Mutex);
    const Group* const group = Find(name);
    *changeNumber = group ? group->changeNumber : 0;
    return group ? S_OK : S_FALSE;
}

HRESULT ChangeGroups::IncrementNumber(const char16_t* name, uint32_t* changeNumber) {
    if (!name || !changeNumber) return E_POINTER;

    const std::lock_guard lock(m_Mutex);
    Group* const group = Find(name);
    if (!group) return S_FALSE;
    *changeNumber = group->changeNumber = NextNumber(group->changeNumber);
    return S_OK;
}

void ChangeGroups::SetActive(const char16_t* name) {
    const std::lock_guard lock(m_Mutex);
    m_ActiveGroup = name ? name : u"";
}

HRESULT ChangeGroups::Stamp(IhwsChangeList& changes) {
    if (changes.IsDirty() != S_OK) return S_OK;

    // Held across the increment, so that the name and the number belong to the same group;
    // IncrementNumber locks the mutex again.
    const std::lock_guard lock(m_Mutex);
    if (m_ActiveGroup.empty()) return S_OK;

    uint32_t number = 0;
    changes.SetGroupName(m_ActiveGroup.c_str());
    const HRESULT result = IncrementNumber(m_ActiveGroup.c_str(), &number);
    changes.SetChangeNumber(number);
    return result;
}

ChangeGroups::Group* ChangeGroups::Find(const char16_t* name) {
    const auto found = m_Groups.find(name);
    return found != m_Groups.end() ? &found->second : nullptr;
}
