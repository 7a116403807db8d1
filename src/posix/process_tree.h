// Ending a process together with every process it started, as a killed
// shell alone would leave the command it ran behind. The killing is
// async-signal-safe, so a signal handler may end the run's helpers before
// the program goes.
#pragma once

#include <sys/types.h>

namespace plixen {

// From here on, a process orphaned below the caller is handed to the
// caller instead of to init: one that detaches (setsid, a double fork)
// stays among the caller's children, where the kill below finds it.
// False where the system cannot do it.
bool keep_orphans();

// Stops `pid`, kills every process below it, then kills it with SIGKILL,
// however deep the tree. Each process is stopped before its children are
// looked up, so none starts more meanwhile; the children of every thread
// are reached. The walk comes again until it finds nothing alive. Nothing
// is reaped.
void kill_process_tree(pid_t pid);

// The same for every child of the caller, orphans handed to it included,
// and all below them.
void kill_every_child();

// Whether `pid` is gone, or has ended and is not yet reaped: a zombie can
// do nothing more, so a kill that waits for the living waits not for it.
bool has_ended(pid_t pid);

// Reaps every child of the caller that has ended, but `keep`, whose
// status its owner waits for. Not for signal handlers.
void reap_children_except(pid_t keep);

}  // namespace plixen
