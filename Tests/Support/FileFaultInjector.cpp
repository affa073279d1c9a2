/*
 * Counts file calls and decides for each whether it fails, is cut short or goes on to the outer
 * observer.
 */
#include "Support/FileFaultInjector.h"

#include <fcntl.h>

#include <cerrno>

bool FileFaultInjector::NeedsRoom(const FileCall& call) {
    switch (call.operation) {
        case FileOperation::Open:
            return (call.flags & O_CREAT) != 0;
        case FileOperation::Write:
        case FileOperation::Sync:
        case FileOperation::Rename:
        case FileOperation::CreateFolder:
        case FileOperation::SyncFolder:
            return true;
        default:
            return false;
    }
}

FileVerdict FileFaultInjector::Before(const FileCall& call) {
    const auto pass = [&] { return m_Outer ? m_Outer->Before(call) : FileVerdict::Pass(); };
    if (m_Fault == FileFault::FullDisk && !NeedsRoom(call)) return pass();

    const int number = ++m_Calls;
    if (number < m_FailingCall || (number > m_FailingCall && m_Fault == FileFault::IoError)) return pass();
    if (m_Fault != FileFault::FullDisk) return FileVerdict::Fail(EIO);
    // With a failing call of 3 and a write of 4096 bytes, call 3 passes with a limit of 2048 and
    // call 4 gets ENOSPC. A call of fewer than 2 bytes has no half to write, so it fails at once.
    if (number > m_FailingCall || call.size < 2) return FileVerdict::Fail(ENOSPC);

    FileVerdict verdict = pass();
    verdict.limit = call.size / 2;
    return verdict;
}

void FileFaultInjector::After(const FileCall& call, int64_t result) {
    if (m_Outer) m_Outer->After(call, result);
}
