// The console owns file descriptors 0 and 1 and the process's signal
// dispositions, so every case runs in a child process with its own
// standard input and output: pipes, files or a pseudo-terminal.
#include "console/text_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace plixen {
namespace {

int report_fd = -1;  // in the child: where it tells the test what happened

void report(const std::string& line) {
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t n = ::write(report_fd, text.data(), text.size());
}

// Bytes as lines: printable bytes as they are, others as <hex>.
std::string shown(const std::string& bytes) {
  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b > 32 && b < 127) {
      s += c;
    } else {
      s += '<';
      s += hex[b >> 4];
      s += hex[b & 15];
      s += '>';
    }
  }
  return s;
}

// A key as the PC's keyboard buffer holds it: the character, or code 0 and
// the scan code for an extended key ("" for none).
std::string shown(Key key) {
  if (!key) return "";
  std::string text;
  if (key.is_extended()) text += '\0';
  text += static_cast<char>(key.code());
  return shown(text);
}

void console_ended(ConsoleEnd what, int error) {
  if (what == ConsoleEnd::input_ended) {
    report("END");
  } else {
    report(std::string("OUTPUT ERROR ") + (error == EPIPE ? "EPIPE" : std::to_string(error)));
  }
  TextConsole::instance().restore();
  ::_exit(0);
}

void start_console() { TextConsole::instance().start(console_ended); }

struct Pty {
  int master = -1;
  int slave = -1;
  std::string slave_name;
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
      return;
    }
    slave_name = ::ptsname(master);
    slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(master, TIOCSWINSZ, &size);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  struct termios modes() const {
    struct termios t {};
    ::tcgetattr(slave, &t);
    return t;
  }
  void type(const std::string& bytes) const {
    [[maybe_unused]] const ssize_t n = ::write(master, bytes.data(), bytes.size());
  }
};

// Makes the pty the child's controlling terminal, so that ISIG, were it left
// on, would turn Ctrl+C into a real SIGINT.
void take_as_controlling_terminal(const Pty& pty) {
  ::close(pty.master);
  ::setsid();
  ::ioctl(pty.slave, TIOCSCTTY, 0);
}

struct Child {
  pid_t pid = -1;
  int report = -1;  // read end
  std::string lines;

