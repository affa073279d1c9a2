#pragma once

#include <pthread.h>

#include "Kernel/Ticks.h"

// Inside the kernel: a mutex of the host, which unlike std::mutex can lend its holder the priority of a waiter. It is
// not recursive, and makes no system call unless it is contended.
class HostMutex {
public:
    explicit HostMutex(bool inheritPriority) {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        if (HWS_PRIORITY_INHERITANCE && inheritPriority) {
            pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
        }
        // A host that cannot inherit priorities still gives mutual exclusion.
        if (pthread_mutex_init(&m_Mutex, &attributes) != 0) pthread_mutex_init(&m_Mutex, nullptr);
        pthread_mutexattr_destroy(&attributes);
    }
    ~HostMutex() { pthread_mutex_destroy(&m_Mutex); }
    HostMutex(const HostMutex&) = delete;
    HostMutex& operator=(const HostMutex&) = delete;

    // These answer 0 or an error number.
    int Lock() { return pthread_mutex_lock(&m_Mutex); }
    int TryLock() { return pthread_mutex_trylock(&m_Mutex); }
    int LockWithin(int ticks) {
        const timespec deadline = Deadline(CLOCK_REALTIME, ticks);
        return pthread_mutex_timedlock(&m_Mutex, &deadline);
    }
    int Unlock() { return pthread_mutex_unlock(&m_Mutex); }

    pthread_mutex_t* Native() { return &m_Mutex; }

private:
    pthread_mutex_t m_Mutex;
};
