#pragma once

#include <functional>
#include <utility>

#include "Kernel/FileObserver.h"

// A judge for tests that make many syncs. Only a real loss of power could tell: neither a kill nor the simulator can.
inline FileVerdict SkipSyncs(const FileCall& call) {
    const bool syncs = call.operation == FileOperation::Sync || call.operation == FileOperation::SyncFolder;
    return syncs ? FileVerdict::Skip() : FileVerdict::Pass();
}

// Lets a function judge every file call of the process for as long as the object lives.
class ScopedFileObserver : private FileObserver {
public:
    explicit ScopedFileObserver(std::function<FileVerdict(const FileCall&)> judge)
        : m_Judge(std::move(judge)), m_Outer(fileSetObserver(this)) {}
    ~ScopedFileObserver() override { fileSetObserver(m_Outer); }
    ScopedFileObserver(const ScopedFileObserver&) = delete;
    ScopedFileObserver& operator=(const ScopedFileObserver&) = delete;

private:
    FileVerdict Before(const FileCall& call) override { return m_Judge(call); }

    std::function<FileVerdict(const FileCall&)> m_Judge;
    FileObserver* m_Outer;
};