  // Reads the child's report until `line` shows up (or the timeout passes).
  bool wait_for(const std::string& line, int timeout_ms = 5000) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (lines.find(line + "\n") == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            give_up - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return false;
      struct pollfd p {
        report, POLLIN, 0
      };
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[512];
      const ssize_t n = ::read(report, buf, sizeof buf);
      if (n <= 0) return lines.find(line + "\n") != std::string::npos;
      lines.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  // The exit status, or 128 + signal.
  int wait_exit() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    char buf[512];
    ssize_t n;
    while ((n = ::read(report, buf, sizeof buf)) > 0)
      lines.append(buf, static_cast<std::size_t>(n));
    ::close(report);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

// Runs `body` in a child whose standard input and output `setup` arranges.
Child spawn(const std::function<void()>& setup, const std::function<void()>& body) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  Child child;
  child.pid = ::fork();
  if (child.pid == 0) {
    ::close(fds[0]);
    report_fd = fds[1];
    ::alarm(20);  // a hung case dies rather than hanging the suite
    const struct rlimit no_core {};
    ::setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT would leave a core file
    setup();
    body();
    ::_exit(0);
  }
  ::close(fds[1]);
  child.report = fds[0];
  return child;
}

// What the master side of a pty receives, read until it holds `wanted`
// (or five seconds pass).
std::string read_until(const Pty& pty, const std::string& wanted) {
  std::string out;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (out.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    struct pollfd p {
      pty.master, POLLIN, 0
    };
    if (::poll(&p, 1, 50) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(pty.master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

void redirect(int fd, int to) {
  ::dup2(to, fd);
  ::close(to);
}

std::string read_all(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

bool is_raw(const struct termios& t) {
  return (t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 &&
         (t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT)) == 0 &&
         t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0;
}

bool same_modes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

TEST(TextConsoleTest, EscDelayFromEnvironment) {
  const struct {
    const char* value;
    Millis ms;
  } cases[] = {
      {nullptr, 50}, {"", 50},       {"abc", 50}, {"25x", 50},     {"-5", 50},
      {"25", 25},    {"1000", 1000}, {"0", 5},    {"99999", 2000}, {"99999999999999999999", 2000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(esc_delay_from(c.value), c.ms) << (c.value ? c.value : "(unset)");
  }
}

// Redirected standard output gets the bytes of the text and line ends only:
// code 0 dropped, 10 and 13 each as 13 10, nothing for clears, colours or
// cursor moves, and not one escape sequence of the console's own.
TEST(TextConsoleTest, RedirectedOutputIsPlainBytes) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  Child child = spawn(
      [&] {
        ::close(out[0]);
        redirect(1, out[1]);
        redirect(0, ::open("/dev/null", O_RDONLY));
      },
      [] {
        start_console();
        TextConsole& c = TextConsole::instance();
        c.clear_screen();
        c.set_colour(14, 1);
        c.write_text(std::string("A\0B\rC\nD\a\x0c\x1b\xff\t", 13));
        c.move_cursor(10, 10);
        c.set_colour(16 + 2);
        c.new_line();
        c.write_text("end");
        c.restore();
        c.restore();  // twice is harmless
      });
  ::close(out[1]);
  const std::string got = read_all(out[0]);
  ::close(out[0]);
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_EQ(got, std::string("AB\r\nC\r\nD\a\x0c\x1b\xff\t\r\nend", 18));
}

// The plain path looks for codes 0, 10 and 13 a word at a time: each
// control byte, and bytes that only resemble one (other codes below 14,
// high bytes), at every position of texts short and long, and two at once.
TEST(TextConsoleTest, RedirectedOutputConvertsControlBytesAnywhere) {
  std::vector<std::string> texts;
  for (std::size_t length = 1; length <= 26; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char c : {'\0', '\n', '\r', '\t', '\x01', '\x0e', '\x80', '\xff'}) {
        std::string text(length, 'x');
        text[at] = c;
        texts.push_back(text);
        text[length - 1 - at] = '\r';
        texts.push_back(text);
      }
    }
  }
  std::string expected;
  for (const std::string& text : texts) {
    for (const char c : text) {
      if (c == '\n' || c == '\r') {
        expected += "\r\n";
      } else if (c != '\0') {
        expected += c;
      }
    }
    expected += "|";
  }

  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  Child child = spawn(
      [&] {
        ::close(out[0]);
        redirect(1, out[1]);
        redirect(0, ::open("/dev/null", O_RDONLY));
      },
      [&] {
        start_console();
        TextConsole& c = TextConsole::instance();
        for (const std::string& text : texts) {
          c.write_text(text);
          c.write_text("|");
        }
        c.restore();
      });
  ::close(out[1]);
  const std::string got = read_all(out[0]);
  ::close(out[0]);
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_EQ(got, expected);
}

TEST(TextConsoleTest, RedirectedInputGivesOneByteAtATimeThenEnds) {
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  const std::string keys("a\x1b[5~\0\r", 7);
  ASSERT_EQ(::write(in[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  ::close(in[1]);
  Child child = spawn(
      [&] {
        redirect(0, in[0]);
        redirect(1, ::open("/dev/null", O_WRONLY));
      },
      [] {
        start_console();
        for (;;) {
          TextConsole::instance().wait_for_key();
          report(shown(TextConsole::instance().poll_key()));
        }
      });
  ::close(in[0]);
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_EQ(child.lines, "a\n<1b>\n[\n5\n~\n<00>\n<0d>\nEND\n");
}

// With neither side a terminal the key read blocks in read itself: a signal
// that interrupts it (a resize, a continue) is no key and no end, and an
// input someone left non-blocking is waited for, not taken as ended.
TEST(TextConsoleTest, RedirectedReadOutlastsSignalsAndNonBlockingInput) {
  for (const bool non_blocking : {false, true}) {
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    Child child = spawn(
        [&] {
          ::close(in[1]);
          redirect(0, in[0]);
          if (non_blocking) {
            ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
          }
          redirect(1, ::open("/dev/null", O_WRONLY));
        },
        [] {
          start_console();
          report("READY");
          for (;;) {
            report(shown(TextConsole::instance().poll_key()));
          }
        });
    ::close(in[0]);
    ASSERT_TRUE(child.wait_for("READY"));
    for (int i = 0; i < 3; ++i) {
      ::usleep(20'000);
      ::kill(child.pid, SIGWINCH);
      ::kill(child.pid, SIGCONT);
    }
    // A child that took a signal for the end is gone: the write must fail
    // here, not kill the test.
    struct sigaction ignore {};
    struct sigaction old {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    EXPECT_EQ(::write(in[1], "k", 1), 1);
    ::sigaction(SIGPIPE, &old, nullptr);
    ::close(in[1]);
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_EQ(child.lines, "READY\nk\nEND\n") << (non_blocking ? "non-blocking" : "blocking");
  }
}

TEST(TextConsoleTest, ClosedOutputPipeIsReportedNotFatal) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);
  Child child = spawn(
      [&] {
        redirect(1, out[1]);
        redirect(0, ::open("/dev/null", O_RDONLY));
      },
      [] {
        start_console();
        TextConsole::instance().write_text("lost");
        TextConsole::instance().flush();
        report("NOT REPORTED");
      });
  ::close(out[1]);
  EXPECT_EQ(child.wait_exit(), 0);  // not killed by SIGPIPE
  EXPECT_EQ(child.lines, "OUTPUT ERROR EPIPE\n");
}

// Keys from the keyboard with output to a file: raw mode, keys decoded,
// Ctrl+C / Ctrl+Z / Ctrl+\ as plain bytes, a lone Esc after its delay, and
// the terminal's modes exactly as they were after restore().
TEST(TextConsoleTest, KeyboardInRawModeWithOutputRedirected) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const struct termios before = pty.modes();
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  Child child = spawn(
      [&] {
        take_as_controlling_terminal(pty);
        ::dup2(pty.slave, 0);
        ::close(out[0]);
        redirect(1, out[1]);
      },
      [] {
        start_console();
        TextConsole& c = TextConsole::instance();
        c.write_text("ready");
        report("READY");
        std::vector<Key> keys;
        while (keys.size() < 6) {
          c.wait_for_key();
          const Key key = c.poll_key();
          if (key) {
            report(shown(key));
            keys.push_back(key);
          }
        }
        c.restore();
        report("RESTORED");
        for (;;) pause();
      });
  ::close(out[1]);
  ASSERT_TRUE(child.wait_for("READY"));
  EXPECT_TRUE(is_raw(pty.modes()));
  EXPECT_EQ(pty.modes().c_oflag, before.c_oflag);
  pty.type("\x03\x1a\x1c");
  pty.type("\x1b[5~");
  pty.type("q");
  const auto typed = std::chrono::steady_clock::now();
  pty.type("\x1b");
  ASSERT_TRUE(child.wait_for("RESTORED"));
  const auto waited = std::chrono::steady_clock::now() - typed;
  EXPECT_GE(waited, std::chrono::milliseconds(40));  // the lone Esc waits its delay
  EXPECT_TRUE(same_modes(pty.modes(), before));
  ::kill(child.pid, SIGKILL);
  child.wait_exit();
  EXPECT_EQ(child.lines, "READY\n<03>\n<1a>\n<1c>\n<00>I\nq\n<1b>\nRESTORED\n");
  EXPECT_EQ(read_all(out[0]), "ready");
  ::close(out[0]);
}

TEST(TextConsoleTest, DiscardTypeaheadDropsPendingKeys) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  Child child = spawn(
      [&] {
        ::close(pty.master);
        ::dup2(pty.slave, 0);
        redirect(1, ::open("/dev/null", O_WRONLY));
      },
      [] {
        start_console();
        TextConsole& c = TextConsole::instance();
        report("READY");
        c.wait_for_key();
        report("TOOK " + shown(c.poll_key()));  // the rest is held in the decoder
        struct pollfd typed {
          STDIN_FILENO, POLLIN, 0
        };
        ::poll(&typed, 1, -1);  // and more waits, unread, in the terminal
        c.discard_typeahead();
        report("DISCARDED");
        Key key;
        while (!key) {
          c.wait_for_key();
          key = c.poll_key();
        }
        report(shown(key));
        c.restore();
      });
  ASSERT_TRUE(child.wait_for("READY"));
  pty.type("ab\x1b[");
  ASSERT_TRUE(child.wait_for("TOOK a"));
  pty.type("xyz");
  ASSERT_TRUE(child.wait_for("DISCARDED"));
  pty.type("q");
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_EQ(child.lines, "READY\nTOOK a\nDISCARDED\nq\n");
}

TEST(TextConsoleTest, KeyboardGoneEndsInput) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  Child child = spawn(
      [&] {
        ::close(pty.master);   // so that the parent's close hangs the terminal up
        ::dup2(pty.slave, 0);  // not the controlling terminal: no hangup signal
        redirect(1, ::open("/dev/null", O_WRONLY));
      },
      [] {
        start_console();
        report("READY");
        for (;;) {
          TextConsole::instance().wait_for_key();
          TextConsole::instance().poll_key();
        }
      });
  ASSERT_TRUE(child.wait_for("READY"));
  ::close(pty.master);
  pty.master = -1;
  ::close(pty.slave);
  pty.slave = -1;
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_EQ(child.lines, "READY\nEND\n");
}

// Output to a terminal with keys from a file: the screen goes out before
// the read waits, with the cursor hidden during the run and shown at the
// end, and no alternate screen.
TEST(TextConsoleTest, TerminalOutputWithRedirectedInput) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  Child child = spawn(
      [&] {
        take_as_controlling_terminal(pty);
        ::dup2(pty.slave, 1);
        ::close(in[1]);
        redirect(0, in[0]);
      },
      [] {
        start_console();
        TextConsole& c = TextConsole::instance();
        c.clear_screen();
        c.set_colour(14, 1);
        c.write_text("Hello");
        report(shown(c.poll_key()));
        c.write_text("!");
        c.restore();
      });
  ::close(in[0]);
  const std::string first = read_until(pty, "Hello");
  // The line feeds that scroll what the terminal showed away come out of
  // the line discipline as CR LF.
  std::string scroll;
  for (int row = 0; row < 25; ++row) scroll += "\r\n";
  EXPECT_EQ(first, "\x1b[?25l\x1b[25H" + scroll + "\x1b[0;37;40m\x1b[H\x1b[2J\x1b[93;44mHello");
  ASSERT_EQ(::write(in[1], "k", 1), 1);
  ::close(in[1]);
  EXPECT_EQ(child.wait_exit(), 0);
  const std::string rest = read_until(pty, "\x1b[?25h");
  EXPECT_EQ(rest, "!\x1b[0m\x1b[?25h");
  EXPECT_EQ(child.lines, "k\n");
}

// A kill while the keyboard is raw and the cursor hidden: the handler gives
// the terminal back, then the program dies of the same signal.
TEST(TextConsoleTest, TerminatingSignalsRestoreThenKill) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    const struct termios before = pty.modes();
    Child child = spawn(
        [&] {
          take_as_controlling_terminal(pty);
          ::dup2(pty.slave, 0);
          ::dup2(pty.slave, 1);
        },
        [] {
          start_console();
          TextConsole::instance().clear_screen();
          TextConsole::instance().flush();
          report("READY");
          for (;;) {
            TextConsole::instance().wait_for_key();
            TextConsole::instance().poll_key();
          }
        });
    ASSERT_TRUE(child.wait_for("READY"));
    EXPECT_TRUE(is_raw(pty.modes()));
    ::kill(child.pid, sig);
    EXPECT_EQ(child.wait_exit(), 128 + sig) << strsignal(sig);
    EXPECT_TRUE(same_modes(pty.modes(), before)) << strsignal(sig);
    const std::string out = read_until(pty, "\x1b[0m\x1b[?25h");
    EXPECT_EQ(out.substr(out.size() - 10), "\x1b[0m\x1b[?25h") << strsignal(sig);
  }
}

// A stop gives the shell its terminal back; the resume takes it again,
// hides the cursor and repaints the whole screen.
TEST(TextConsoleTest, StopRestoresAndContinueRepaints) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const struct termios before = pty.modes();
  Child child = spawn(
      [&] {
        ::close(pty.master);
        ::dup2(pty.slave, 0);
        ::dup2(pty.slave, 1);
      },
      [] {
        start_console();
        TextConsole& c = TextConsole::instance();
        c.clear_screen();
        c.write_text("page one");
        c.flush();
        report("READY");
        for (;;) {
          c.wait_for_key();
          if (c.poll_key() == Key::character('q')) break;
        }
        c.restore();
        report("DONE");
      });
  ASSERT_TRUE(child.wait_for("READY"));
  read_until(pty, "page one");
  ::kill(child.pid, SIGTSTP);
  int status = 0;
  ASSERT_EQ(::waitpid(child.pid, &status, WUNTRACED), child.pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(same_modes(pty.modes(), before));
  EXPECT_EQ(read_until(pty, "\x1b[?25h"), "\x1b[0m\x1b[?25h");

  ::kill(child.pid, SIGCONT);
  const std::string repaint = read_until(pty, "page one");
  EXPECT_TRUE(is_raw(pty.modes()));
  EXPECT_EQ(repaint.rfind("\x1b[?25l", 0), 0u) << shown(repaint);
  EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos) << shown(repaint);
  EXPECT_NE(repaint.find("page one"), std::string::npos) << shown(repaint);
  pty.type("q");
  ASSERT_TRUE(child.wait_for("DONE"));
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_TRUE(same_modes(pty.modes(), before));
}

