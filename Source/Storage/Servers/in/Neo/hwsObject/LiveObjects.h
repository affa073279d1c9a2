#pragma once

class ChwsNeoObject;

// An object's place among the live objects of its store. It lies inside the object, so joining allocates nothing.
class LiveObjectLink {
public:
    LiveObjectLink() = default;
    LiveObjectLink(const LiveObjectLink&) = delete;
    LiveObjectLink& operator=(const LiveObjectLink&) = delete;

    bool IsLinked() const { return m_Next != this; }

private:
    friend class LiveObjects;

    LiveObjectLink* m_Previous = this;
    LiveObjectLink* m_Next = this;
};

// The wrappers that exist for a store's records. It holds no references on them, and is used under g_DBGuard.
class LiveObjects {
public:
    LiveObjects() = default;

    // Takes g_DBGuard and lets go of the objects that are left, so that releasing them later does not reach the store.
    ~LiveObjects();

    // Neither does anything the second time.
    void Add(ChwsNeoObject& object);
    void Remove(ChwsNeoObject& object);

    // `visit` must not release an object.
    template <typename Visit>
    void ForEach(Visit visit) {
        for (LiveObjectLink* link = m_Head.m_Next; link != &m_Head; link = link->m_Next) visit(ObjectOf(*link));
    }

private:
    static ChwsNeoObject& ObjectOf(LiveObjectLink& link);
    static void Unlink(LiveObjectLink& link);

    LiveObjectLink m_Head;
};
