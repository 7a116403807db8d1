// The console owns file descriptors 0 and 1 and the process's signal
// dispositions, so every case runs in a child process with its own
// standard input and output: pipes, files, devices or a pseudo-terminal.
#include "console/text_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/forked_child.h"
#include "support/pty_screen.h"
#include "support/run_program.h"
#include "support/shown_bytes.h"
#include "support/terminal_modes.h"

namespace plixen {
namespace {

using test::ForkedChild;
using test::PtyOptions;
using test::PtyScreen;
using test::read_all;
using test::redirect;
using test::report;
using test::shown;

void console_ended(ConsoleEnd what, int error) {
  if (what == ConsoleEnd::input_ended) {
    report("END");
  } else {
    const char* name = strerrorname_np(error);
    report(std::string("OUTPUT ERROR ") + (name != nullptr ? name : std::to_string(error)));
  }
  TextConsole::instance().restore();
  ::_exit(0);
}

void start_console() { TextConsole::instance().start(console_ended); }

// A terminal for a child to take, 80x25, with no program of its own.
std::unique_ptr<PtyScreen> empty_terminal() {
  PtyOptions options;
  options.run_program = false;
  return std::make_unique<PtyScreen>(options);
}

// What the terminal shows first: the cursor hidden, then line feeds from
// the last row that scroll what it showed away (vertical tabs, which the
// line discipline passes as they are), then the screen cleared (home,
// then an erase to the end) in the console's first colours (the
// foreground, which the blanks do not show, that of the text to come).
std::string screen_taken(const std::string& foreground = "37") {
  return "\x1b[?25l\x1b[25H" + std::string(25, '\v') + "\x1b[0;" + foreground + ";40m\x1b[H\x1b[J";
}

const char* const screen_given_back = "\x1b[0m\x1b[?25h";

// Where the child's standard input comes from.
enum class In {
  terminal,       // the keyboard: the terminal, raw while the console runs
  terminal_gone,  // the keyboard, hung up once the steps are done
  pipe,           // closed once the steps are done
  file,
  dev_null,
  closed,
};

// Where its standard output goes.
enum class Out {
  terminal,       // drawn on, as an xterm
  dumb_terminal,  // a terminal that cannot address its cursor
  pipe,
  unread_pipe,  // a pipe whose reader has gone
  file,
  dev_null,
  dev_full,
  closed,
};

// Bytes for the input (typed on the keyboard, or written to the pipe) once
// the child has reported a line, or once the terminal shows a text. By the
// first step the console has the keyboard, which must then be raw.
struct Step {
  std::string after;
  std::string bytes;
  bool after_output = false;
};

Step after_report(std::string line, std::string bytes) {
  return {std::move(line), std::move(bytes)};
}
Step after_output(std::string text, std::string bytes) {
  return {std::move(text), std::move(bytes), true};
}

struct Case {
  const char* name;
  In in;
  Out out;
  std::function<void()> action;  // in the child, once the console has started
  std::string report;            // the child's lines, each ended by "\n"
  std::string output;            // all its standard output
  std::string input = {};        // a pipe's or a file's bytes from the start
  std::vector<Step> steps = {};
};

// Writes bytes with every control byte the plain path treats alike, then
// colours, moves and clears, which it drops; restore() twice is harmless.
void write_plain_mixture() {
  TextConsole& c = TextConsole::instance();
  c.draw([](ScreenModel& screen) {
    screen.clear_screen();
    screen.set_colour(14, 1);
  });
  c.write_text(std::string("A\0B\rC\nD\a\x0c\x1b\xff\t", 13));
  c.draw([](ScreenModel& screen) {
    screen.move_cursor(10, 10);
    screen.set_colour(16 + 2);
  });
  c.new_line();
  c.write_text("end");
  c.restore();
  c.restore();
}

// The same, its line written as a listing writes its rows: the text and
// its line end in one call, which must come out as the two calls do.
void write_plain_mixture_as_a_line() {
  TextConsole& c = TextConsole::instance();
  c.draw([](ScreenModel& screen) {
    screen.clear_screen();
    screen.set_colour(14, 1);
  });
  c.write_line(std::string("A\0B\rC\nD\a\x0c\x1b\xff\t", 13));
  c.write_text("end");
  c.restore();
  c.restore();
}

// Code 0 dropped, 10 and 13 each as 13 10, nothing for clears, colours or
// cursor moves, and not one escape sequence of the console's own.
const std::string plain_mixture("AB\r\nC\r\nD\a\x0c\x1b\xff\t\r\nend", 18);

// The plain path looks for codes 0, 10 and 13 many bytes at a time: each
// control byte, and bytes that only resemble one (other codes below 14,
// high bytes), at every position of texts short and long (up to three
// times sixteen bytes, a line's look), and two at once.
std::vector<std::string> texts_with_control_bytes() {
  std::vector<std::string> texts;
  for (std::size_t length = 1; length <= 40; ++length) {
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
  return texts;
}

void write_texts_with_control_bytes() {
  TextConsole& c = TextConsole::instance();
  for (const std::string& text : texts_with_control_bytes()) {
    c.write_text(text);
    c.write_text("|");
  }
  c.restore();
}

// Each text as a line of its own, with no byte written between them.
void write_lines_with_control_bytes() {
  TextConsole& c = TextConsole::instance();
  c.write_line("");
  for (const std::string& text : texts_with_control_bytes()) {
    c.write_line(text);
  }
  c.restore();
}

std::string plain_bytes(const std::string& text) {
  std::string bytes;
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      bytes += "\r\n";
    } else if (c != '\0') {
      bytes += c;
    }
  }
  return bytes;
}

std::string plain_texts_with_control_bytes() {
  std::string expected;
  for (const std::string& text : texts_with_control_bytes()) {
    expected += plain_bytes(text) + "|";
  }
  return expected;
}

std::string plain_lines_with_control_bytes() {
  std::string expected = "\r\n";
  for (const std::string& text : texts_with_control_bytes()) {
    expected += plain_bytes(text) + "\r\n";
  }
  return expected;
}

void report_keys_forever() {
  for (;;) {
    TextConsole::instance().wait_for_key();
    report(shown(TextConsole::instance().poll_key()));
  }
}

void report_ready_then_read_keys() {
  report("READY");
  for (;;) {
    TextConsole::instance().wait_for_key();
    TextConsole::instance().poll_key();
  }
}

// Reports six keys as they come, then gives the terminal back.
void report_six_keys() {
  TextConsole& c = TextConsole::instance();
  c.write_text("ready");
  report("READY");
  int keys = 0;
  while (keys < 6) {
    c.wait_for_key();
    if (const Key key = c.poll_key()) {
      report(shown(key));
      ++keys;
    }
  }
  c.restore();
  report("RESTORED");
}

// One key is taken and the rest of what was typed is held in the decoder;
// more waits, unread, in the terminal. All of it is dropped.
void discard_after_one_key() {
  TextConsole& c = TextConsole::instance();
  report("READY");
  c.wait_for_key();
  report("TOOK " + shown(c.poll_key()));
  struct pollfd typed{STDIN_FILENO, POLLIN, 0};
  ::poll(&typed, 1, -1);
  c.discard_typeahead();
  report("DISCARDED");
  Key key;
  while (!key) {
    c.wait_for_key();
    key = c.poll_key();
  }
  report(shown(key));
  c.restore();
}

void write_then_flush() {
  TextConsole::instance().write_text("lost");
  TextConsole::instance().flush();
  report("NOT REPORTED");
}

void write_hello() {
  TextConsole& c = TextConsole::instance();
  c.draw([](ScreenModel& screen) {
    screen.clear_screen();
    screen.set_colour(14, 1);
  });
  c.write_text("Hello");
  c.restore();
}

// The screen goes out before the read waits for a key.
void write_hello_then_wait_for_a_key() {
  TextConsole& c = TextConsole::instance();
  c.draw([](ScreenModel& screen) {
    screen.clear_screen();
    screen.set_colour(14, 1);
  });
  c.write_text("Hello");
  report(shown(c.poll_key()));
  c.write_text("!");
  c.restore();
}

const std::string redirected_keys("a\x1b[5~\0\r", 7);
const char* const keys_one_byte_each = "a\n<1b>\n[\n5\n~\n<00>\n<0d>\nEND\n";

const Case cases[] = {
    {"PlainBytesToAPipe", In::dev_null, Out::pipe, write_plain_mixture, "", plain_mixture},
    {"PlainBytesToAFile", In::dev_null, Out::file, write_plain_mixture, "", plain_mixture},
    // Each byte as the glyph the screen shows (code 0 a blank, Esc an
    // arrow, 255 a no-break space, the tab blanks up to column 9, then the
    // text's last byte, a code 0), the moves a line cannot make (code 12)
    // left out; the line discipline turns each line feed into CR LF.
    {"PlainLineToAPipe", In::dev_null, Out::pipe, write_plain_mixture_as_a_line, "", plain_mixture},
    {"PlainGlyphsToADumbTerminal", In::dev_null, Out::dumb_terminal, write_plain_mixture, "",
     "A B\r\r\nC\r\r\nD\a\u2190\u00a0     \x20\r\r\nend"},
    {"PlainGlyphLineToADumbTerminal", In::dev_null, Out::dumb_terminal,
     write_plain_mixture_as_a_line, "", "A B\r\r\nC\r\r\nD\a\u2190\u00a0     \x20\r\r\nend"},
    {"ControlBytesAnywhereToAPipe", In::dev_null, Out::pipe, write_texts_with_control_bytes, "",
     plain_texts_with_control_bytes()},
    {"ControlBytesAnywhereInLinesToAPipe", In::dev_null, Out::pipe, write_lines_with_control_bytes,
     "", plain_lines_with_control_bytes()},
    {"ScreenDrawnOnATerminal", In::dev_null, Out::terminal, write_hello, "",
     // The blank the cursor is about to show on is drawn in its own colours.
     // The xterm entry has eight colours: bright yellow is bold brown, and
     // the grey after it ends the bold by a reset, shorter than 22;37;40.
     screen_taken("1;33") + "\x1b[44mHello\x1b[0;37;40m \x1b[D" + screen_given_back},
    {"ScreenOutBeforeTheReadWaits",
     In::pipe,
     Out::terminal,
     write_hello_then_wait_for_a_key,
     "k\n",
     screen_taken("1;33") + "\x1b[44mHello!\x1b[0;37;40m \x1b[D" + screen_given_back,
     "",
     {after_output("Hello", "k")}},
    // Redirected input gives one byte at a time, Esc sequences and code 0
    // included, then ends.
    {"KeysFromAPipe", In::pipe, Out::dev_null, report_keys_forever, keys_one_byte_each, "",
     redirected_keys},
    {"KeysFromAFile", In::file, Out::dev_null, report_keys_forever, keys_one_byte_each, "",
     redirected_keys},
    {"KeysFromDevNull", In::dev_null, Out::dev_null, report_keys_forever, "END\n", ""},
    {"KeysFromAClosedInput", In::closed, Out::dev_null, report_keys_forever, "END\n", ""},
    // Keys decoded, Ctrl+C / Ctrl+Z / Ctrl+\ as plain bytes, a lone Esc
    // after its delay.
    {"KeyboardWithOutputToAPipe",
     In::terminal,
     Out::pipe,
     report_six_keys,
     "READY\n<03>\n<1a>\n<1c>\n<00>I\nq\n<1b>\nRESTORED\n",
     "ready",
     "",
     {after_report("READY", "\x03\x1a\x1c"), after_report("READY", "\x1b[5~"),
      after_report("READY", "q"), after_report("READY", "\x1b")}},
    {"DiscardTypeaheadDropsPendingKeys",
     In::terminal,
     Out::dev_null,
     discard_after_one_key,
     "READY\nTOOK a\nDISCARDED\nq\n",
     "",
     "",
     {after_report("READY", "ab\x1b["), after_report("TOOK a", "xyz"),
      after_report("DISCARDED", "q")}},
    {"KeyboardGoneEndsInput",
     In::terminal_gone,
     Out::dev_null,
     report_ready_then_read_keys,
     "READY\nEND\n",
     "",
     "",
     {after_report("READY", "")}},
    // A refused write is reported, not fatal (not SIGPIPE either).
    {"OutputToAnUnreadPipe", In::dev_null, Out::unread_pipe, write_then_flush,
     "OUTPUT ERROR EPIPE\n", ""},
    {"OutputToAFullDevice", In::dev_null, Out::dev_full, write_then_flush, "OUTPUT ERROR ENOSPC\n",
     ""},
    {"OutputToAClosedDescriptor", In::dev_null, Out::closed, write_then_flush,
     "OUTPUT ERROR EBADF\n", ""},
};

class TextConsoleCaseTest : public ::testing::TestWithParam<Case> {};

TEST_P(TextConsoleCaseTest, GivesWhatItShould) {
  const Case& c = GetParam();
  const bool keyboard = c.in == In::terminal || c.in == In::terminal_gone;
  const bool screen = c.out == Out::terminal || c.out == Out::dumb_terminal;
  std::unique_ptr<PtyScreen> terminal;
  if (keyboard || screen) terminal = empty_terminal();
  const test::ScratchDir scratch("plixen-console");
  const std::string input_file = scratch.write_file("input", c.input);
  const std::string output_file = scratch.path("output");
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  if (c.in == In::pipe) {
    ASSERT_EQ(::pipe(in_pipe), 0);
    ASSERT_EQ(::write(in_pipe[1], c.input.data(), c.input.size()),
              static_cast<ssize_t>(c.input.size()));
  }
  if (c.out == Out::pipe || c.out == Out::unread_pipe) {
    ASSERT_EQ(::pipe(out_pipe), 0);
  }
  if (c.out == Out::unread_pipe) test::close_fd(out_pipe[0]);
  const termios before = terminal ? terminal->modes() : termios{};

  ForkedChild child([&] {
    ::unsetenv("ESCDELAY");
    ::setenv("TERM", c.out == Out::dumb_terminal ? "dumb" : "xterm", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_CTYPE");
    // Not the controlling terminal when it hangs up: no hangup signal. As
    // the controlling terminal, Ctrl+C would make a real SIGINT were ISIG
    // left on.
    const bool controlling = c.in != In::terminal_gone;
    if (keyboard && screen) {
      terminal->take_in_child({0, 1}, controlling);
    } else if (keyboard) {
      terminal->take_in_child({0}, controlling);
    } else if (screen) {
      terminal->take_in_child({1}, true);
    }
    switch (c.in) {
      case In::pipe:
        ::close(in_pipe[1]);
        redirect(0, in_pipe[0]);
        break;
      case In::file: redirect(0, ::open(input_file.c_str(), O_RDONLY)); break;
      case In::dev_null: redirect(0, ::open("/dev/null", O_RDONLY)); break;
      case In::closed: ::close(0); break;
      case In::terminal:
      case In::terminal_gone: break;
    }
    switch (c.out) {
      case Out::pipe:
        ::close(out_pipe[0]);
        redirect(1, out_pipe[1]);
        break;
      case Out::unread_pipe: redirect(1, out_pipe[1]); break;
      case Out::file:
        redirect(1, ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        break;
      case Out::dev_null: redirect(1, ::open("/dev/null", O_WRONLY)); break;
      case Out::dev_full: redirect(1, ::open("/dev/full", O_WRONLY)); break;
      case Out::closed: ::close(1); break;
      case Out::terminal:
      case Out::dumb_terminal: break;
    }
    start_console();
    c.action();
  });
  test::close_fd(in_pipe[0]);
  test::close_fd(out_pipe[1]);

  bool first = true;
  for (const Step& step : c.steps) {
    if (step.after_output) {
      ASSERT_TRUE(terminal->wait_until(
          [&] { return terminal->raw_output().find(step.after) != std::string::npos; }, 5000))
          << shown(terminal->raw_output());
    } else {
      ASSERT_TRUE(child.wait_for(step.after)) << child.lines();
    }
    if (first && keyboard) {
      EXPECT_TRUE(test::is_raw(terminal->modes()));
      if (!screen) {
        EXPECT_EQ(terminal->modes().c_oflag, before.c_oflag);
      }
    }
    first = false;
    if (keyboard) {
      terminal->send(step.bytes);
    } else {
      ASSERT_EQ(::write(in_pipe[1], step.bytes.data(), step.bytes.size()),
                static_cast<ssize_t>(step.bytes.size()));
    }
  }
  test::close_fd(in_pipe[1]);
  if (c.in == In::terminal_gone) terminal->hang_up();

  std::string output;
  if (out_pipe[0] >= 0) output = read_all(out_pipe[0]);
  test::close_fd(out_pipe[0]);
  EXPECT_EQ(child.wait_exit(), 0);
  if (c.out == Out::file) output = test::read_file(output_file);
  if (screen) {
    terminal->wait_until([&] { return terminal->raw_output().size() >= c.output.size(); }, 5000);
    terminal->settle(20);
    output = terminal->raw_output();
  }
  EXPECT_EQ(output, c.output) << shown(output);
  EXPECT_EQ(child.lines(), c.report);
  if (c.in == In::terminal) {
    EXPECT_TRUE(test::same_modes(terminal->modes(), before));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextConsoleCaseTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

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

// With neither side a terminal the key read blocks in read itself: a signal
// that interrupts it (a resize, a continue) is no key and no end, and an
// input someone left non-blocking is waited for, not taken as ended.
TEST(TextConsoleTest, RedirectedReadOutlastsSignalsAndNonBlockingInput) {
  for (const bool non_blocking : {false, true}) {
    SCOPED_TRACE(non_blocking ? "non-blocking" : "blocking");
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    ForkedChild child([&] {
      ::close(in[1]);
      redirect(0, in[0]);
      if (non_blocking) {
        ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
      }
      redirect(1, ::open("/dev/null", O_WRONLY));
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
      ::kill(child.pid(), SIGWINCH);
      ::kill(child.pid(), SIGCONT);
    }
    // A child that took a signal for the end is gone: the write must fail
    // here, not kill the test.
    struct sigaction ignore{};
    struct sigaction old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    EXPECT_EQ(::write(in[1], "k", 1), 1);
    ::sigaction(SIGPIPE, &old, nullptr);
    ::close(in[1]);
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_EQ(child.lines(), "READY\nk\nEND\n");
  }
}

// A lone Esc is a key only once its delay has passed with nothing after it.
TEST(TextConsoleTest, LoneEscWaitsItsDelay) {
  const auto terminal = empty_terminal();
  ForkedChild child([&] {
    ::unsetenv("ESCDELAY");
    terminal->take_in_child({0}, true);
    redirect(1, ::open("/dev/null", O_WRONLY));
    start_console();
    report("READY");
    Key key;
    while (!key) {
      TextConsole::instance().wait_for_key();
      key = TextConsole::instance().poll_key();
    }
    report(shown(key));
    TextConsole::instance().restore();
  });
  ASSERT_TRUE(child.wait_for("READY"));
  const auto typed = std::chrono::steady_clock::now();
  terminal->send("\x1b");
  ASSERT_TRUE(child.wait_for("<1b>"));
  EXPECT_GE(std::chrono::steady_clock::now() - typed, std::chrono::milliseconds(40));
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_EQ(child.lines(), "READY\n<1b>\n");
}

// The console on a terminal for both keys and screen, waiting for keys.
void draw_then_read_keys() {
  ::setenv("TERM", "xterm", 1);
  start_console();
  TextConsole::instance().draw([](ScreenModel& screen) { screen.clear_screen(); });
  TextConsole::instance().flush();
  report("READY");
  for (;;) {
    TextConsole::instance().wait_for_key();
    TextConsole::instance().poll_key();
  }
}

// A kill while the keyboard is raw and the cursor hidden: the handler gives
// the terminal back, then the program dies of the same signal.
TEST(TextConsoleTest, TerminatingSignalsRestoreThenKill) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    const auto terminal = empty_terminal();
    const termios before = terminal->modes();
    ForkedChild child([&] {
      terminal->take_in_child({0, 1}, true);
      draw_then_read_keys();
    });
    ASSERT_TRUE(child.wait_for("READY"));
    EXPECT_TRUE(test::is_raw(terminal->modes()));
    ::kill(child.pid(), sig);
    EXPECT_EQ(child.wait_exit(), 128 + sig);
    EXPECT_TRUE(test::same_modes(terminal->modes(), before));
    const std::string out = terminal->output_until(screen_given_back);
    ASSERT_GE(out.size(), 10u);
    EXPECT_EQ(out.substr(out.size() - 10), screen_given_back);
  }
}

// The console on a terminal for both keys and screen until q is typed.
void draw_until_q(const char* left, const char* right) {
  ::setenv("TERM", "xterm", 1);
  start_console();
  TextConsole& c = TextConsole::instance();
  c.draw([](ScreenModel& screen) { screen.clear_screen(); });
  c.write_text(left);
  if (right != nullptr) {
    c.draw([](ScreenModel& screen) { screen.move_cursor(1, 70); });
    c.write_text(right);
  }
  c.flush();
  report("READY");
  for (;;) {
    c.wait_for_key();
    if (c.poll_key() == Key::character('q')) break;
  }
  c.restore();
  report("DONE");
}

// A stop gives the shell its terminal back, the cursor on a line of its
// own below the screen; the resume takes it again, hides the cursor and
// repaints the whole screen.
TEST(TextConsoleTest, StopRestoresAndContinueRepaints) {
  const auto terminal = empty_terminal();
  const termios before = terminal->modes();
  // Not in a session of its own: the kernel would discard a stop signal
  // sent to a process group with no parent in the session.
  ForkedChild child([&] {
    terminal->take_in_child({0, 1}, false);
    draw_until_q("page one", nullptr);
  });
  ASSERT_TRUE(child.wait_for("READY"));
  terminal->output_until("page one");
  ::kill(child.pid(), SIGTSTP);
  ASSERT_TRUE(child.wait_stopped());
  EXPECT_TRUE(test::same_modes(terminal->modes(), before));
  // The colours reset and the cursor shown at the start of the row below
  // "page one", where the shell's word of the stop goes.
  EXPECT_EQ(terminal->output_until("\x1b[?25h"), "\x1b[0m\x1b[1H\v\x1b[?25h");

  ::kill(child.pid(), SIGCONT);
  const std::string repaint = terminal->output_until("page one");
  EXPECT_TRUE(test::is_raw(terminal->modes()));
  EXPECT_EQ(repaint.rfind("\x1b[?25l", 0), 0u) << shown(repaint);
  EXPECT_NE(repaint.find("\x1b[H\x1b[J"), std::string::npos) << shown(repaint);
  EXPECT_NE(repaint.find("page one"), std::string::npos) << shown(repaint);
  terminal->send("q");
  ASSERT_TRUE(child.wait_for("DONE"));
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_TRUE(test::same_modes(terminal->modes(), before));
}

// A resize repaints the whole screen for the new size, drawing nothing
// outside it.
TEST(TextConsoleTest, ResizeRepaintsForTheNewSize) {
  const auto terminal = empty_terminal();
  ForkedChild child([&] {
    terminal->take_in_child({0, 1}, true);
    draw_until_q("left", "right");
  });
  ASSERT_TRUE(child.wait_for("READY"));
  EXPECT_NE(terminal->output_until("right").find("right"), std::string::npos);
  terminal->resize(20, 60);  // the child gets SIGWINCH
  const std::string repaint = terminal->output_until("left");
  EXPECT_NE(repaint.find("\x1b[H\x1b[J"), std::string::npos) << shown(repaint);
  EXPECT_EQ(repaint.find("right"), std::string::npos) << shown(repaint);
  terminal->send("q");
  EXPECT_EQ(child.wait_exit(), 0);
}

}  // namespace
}  // namespace plixen