// A resize repaints the whole screen for the new size, drawing nothing
// outside it.
TEST(TextConsoleTest, ResizeRepaintsForTheNewSize) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  Child child = spawn(
      [&] {
        take_as_controlling_terminal(pty);
        ::dup2(pty.slave, 0);
        ::dup2(pty.slave, 1);
      },
      [] {
        start_console();
        TextConsole& c = TextConsole::instance();
        c.clear_screen();
        c.write_text("left");
        c.move_cursor(1, 70);
        c.write_text("right");
        c.flush();
        report("READY");
        for (;;) {
          c.wait_for_key();
          if (c.poll_key() == Key::character('q')) break;
        }
        c.restore();
      });
  ASSERT_TRUE(child.wait_for("READY"));
  EXPECT_NE(read_until(pty, "right").find("right"), std::string::npos);
  struct winsize size {};
  size.ws_row = 20;
  size.ws_col = 60;
  ::ioctl(pty.master, TIOCSWINSZ, &size);  // the child gets SIGWINCH
  const std::string repaint = read_until(pty, "left");
  EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos) << shown(repaint);
  EXPECT_EQ(repaint.find("right"), std::string::npos) << shown(repaint);
  pty.type("q");
  EXPECT_EQ(child.wait_exit(), 0);
}

}  // namespace
}  // namespace plixen
