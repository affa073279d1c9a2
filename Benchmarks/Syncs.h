#pragma once

// How often this process has called fsync or fdatasync, from any module or thread.
int SyncCount();
