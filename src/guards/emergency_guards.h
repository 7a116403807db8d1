// What a run has changed outside the keyboard and the screen that must be
// undone however it ends, a signal too: the modes of other terminal
// devices (a serial printer), a helper process and all it started (a
// print command), and standard input's offset in a regular file read
// ahead. The console's signal handlers call the undo; everything they call
// here is async-signal-safe, and the state is kept in forms a handler may
// touch.
#pragma once

#include <sys/types.h>
#include <termios.h>

namespace plixen {

// A terminal device other than the keyboard whose modes the program changed
// (a serial printer set raw): `modes` go back on `fd` however the program
// ends, signals included, together with the keyboard's. Guard before the
// change; release after putting the modes back, before the close.
void guard_device_modes(int fd, const struct termios& modes);
void release_device_modes(int fd);

// The keyboard's own modes from before it was made raw, told by the
// console while it holds the keyboard so that a device opened on the same
// terminal is left in them too; forgotten when the keyboard goes back.
void note_keyboard_modes(const struct termios& modes);
void forget_keyboard_modes();
// Whether `fd` is the keyboard's own terminal, made raw at the start: its
// modes as they were before, which every end must leave it in.
bool keyboard_modes_before_start(int fd, struct termios* modes);

// A helper process whose job is only complete at the list's end (a print
// command): however the program ends before that, a signal too, the
// helper and every process it started are killed first, so that it never
// reads an early end of its input as the whole job. Release it once it has
// been seen to end, before it is reaped.
enum class ChildGuard {
  // Every child of the program and all below: the helper's processes that
  // detached have been handed to the program (keep_orphans).
  every_child,
  // The helper's own tree only, once its whole input is in the pipe: a
  // reader that detached is left to finish the job.
  its_tree,
};
void guard_child_process(pid_t pid, ChildGuard scope);
void release_child_process(pid_t pid);

// Keys read ahead from a regular file on standard input: however the
// program ends, signals included, the file's offset is put back to
// `taken_to`, just past the last key taken, as if each key had been read
// alone, so what follows is left to whoever reads the file next. Moved on
// with every key taken; put back and released by release_guards_at_end.
void guard_input_offset(off_t taken_to);

// For a signal that ends the program: the guarded helper and what it
// started are killed. Async-signal-safe.
void kill_guarded_children();
// For a signal that ends or stops the program: the guarded devices get
// their modes back and standard input its offset; what is guarded stays
// so, for a resume. Async-signal-safe.
void restore_guarded_state();
// For the program's own end: as restore_guarded_state, and the input
// offset is no longer guarded. A device still guarded belongs to an end
// that could not close it, and goes back here all the same.
void release_guards_at_end();

}  // namespace plixen
