/*
 * Joins a pseudo-terminal's master to a libvterm emulator, so a test can type at a program and
 * look at the screen it draws. There is no background reader for the screen: output moves only
 * when a waiting call runs pump(), which keeps the raw bytes and feeds the emulator, so what
 * cell() and row_text() tell is as of the last pump. The printer's pty works the other way, with a
 * thread that reads the master and shares the received bytes with the test under a mutex. Both
 * hold their slave open themselves until hang_up or destruction.
 */
#include "support/pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

#include "support/run_program.h"
#include "support/vterm_cells.h"

namespace plixen::test {

namespace {

// A fresh master, unlocked, and the path of its slave.
int open_master(std::string& slave_path) {
  // O_NOCTTY keeps the pty from becoming the test program's own controlling terminal, and
  // O_CLOEXEC keeps the master out of programs started later, which would hold the terminal open
  // past a hang-up.
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return -1;
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    close(master);
    return -1;
  }
  slave_path = name;
  return master;
}

// What an 8-bit ISO-8859-1 terminal makes of bytes, for the emulator, which
// reads UTF-8: a C1 code is its 7-bit form (ESC and a letter), and a byte
// from 0xA0 up the Latin-1 character of that number.
std::string from_eight_bit(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && byte < 0xA0) {
      out += '\x1b';
      // 0x9B, for example, becomes 0x1B 0x5B, that is ESC and '[', the 7-bit form of CSI.
      out += static_cast<char>(byte - 0x40);
    } else if (byte >= 0xA0) {
      append_utf8(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

struct PtyScreen::Impl {
  int master = -1;
  int slave = -1;     // held open so the master never sees a hang-up between programs
  int out_pipe = -1;  // the child's stdout when it does not go to the pty
  pid_t pid = -1;
  bool reaped = false;
  int status = -1;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  bool cursor_visible = true;
  bool light_background = false;
  bool eight_bit = false;
  std::string raw;
  std::string piped;
  std::size_t taken = 0;  // of raw, by output_until

  static int on_settermprop(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE)
      static_cast<Impl*>(user)->cursor_visible = value->boolean != 0;
    return 1;
  }

  // Answers the emulator gives (cursor position reports and the like) go
  // back to the program as a terminal's would.
  static void on_output(const char* bytes, std::size_t length, void* user) {
    auto* self = static_cast<Impl*>(user);
    // The master is non-blocking, so a write may take part of an answer or none of it; the loop
    // goes on with the rest, since a program cannot make sense of half a report.
    while (length > 0) {
      ssize_t n = write(self->master, bytes, length);
      if (n > 0) {
        bytes += n;
        length -= static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        return;
      }
    }
  }

  // Waits up to timeout_ms for output, then takes all there is. True when
  // any byte arrived.
  bool pump(int timeout_ms) {
    pollfd fds[2];
    nfds_t count = 0;
    // The master is always fds[0] and the pipe, while open, fds[1]. After hang_up the master is
    // -1, which poll passes over, so the call just waits out its time.
    fds[count++] = {master, POLLIN, 0};
    if (out_pipe >= 0) fds[count++] = {out_pipe, POLLIN, 0};
    int ready = poll(fds, count, timeout_ms);
    if (ready <= 0) return false;
    bool got = false;
    char buffer[65536];
    // A hang-up with no POLLIN also goes into the read loop, which ends at the first read that
    // gives nothing: EAGAIN when the terminal is empty, another error once it has gone.
    if (fds[0].revents != 0) {
      for (;;) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
          // raw keeps the bytes as the program wrote them; the translation for an 8-bit terminal
          // goes to the emulator alone.
          raw.append(buffer, static_cast<std::size_t>(n));
          if (eight_bit) {
            const std::string translated =
                from_eight_bit(std::string_view(buffer, static_cast<std::size_t>(n)));
            vterm_input_write(vt, translated.data(), translated.size());
          } else {
            vterm_input_write(vt, buffer, static_cast<std::size_t>(n));
          }
          got = true;
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
      }
    }
    if (count > 1 && fds[1].revents != 0) {
      for (;;) {
        ssize_t n = read(out_pipe, buffer, sizeof buffer);
        if (n > 0) {
          piped.append(buffer, static_cast<std::size_t>(n));
          got = true;
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes mean that the last writer has closed the pipe, while EAGAIN leaves it open.
        // wait_exit looks for the -1 set here to know that the piped output is complete.
        if (n == 0) close_fd(out_pipe);
        break;
      }
    }
    if (!got && fds[0].revents & (POLLHUP | POLLERR)) {
      // Nothing more can come from a hung-up master; avoid spinning on it.
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms < 10 ? timeout_ms : 10));
    }
    return got;
  }

