#pragma once

// A variable that each task has its own copy of. Its room is set aside when the module is loaded. A plain thread_local
// in a loaded module is allocated at each task's first use, and the process is ended if that fails.
#define HWS_TASK_LOCAL thread_local __attribute__((tls_model("initial-exec")))
