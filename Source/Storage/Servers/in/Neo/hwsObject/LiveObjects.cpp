/*
 * Keeps a store's wrappers in a circular, doubly linked list whose head is an extra link, so
 * joining and leaving need no search and no special case for an empty list.
 */
#include "Servers/in/Neo/hwsObject/LiveObjects.h"

#include <mutex>

#include "Common/DatabaseGuard.h"
#include "Servers/in/Neo/hwsObject/Object.h"

LiveObjects::~LiveObjects() {
    const std::lock_guard lock(g_DBGuard);
    while (m_Head.IsLinked()) Unlink(*m_Head.m_Next);
}

void LiveObjects::Add(ChwsNeoObject& object) {
    LiveObjectLink& link = object;
    if (link.IsLinked()) return;

    link.m_Previous = m_Head.m_Previous;
    link.m_Next = &m_Head;
    link.m_Previous->m_Next = &link;
    m_Head.m_Previous = &link;
}

void LiveObjects::Remove(ChwsNeoObject& object) {
    Unlink(object);
}

ChwsNeoObject& LiveObjects::ObjectOf(LiveObjectLink& link) {
    return static_cast<ChwsNeoObject&>(link);
}

// Pointing the link back at itself is what IsLinked tests, and it makes a second unlinking
// harmless.
void LiveObjects::Unlink(LiveObjectLink& link) {
    link.m_Previous->m_Next = link.m_Next;
    link.m_Next->m_Previous = link.m_Previous;
    link.m_Previous = &link;
    link.m_Next = &link;
}