  // Looks for the child's end without blocking. A pid can be waited for once, so the result is
  // kept in reaped and status, and later calls answer from there.
  bool try_reap() {
    if (reaped) return true;
    int wait_status = 0;
    if (waitpid(pid, &wait_status, WNOHANG) == pid) {
      reaped = true;
      status = decode_wait_status(wait_status);
    }
    return reaped;
  }
};

PtyScreen::PtyScreen(const PtyOptions& options) : impl_(new Impl) {
  // Comes before the pty is opened: with one of 0 to 2 closed, the master or slave could get that
  // number, and the child's dup2 calls would then overwrite it.
  ensure_standard_descriptors();
  Impl& d = *impl_;
  std::string slave_path;
  d.master = open_master(slave_path);
  if (d.master < 0) std::abort();
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.cols);
  // The size is set before the fork, so the program finds the right one when it first asks and
  // gets no SIGWINCH for it.
  ioctl(d.master, TIOCSWINSZ, &size);
  d.slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (d.slave < 0) std::abort();

  int out_pipe[2] = {-1, -1};
  if (!options.stdout_to_pty && pipe2(out_pipe, O_CLOEXEC) != 0) std::abort();

  d.light_background = options.light_background;
  d.eight_bit = options.eight_bit;
  d.vt = vterm_new(options.rows, options.cols);
  vterm_set_utf8(d.vt, 1);
  vterm_output_set_callback(d.vt, &Impl::on_output, &d);
  d.screen = vterm_obtain_screen(d.vt);
  // The emulator keeps the address of this table and not a copy, so it has to outlive the
  // constructor; being static, it serves every screen.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &Impl::on_settermprop;
    return c;
  }();
  vterm_screen_set_callbacks(d.screen, &callbacks, &d);
  // A real terminal has the alternate screen; a program that switched to it
  // would lose its output at the end, and the tests must see that.
  vterm_screen_enable_altscreen(d.screen, options.alternate_screen ? 1 : 0);
  if (options.light_background) {
    VTermColor black;
    VTermColor white;
    vterm_color_rgb(&black, 0, 0, 0);
    vterm_color_rgb(&white, 255, 255, 255);
    vterm_state_set_default_colors(vterm_obtain_state(d.vt), &black, &white);
  }
  vterm_screen_reset(d.screen, 1);
  set_nonblocking(d.master);
  // An empty terminal is ready here: pid stays -1, and the slave stays open for take_in_child.
  if (!options.run_program) return;

  EnvList env = options.env;
  bool has_term = false;
  bool has_locale = false;
  for (const auto& entry : env) {
    has_term = has_term || entry.first == "TERM";
    // Any one of the three names from the caller holds back the default. With LC_ALL=C given, LANG
    // stays unset, as child_environment drops the inherited one.
    has_locale =
        has_locale || entry.first == "LANG" || entry.first == "LC_ALL" || entry.first == "LC_CTYPE";
  }
  if (!has_term) env.emplace_back("TERM", "xterm-256color");
  if (!has_locale) env.emplace_back("LANG", "C.UTF-8");
  // The strings and pointer arrays are built before the fork, because the child must not allocate
  // memory: another thread, such as a PtyPrinter's reader, could hold the allocator's lock at that
  // moment. argv and envp point into args and environment, which must stay unchanged until the
  // exec.
  std::vector<std::string> args = child_arguments(options.program, options.args);
  std::vector<std::string> environment = child_environment(env);
  std::vector<char*> argv = c_string_vector(args);
  std::vector<char*> envp = c_string_vector(environment);
  const char* dir = options.dir.c_str();
  const int slave = d.slave;
  const int stdout_fd = options.stdout_to_pty ? d.slave : out_pipe[1];

  d.pid = fork();
  if (d.pid == 0) {
    // The order matters: only a session leader can take a controlling terminal, so setsid precedes
    // TIOCSCTTY, and the dup2 calls precede reset_child_process, which closes everything from 3
    // up, the slave and the pipe among them.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(stdout_fd, 1);
    dup2(slave, 2);
    reset_child_process();
    if (chdir(dir) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    static const char message[] = "exec failed\r\n";
    (void)!write(2, message, sizeof message - 1);
    _exit(127);
  }
  if (d.pid < 0) std::abort();
  if (!options.stdout_to_pty) {
    // With this copy of the write end left open, the pipe would never reach its end and wait_exit
    // would use up its whole five seconds.
    close(out_pipe[1]);
    d.out_pipe = out_pipe[0];
    set_nonblocking(d.out_pipe);
  }
}

