#pragma once

#include <sys/types.h>

#include <functional>

#include "Measure.h"

// A process of its own for one side of a row, because a process has only one configuration and keeps it for good.
//
// It is forked, so the caller must have no second thread and never load the server. It sleeps between its turns. When
// it fails it prints why, and the call that waits for it throws.
class Worker {
public:
    // Returns once `prepare` has run in the new process.
    explicit Worker(const std::function<Turn()>& prepare);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    Sample TakeTurn();

private:
    Worker() = default;
    Sample Receive() const;

    int m_Socket = -1;
    pid_t m_Process = -1;
};
