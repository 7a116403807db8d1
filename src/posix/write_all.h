// Writing a whole buffer to a descriptor: the one loop every writer of
// standard output, standard error and the printer command's pipe shares.
// Async-signal-safe: write, poll and clock_gettime only, nothing allocated,
// no state but errno.
#pragma once

#include <cstddef>
#include <string_view>

namespace plixen {

// Writes all of `bytes` to `fd`: an interrupted write is made again and a
// partial one goes on from where it stopped. A descriptor that is
// non-blocking (ours, or one someone left so) is waited for in poll until
// it takes more, rather than spun on. With `idle_limit_ms` not -1, a wait
// in which no byte is taken for that long gives up with ETIMEDOUT.
//
// Returns 0 once every byte is written; otherwise the errno of the failure,
// which errno is left set to as well (EIO for a write that took nothing and
// reported nothing). How many bytes went out before a failure is not told:
// none of the callers could use it.
int write_all(int fd, std::string_view bytes, int idle_limit_ms = -1);

}  // namespace plixen