PtyScreen::~PtyScreen() {
  Impl& d = *impl_;
  if (d.pid > 0 && !d.reaped) {
    // setsid made the child the leader of its own group, so the negative pid also reaches
    // processes it started in that group. The plain kill covers a child that has not got as far as
    // setsid.
    kill(-d.pid, SIGKILL);
    kill(d.pid, SIGKILL);
    int wait_status = 0;
    while (waitpid(d.pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
  }
  vterm_free(d.vt);
  close_fd(d.out_pipe);
  close_fd(d.slave);
  close_fd(d.master);
  delete impl_;
}

void PtyScreen::send(const std::string& bytes) {
  Impl& d = *impl_;
  std::size_t sent = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // Bytes the terminal has not taken after ten seconds are dropped, and the caller is not told.
  while (sent < bytes.size() && remaining_ms(deadline) > 0) {
    ssize_t n = write(d.master, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    } else {
      d.pump(5);  // the program may be waiting for us to read before it reads again
    }
  }
}

void PtyScreen::resize(int rows, int cols) {
  Impl& d = *impl_;
  d.pump(0);  // what was drawn for the old size lands there first
  // The emulator changes before the pty does, so what the program redraws on SIGWINCH meets a
  // screen that already has the new size.
  vterm_set_size(d.vt, rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(d.master, TIOCSWINSZ, &size);
}

bool PtyScreen::wait_until(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The condition is tested before the clock, so a timeout of 0 still tests it once, and output
    // taken by the last pump still counts.
    if (done()) return true;
    int left = remaining_ms(deadline);
    if (left == 0) return false;
    impl_->pump(left);
  }
}

bool PtyScreen::wait_for_text(int row, const std::string& text, int timeout_ms) {
  return wait_until([&] { return row_text(row).find(text) != std::string::npos; }, timeout_ms);
}

bool PtyScreen::wait_for_raw_mode(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    termios modes{};
    // On the master, tcgetattr gives the modes of the line discipline it shares with the slave, so
    // the program's own change shows here.
    if (tcgetattr(impl_->master, &modes) == 0 && (modes.c_lflag & ICANON) == 0) return true;
    int left = remaining_ms(deadline);
    if (left == 0 || impl_->try_reap()) return false;
    impl_->pump(left < 5 ? left : 5);  // the mode change itself makes no output to wake us
  }
}

void PtyScreen::settle(int quiet_ms) {
  const auto limit = Clock::now() + std::chrono::seconds(10);
  // Each arrival of output starts the quiet spell anew; the ten-second limit ends the wait for a
  // program that never stops drawing.
  while (impl_->pump(quiet_ms) && remaining_ms(limit) > 0) {
  }
}

std::string PtyScreen::row_text(int row) const {
  std::string text;
  int rows = 0, cols = 0;
  vterm_get_size(impl_->vt, &rows, &cols);
  // The right half of a double-width character adds nothing, so after one a position in the text
  // no longer equals the column.
  for (int col = 1; col <= cols; ++col) text += cell(row, col).glyph;
  return text;
}

bool SeenCell::blank() const { return is_blank_glyph(glyph); }

SeenCell PtyScreen::cell(int row, int col) const {
  VTermScreenCell raw{};
  VTermPos pos{row - 1, col - 1};
  SeenCell seen;
  // A position outside the screen gives the default SeenCell, whose empty glyph differs from the "
  // " of an empty cell.
  if (!vterm_screen_get_cell(impl_->screen, pos, &raw)) return seen;
  std::string glyph;  // stays empty for the right half of a double-width character
  if (raw.chars[0] == 0) {
    glyph.push_back(' ');
  } else if (raw.chars[0] != static_cast<std::uint32_t>(-1)) {
    // A cell may hold a base character followed by combining marks; they are joined into one
    // glyph, and a zero ends the list early.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i)
      append_utf8(glyph, raw.chars[i]);
  }
  seen.glyph = std::move(glyph);
  const bool light = impl_->light_background;
  // Cells in the default colours count as 7 on 0, or as 0 on 7 with a light background.
  seen.foreground = pc_colour(raw.fg, light ? 0 : 7, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg));
  seen.background = pc_colour(raw.bg, light ? 7 : 0, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg));
  seen.default_background = VTERM_COLOR_IS_DEFAULT_BG(&raw.bg);
  seen.blink = raw.attrs.blink != 0;
  seen.bold = raw.attrs.bold != 0;
  seen.reverse = raw.attrs.reverse != 0;
  return seen;
}

