// A notifier that stands in for its owner.
#pragma once

#include "hws/Implements.h"
#include "hws/Observers.h"

// A source holds a reference on each notifier. An owner that registers one of these in place of itself can still lose
// its last reference, and must then remove the notifier from the source before it goes.
class ChwsChangeListNotifier final : public Implements<IhwsChangeListNotifier> {
public:
    explicit ChwsChangeListNotifier(IhwsChangeListNotifier* owner) : m_Owner(owner) {}

    HRESULT NotifyChanges(IhwsChangeList* changes) override { return m_Owner->NotifyChanges(changes); }

private:
    IhwsChangeListNotifier* const m_Owner;  // not counted
};
