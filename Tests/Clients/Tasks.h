// Work on other tasks. A call that blocks for good is caught by its boot's time-out.
#pragma once

#include <chrono>
#include <future>
#include <utility>

// The future's destructor waits for the work.
template <typename Work>
auto OnAnotherTask(Work work) {
    return std::async(std::launch::async, std::move(work));
}

// A slow machine can only make this miss a fault, never report one.
template <typename Future>
bool StaysBlocked(const Future& future) {
    return future.wait_for(std::chrono::milliseconds(30)) == std::future_status::timeout;
}