int PtyScreen::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.row + 1;
}

int PtyScreen::cursor_col() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.col + 1;
}

bool PtyScreen::cursor_visible() const { return impl_->cursor_visible; }

// The reference is to the growing buffer itself, so later pumps add to what the caller sees; copy
// it to compare before and after.
const std::string& PtyScreen::raw_output() const { return impl_->raw; }

std::string PtyScreen::piped_stdout() const { return impl_->piped; }

std::string PtyScreen::output_until(const std::string& wanted, int timeout_ms) {
  Impl& d = *impl_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // The search starts where the last call stopped. If "okmore" has come in and "ok" is wanted, the
  // whole "okmore" is returned and counted as taken, so the next call will not find "more". A
  // timeout likewise returns and takes whatever is there.
  while (d.raw.find(wanted, d.taken) == std::string::npos) {
    const int left = remaining_ms(deadline);
    if (left == 0) break;
    d.pump(left < 50 ? left : 50);
  }
  std::string out = d.raw.substr(d.taken);
  d.taken = d.raw.size();
  return out;
}

termios PtyScreen::modes() const {
  termios modes{};
  // After hang_up both descriptors are -1, the call fails and the modes come back all zero.
  tcgetattr(impl_->slave >= 0 ? impl_->slave : impl_->master, &modes);
  return modes;
}

void PtyScreen::hang_up() {
  impl_->pump(0);  // what was written before goes to the emulator first
  close_fd(impl_->master);
  close_fd(impl_->slave);
}

void PtyScreen::take_in_child(std::initializer_list<int> descriptors, bool controlling) const {
  ::close(impl_->master);
  if (controlling) {
    // A newly forked child leads no process group, so setsid succeeds and leaves it without a
    // controlling terminal, as TIOCSCTTY requires.
    setsid();
    ioctl(impl_->slave, TIOCSCTTY, 0);
  }
  for (const int fd : descriptors) dup2(impl_->slave, fd);
}

int PtyScreen::wait_exit(int timeout_ms) {
  Impl& d = *impl_;
  if (d.pid < 0) return -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!d.try_reap()) {
    int left = remaining_ms(deadline);
    if (left == 0) return -1;
    // Output must be taken during the wait: a program blocked on a full terminal or pipe would
    // never get to its exit.
    d.pump(left < 10 ? left : 10);
  }
  // The pty hands the last bytes over a moment after the writer is gone.
  const auto limit = Clock::now() + std::chrono::seconds(5);
  // Goes on while bytes keep coming or the pipe has not ended. A process the program left behind
  // may hold that pipe open, hence the limit.
  while ((d.pump(50) || d.out_pipe >= 0) && remaining_ms(limit) > 0) {
  }
  return d.status;
}

int PtyScreen::child_pid() const { return impl_->pid; }

int PtyScreen::master_fd() const { return impl_->master; }

