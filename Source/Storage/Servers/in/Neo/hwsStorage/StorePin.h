// How what a store hands out keeps the store's memory, but not its file.
#pragma once

class ChwsNeoStorage;

// A hold on the store's memory that does not count as a reference: the store still closes at its last Release, and
// then answers E_UNEXPECTED where it would need its file. Its memory goes with the last pin. Any task may pin and
// unpin.
class StorePin {
public:
    explicit StorePin(ChwsNeoStorage& store);
    StorePin(const StorePin& other) : StorePin(*other.m_Store) {}
    StorePin& operator=(const StorePin&) = delete;
    ~StorePin();

    ChwsNeoStorage& operator*() const { return *m_Store; }
    ChwsNeoStorage* operator->() const { return m_Store; }
    ChwsNeoStorage* get() const { return m_Store; }

private:
    ChwsNeoStorage* const m_Store;
};
