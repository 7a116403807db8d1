// Ending a process together with every process it started, as a killed
// shell alone would leave the command it ran behind. Async-signal-safe, so
// a signal handler may end the run's helpers before the program goes.
#pragma once

#include <sys/types.h>

namespace plixen {

// Stops `pid`, kills every process below it, then kills it with SIGKILL.
// Each process is stopped before its children are looked up, so none
// starts more meanwhile; the children of every thread are reached. Nothing
// is waited for.
void kill_process_tree(pid_t pid);

}  // namespace plixen
