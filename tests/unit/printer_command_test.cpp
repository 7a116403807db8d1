// A command as the printer, with real shells and short limits: what reaches
// it, how each way of ending counts, and that it never outlives the job.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "printer/printer_command.h"

#include "support/files.h"

namespace plixen {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds short_limit{300};

// Every byte value, and more than one chunk of them.
std::string all_bytes(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

// Sends `bytes`, then finishes; the first failure is the result.
CommandResult print(PrinterCommand& command, const std::string& bytes) {
  for (const char byte : bytes) {
    if (const CommandResult failure = command.put(static_cast<unsigned char>(byte))) return failure;
    EXPECT_TRUE(command.running());
  }
  return command.finish();
}

// This test's children (a test that reaps orphans may hold some more).
std::set<pid_t> children() {
  std::istringstream list(
      test::read_file("/proc/self/task/" + std::to_string(::gettid()) + "/children"));
  std::set<pid_t> pids;
  for (pid_t pid = 0; list >> pid;) pids.insert(pid);
  return pids;
}

// Starts `text`; the command's shell is the child that came with it.
pid_t start_shell(PrinterCommand& command, const std::string& text) {
  const std::set<pid_t> before = children();
  EXPECT_EQ(command.start(text), std::nullopt);
  std::set<pid_t> after = children();
  for (const pid_t pid : before) after.erase(pid);
  EXPECT_EQ(after.size(), 1U);
  return after.empty() ? -1 : *after.begin();
}

// Neither running nor a zombie: the pid is no longer a child of ours.
bool reaped(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
}

class PrinterCommandTest : public testing::Test {
 protected:
  // The program's own handler leaves a SIGPIPE raised by its write to the
  // EPIPE; this test ignores SIGPIPE, or a command closing its input would
  // kill it.
  void SetUp() override { previous_ = ::signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { ::signal(SIGPIPE, previous_); }

  test::ScratchDir scratch_;
  sighandler_t previous_ = SIG_DFL;
};

TEST_F(PrinterCommandTest, ACommandIsOnlyWhatStartsWithABar) {
  EXPECT_TRUE(is_printer_command("|lp -o raw"));
  EXPECT_TRUE(is_printer_command("|"));
  EXPECT_FALSE(is_printer_command("/dev/lp0"));
  EXPECT_FALSE(is_printer_command(" |lp"));
  EXPECT_FALSE(is_printer_command(""));
}

TEST_F(PrinterCommandTest, TheCommandGetsExactlyTheBytes) {
  const std::string out = scratch_.path("out");
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{200000}}) {
    PrinterCommand command(short_limit);
    ASSERT_EQ(command.start("cat > '" + out + "'"), std::nullopt);
    const std::string bytes = all_bytes(size);
    EXPECT_EQ(print(command, bytes), std::nullopt) << size;
    EXPECT_FALSE(command.running());
    EXPECT_EQ(test::read_file(out), bytes) << size;
  }
}

// What the command inherits: the pipe only as its input (were our end of it
// inherited, the input would never end), its output joined to our standard
// error, SIGPIPE back to its default and no signal blocked. The signal
// state is read off a program the shell starts: the shell itself blocks
// signals for a moment around each child it waits for.
TEST_F(PrinterCommandTest, TheCommandStartsClean) {
  const std::string out = scratch_.path("out");
  PrinterCommand command(short_limit);
  const pid_t pid = start_shell(command,
                                "cd /proc/$$/fd; input=$(readlink 0); n=0; for fd in *; do "
                                "[ \"$(readlink $fd)\" = \"$input\" ] && n=$((n + 1)); done; "
                                "[ \"$(readlink 1)\" = \"$(readlink 2)\" ] && output=joined; "
                                "{ echo \"$n $input\"; echo \"$output\"; grep -E '^Sig(Blk|Ign)' "
                                "/proc/self/status; } > '" +
                                    out + "'; cat > /dev/null");
  EXPECT_EQ(print(command, "x"), std::nullopt);
  EXPECT_TRUE(reaped(pid));
  const std::string seen = test::read_file(out);
  EXPECT_EQ(seen.rfind("1 pipe:[", 0), 0u) << seen;
  EXPECT_NE(seen.find("\njoined\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("SigBlk:\t0000000000000000\n"), std::string::npos) << seen;
  const std::size_t ignored_at = seen.find("SigIgn:\t");
  ASSERT_NE(ignored_at, std::string::npos);
  const unsigned long long ignored = std::stoull(seen.substr(ignored_at + 8, 16), nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << seen;
}

struct Ending {
  const char* name;
  const char* command;
  std::size_t bytes;
  ErrorNumber number;
};

void PrintTo(const Ending& ending, std::ostream* out) {
  *out << "'" << ending.command << "' with " << ending.bytes << " bytes";
}

class CommandEndingsTest : public PrinterCommandTest, public testing::WithParamInterface<Ending> {};

// How the command ends decides the outcome, whether its end shows at the
// close or already while the bytes still go out (more than the pipe holds).
TEST_P(CommandEndingsTest, CountAsThePrinterFailing) {
  const Ending& ending = GetParam();
  PrinterCommand command(short_limit);
  const pid_t pid = start_shell(command, ending.command);
  const auto start = Clock::now();
  const CommandResult result = print(command, std::string(ending.bytes, 'x'));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->number, ending.number);
  EXPECT_FALSE(command.running());
  EXPECT_TRUE(reaped(pid));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds{10});
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandEndingsTest,
    testing::Values(
        Ending{"NotFound", "no-such-command-here", 10, ErrorNumber::device_unavailable},
        Ending{"NotFoundWhileSending", "no-such-command-here", 1 << 20,
               ErrorNumber::device_unavailable},
        Ending{"CannotRun", "exit 126", 10, ErrorNumber::device_unavailable},
        Ending{"ExitStatus", "cat > /dev/null; exit 3", 10, ErrorNumber::device_io_error},
        Ending{"ExitStatusWhileSending", "cat > /dev/null; exit 3", 1 << 20,
               ErrorNumber::device_io_error},
        Ending{"Killed", "cat > /dev/null; kill -KILL $$", 10, ErrorNumber::device_io_error},
        Ending{"StopsReading", "head -c 10 > /dev/null", 1 << 20, ErrorNumber::device_io_error},
        // Stops reading while more is to come.
        Ending{"StopsReadingAndStays", "head -c 10 > /dev/null; sleep 100", 1 << 20,
               ErrorNumber::device_timeout},
        // Takes everything, then does not end.
        Ending{"NeverEnds", "cat > /dev/null; sleep 100", 10, ErrorNumber::device_timeout}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

TEST_F(PrinterCommandTest, ACommandThatTakesNoByteIsKilledAtTheLimitWithWhatItStarted) {
  // Orphans come to this test, so it can see how the shell's child ended.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::string pids = scratch_.path("pids");
  PrinterCommand command(short_limit);
  // The shell starts sleep as a child of its own.
  const pid_t shell = start_shell(command, "sleep 100 & echo $! > '" + pids + "'; sleep 100");
  // Printing starts only once the shell has told its child's number: on a
  // loaded machine the limit could otherwise run out before it got so far.
  const auto told_by = Clock::now() + std::chrono::seconds{10};
  while (test::read_file(pids).find('\n') == std::string::npos && Clock::now() < told_by) {
    ::usleep(10000);
  }
  const auto start = Clock::now();
  const CommandResult result = print(command, std::string(1 << 20, 'x'));
  const auto waited = Clock::now() - start;
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->number, ErrorNumber::device_timeout);
  EXPECT_EQ(result->error, ETIMEDOUT);
  EXPECT_GE(waited, short_limit);
  EXPECT_TRUE(reaped(shell));

  const pid_t background = static_cast<pid_t>(std::stol(test::read_file(pids)));
  int status = 0;
  pid_t done = 0;
  const auto give_up = Clock::now() + std::chrono::seconds{10};
  while ((done = ::waitpid(background, &status, WNOHANG)) == 0 && Clock::now() < give_up) {
    ::usleep(10000);
  }
  const int wait_error = errno;
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  if (done == 0) ::kill(background, SIGKILL);
  if (done < 0 && wait_error == ECHILD) {
    // Killed while its shell still lived, the shell took its status: it
    // never came to this test, and is gone all the same.
    EXPECT_NE(::kill(background, 0), 0);
    EXPECT_EQ(errno, ESRCH);
    return;
  }
  ASSERT_EQ(done, background);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

// A reader that takes 100 bytes every 50 ms frees a whole piece of the
// full pipe only after two seconds, far past the limit; it takes bytes all
// the while, so the job goes on, and ends well.
TEST_F(PrinterCommandTest, ACommandThatReadsSlowlyButSteadilyIsNotTimedOut) {
  PrinterCommand command(short_limit);
  ASSERT_EQ(command.start("i=0; while [ $i -lt 60 ]; do head -c 100 > /dev/null; "
                          "sleep 0.05; i=$((i + 1)); done; cat > /dev/null"),
            std::nullopt);
  EXPECT_EQ(print(command, std::string(1 << 17, 'x')), std::nullopt);
  EXPECT_FALSE(command.running());
}

TEST_F(PrinterCommandTest, NothingToRunOrNoShellIsUnavailable) {
  for (const char* text : {"", "   "}) {
    PrinterCommand command(short_limit);
    const CommandResult result = command.start(text);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->number, ErrorNumber::device_unavailable);
    EXPECT_FALSE(command.running());
  }
  PrinterCommand command(short_limit, scratch_.path("no-shell"));
  const CommandResult result = command.start("cat");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->number, ErrorNumber::device_unavailable);
  EXPECT_EQ(result->error, ENOENT);
  EXPECT_FALSE(command.running());
}

TEST_F(PrinterCommandTest, AnAbandonedJobIsKilledAndReaped) {
  pid_t pid = -1;
  {
    PrinterCommand command(milliseconds{60000});
    pid = start_shell(command, "cat > /dev/null");
    EXPECT_EQ(command.put('x'), std::nullopt);
  }
  EXPECT_TRUE(reaped(pid));
}

}  // namespace
}  // namespace plixen