// ---------------------------------------------------------------------------

struct PtyPrinter::Impl {
  int master = -1;
  int slave = -1;  // our own hold, so the program's close is not a hang-up
  int stop_pipe[2] = {-1, -1};
  std::string path;
  // Guards received and the reads that fill it, which happen both in the reader thread and in
  // bytes().
  std::mutex mutex;
  std::string received;
  std::thread reader;

  // Takes what the master has now; called with the mutex held.
  bool drain_locked() {
    bool got = false;
    char buffer[65536];
    for (;;) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        received.append(buffer, static_cast<std::size_t>(n));
        got = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return got;
    }
  }

  void run() {
    for (;;) {
      pollfd fds[2] = {{master, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // The stop request is looked at before the output, so bytes may still be waiting when the
      // thread ends; hang_up drains them itself.
      if (fds[1].revents != 0) return;
      if (fds[0].revents != 0) {
        std::lock_guard<std::mutex> lock(mutex);
        // poll returns at once, again and again, for a master that is hung up; the pause keeps the
        // thread from spinning.
        if (!drain_locked() && (fds[0].revents & (POLLHUP | POLLERR))) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
    }
  }

  void stop() {
    // Makes a second call do nothing, as when the destructor follows hang_up. Callers stop the
    // thread before closing any descriptor, because it polls them and a closed number may be given
    // out again.
    if (!reader.joinable()) return;
    (void)!write(stop_pipe[1], "x", 1);
    reader.join();
  }
};

PtyPrinter::PtyPrinter() : impl_(new Impl) {
  ensure_standard_descriptors();
  Impl& d = *impl_;
  d.master = open_master(d.path);
  if (d.master < 0) std::abort();
  d.slave = open(d.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (d.slave < 0 || pipe2(d.stop_pipe, O_CLOEXEC) != 0) std::abort();
  // Has to come before the thread starts: a blocking read in drain_locked would hold the mutex and
  // keep bytes() waiting.
  set_nonblocking(d.master);
  d.reader = std::thread([&d] { d.run(); });
}

PtyPrinter::~PtyPrinter() {
  Impl& d = *impl_;
  d.stop();
  close_fd(d.master);
  close_fd(d.slave);
  close_fd(d.stop_pipe[0]);
  close_fd(d.stop_pipe[1]);
  delete impl_;
}

const std::string& PtyPrinter::slave_path() const { return impl_->path; }

std::string PtyPrinter::bytes() {
  Impl& d = *impl_;
  // The last bytes a program wrote reach the master a moment later; wait
  // until a short spell passes with nothing new.
  for (int round = 0; round < 100; ++round) {
    std::size_t before;
    {
      std::lock_guard<std::mutex> lock(d.mutex);
      if (d.master < 0) break;
      d.drain_locked();
      before = d.received.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::lock_guard<std::mutex> lock(d.mutex);
    d.drain_locked();
    // The size tells of new bytes whichever thread read them, as both append to received. At 30 ms
    // a round, 100 rounds end the wait after about three seconds even if output never pauses.
    if (d.received.size() == before) break;
  }
  std::lock_guard<std::mutex> lock(d.mutex);
  return d.received;
}

void PtyPrinter::stop_output() { tcflow(impl_->slave, TCOOFF); }

void PtyPrinter::hang_up() {
  Impl& d = *impl_;
  d.stop();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (d.master >= 0) d.drain_locked();
  close_fd(d.master);
  close_fd(d.slave);
}

std::unique_ptr<PtyScreen> start_screen(const std::string& dir, std::vector<std::string> args,
                                        std::vector<std::pair<std::string, std::string>> env) {
  PtyOptions options;
  options.dir = dir;
  options.args = std::move(args);
  options.env = std::move(env);
  return std::make_unique<PtyScreen>(options);
}

bool cooked(int terminal_fd) {
  termios modes{};
  if (tcgetattr(terminal_fd, &modes) != 0) return false;
  // All three flags must be set; one missing, or a descriptor whose modes cannot be read, gives
  // false.
  const tcflag_t wanted = ECHO | ICANON | ISIG;
  return (modes.c_lflag & wanted) == wanted;
}

}  // namespace plixen::test
