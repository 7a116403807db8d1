// Standard input and output redirected: the program's output is exactly the
// bytes of its text and line ends, so whole runs compare byte for byte.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "app/version.h"
#include "support/board.h"
#include "support/expected_lines.h"
#include "support/files.h"
#include "support/run_program.h"

namespace plixen::test {
namespace {

RunResult run_on(const Board& board, const std::string& keys, std::vector<std::string> args = {}) {
  RunOptions options;
  options.dir = board.dir();
  options.args = std::move(args);
  options.input = keys;
  return run_redirected(options);
}

TEST(TranscriptTest, TypicalRunOfFortyFiveRecords) {
  Board board;
  const auto conferences = numbered_conferences(45);
  board.write_board(conferences);

  const RunResult result = run_on(board, "\r\r\x1b");

  const std::string expected = expected_page(conferences, 1, 20) + top_prompt +
                               expected_page(conferences, 21, 40) + page_prompt +
                               expected_page(conferences, 41, 45) + end_prompt + banner_c;
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

// Page boundaries and the smallest databases: Enter at every prompt, then Esc.
class PageBoundaryTest : public ::testing::TestWithParam<int> {};

TEST_P(PageBoundaryTest, ListsEveryWholeRecordOnPagesOfTwenty) {
  Board board;
  const auto conferences = numbered_conferences(GetParam());
  board.write_board(conferences);

  // One Enter for each page prompt (one after every full page), then Esc
  // at the end prompt.
  const RunResult result = run_on(board, std::string(conferences.size() / 20, '\r') + "\x1b");

  EXPECT_EQ(result.out, expected_enter_through(conferences));
  EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, PageBoundaryTest, ::testing::Values(0, 1, 19, 20, 21, 40, 41),
                         ::testing::PrintToStringParamName());

TEST(TranscriptTest, PartialRecordAtTheEndIsNotListed) {
  for (const int whole : {0, 2}) {
    for (const int partial : {1, 130}) {
      Board board;
      const auto conferences = numbered_conferences(whole);
      board.write_board(conferences);
      board.write_file("database.cfg", encode_database(conferences) + std::string(partial, 'Z'));

      const RunResult result = run_on(board, "\x1b");

      EXPECT_EQ(result.out, expected_page(conferences, 1, whole) + end_prompt + banner_c)
          << whole << " whole records and " << partial << " bytes";
      EXPECT_EQ(result.status, 0);
    }
  }
}

TEST(TranscriptTest, EscAtEitherPromptSignsOff) {
  Board board;
  const auto conferences = numbered_conferences(25);
  board.write_board(conferences);

  EXPECT_EQ(run_on(board, "\x1b").out, expected_page(conferences, 1, 20) + top_prompt + banner_a);
  EXPECT_EQ(run_on(board, "\r\x1b").out, expected_page(conferences, 1, 20) + top_prompt +
                                             expected_page(conferences, 21, 25) + end_prompt +
                                             banner_c);
}

TEST(TranscriptTest, RefusedKeysAreDroppedAndQContinues) {
  Board board;
  const auto conferences = numbered_conferences(45);
  board.write_board(conferences);

  // Space, letters, digits, Tab, Backspace, Ctrl+C, Ctrl+Z, Ctrl+\ and a
  // high byte: none answers a prompt, and none stops the program.
  const std::string refused = std::string(" xZ09\t\x7f\x08\x03\x1a\x1c\xe9", 12);
  const RunResult result = run_on(board, refused + "q" + refused + "Q" + refused + "\r" + "\x1b");

  const std::string expected =
      expected_page(conferences, 1, 20) + top_prompt + expected_page(conferences, 21, 40) +
      page_prompt + expected_page(conferences, 41, 45) + end_prompt + end_prompt + banner_c;
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.status, 0);
}

TEST(TranscriptTest, InputThatEndsMidListingEndsQuietly) {
  Board board;
  const auto conferences = numbered_conferences(45);
  board.write_board(conferences);

  const RunResult none = run_on(board, "");
  EXPECT_EQ(none.out, expected_page(conferences, 1, 20) + top_prompt);
  EXPECT_EQ(none.status, 0);

  const RunResult dropped_only = run_on(board, "\r  ");
  EXPECT_EQ(dropped_only.out, expected_page(conferences, 1, 20) + top_prompt +
                                  expected_page(conferences, 21, 40) + page_prompt);
  EXPECT_EQ(dropped_only.status, 0);
}

// Reads `fd` until what has come ends with `ending`, for at most 10 s.
bool read_until(int fd, std::string& got, const std::string& ending) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (!got.ends_with(ending)) {
    struct pollfd output{fd, POLLIN, 0};
    if (::poll(&output, 1, remaining_ms(deadline)) <= 0) {
      return false;
    }
    char bytes[4096];
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    if (n <= 0) {
      return false;
    }
    got.append(bytes, static_cast<std::size_t>(n));
  }
  return true;
}

// Keys from a pipe whose writer waits to see each prompt before it answers:
// a prompt is written out before the program waits for its key, or the two
// would wait for each other.
TEST(TranscriptTest, EachPromptIsOutBeforeAKeyThatIsNotThereYetIsWaitedFor) {
  Board board;
  const auto conferences = numbered_conferences(45);
  board.write_board(conferences);
  ensure_standard_descriptors();
  int keys[2];
  int output[2];
  ASSERT_EQ(::pipe2(keys, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  const pid_t pid = start_with(board.dir(), keys[0], output[1]);
  ASSERT_GE(pid, 0);
  ::close(keys[0]);
  ::close(output[1]);

  std::string got;
  std::string expected = expected_page(conferences, 1, 20) + top_prompt;
  EXPECT_TRUE(read_until(output[0], got, top_prompt));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(::write(keys[1], "x\r", 2), 2);  // a dropped key, then Enter
  expected += expected_page(conferences, 21, 40) + page_prompt;
  EXPECT_TRUE(read_until(output[0], got, page_prompt));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(::write(keys[1], "\r", 1), 1);
  expected += expected_page(conferences, 41, 45) + end_prompt;
  EXPECT_TRUE(read_until(output[0], got, end_prompt));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(::write(keys[1], "\x1b", 1), 1);
  ::close(keys[1]);
  EXPECT_TRUE(read_until(output[0], got, banner_c));
  EXPECT_EQ(got, expected + banner_c);
  ::close(output[0]);
  int status = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (::waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < deadline) {
    ::usleep(1000);
  }
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "still running after its sign-off";
  }
  EXPECT_EQ(decode_wait_status(status), 0);
}

// Whether `pid` sleeps in a write to its standard output.
bool blocked_writing_output(pid_t pid) {
  const std::string call = read_file("/proc/" + std::to_string(pid) + "/syscall");
  return call.starts_with(std::to_string(SYS_write) + " 0x1 ");
}

// Where in a redirected listing's output each key is read: after each
// prompt.
std::vector<std::size_t> key_read_points(const std::string& expected) {
  std::vector<std::size_t> prompt_ends{expected.find(top_prompt) + top_prompt.size()};
  for (std::size_t at = expected.find(page_prompt); at != std::string::npos;
       at = expected.find(page_prompt, at + 1)) {
    prompt_ends.push_back(at + page_prompt.size());
  }
  return prompt_ends;
}

// Keys already in a pipe are taken without writing out what is held, and
// what is held goes out in whole 64 KiB pieces as it grows: a listing whose
// reader has stopped reading stops with its first piece, with the keys of
// the pages not yet listed left in its input, rather than take every key
// and pile the whole listing up in memory.
TEST(TranscriptTest, HeldOutputGoesOutInWholePiecesWhileKeysAreThere) {
  Board board;
  const auto conferences = numbered_conferences(6000);
  board.write_board(conferences);
  const std::string keys = std::string(conferences.size() / 20, '\r') + "\x1b";
  const std::string expected = expected_enter_through(conferences);
  const std::vector<std::size_t> prompt_ends = key_read_points(expected);
  ASSERT_EQ(prompt_ends.size(), keys.size() - 1);

  ensure_standard_descriptors();
  int input[2];
  int output[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(output[1], F_SETPIPE_SZ, 4096), 4096);  // full after the first bytes
  ASSERT_EQ(::write(input[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  const pid_t pid = start_with(board.dir(), input[0], output[1]);
  ASSERT_GE(pid, 0);
  ::close(output[1]);

  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (!blocked_writing_output(pid) && Clock::now() < deadline) {
    ::usleep(1000);
  }
  int left = 0;
  EXPECT_EQ(::ioctl(input[0], FIONREAD, &left), 0);
  ::close(input[0]);
  const std::size_t taken = keys.size() - static_cast<std::size_t>(left);
  // The first piece went out while the page after the last key taken was
  // listed: not before its 64 KiB were there, nor after.
  if (taken < prompt_ends.size()) {
    EXPECT_LT(taken == 0 ? 0 : prompt_ends[taken - 1], std::size_t{1} << 16);
    EXPECT_GE(prompt_ends[taken], std::size_t{1} << 16);
  } else {
    ADD_FAILURE() << "every key was taken before any output went out";
  }

  std::string got;
  EXPECT_TRUE(read_until(output[0], got, banner_c));
  EXPECT_EQ(got, expected);
  ::close(input[1]);
  ::close(output[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(decode_wait_status(status), 0);
}

// Keys from a regular file are read ahead, yet the file is left as if each
// key had been read alone: its offset just past the last key taken, so
// what follows is the next reader's. When the listing ends; when a signal
// ends it while its reader has stopped reading, its first piece out and
// the keys of the pages not yet listed left in the file; and when a stop
// and a resume come in between, with the keys read ahead in several
// blocks (refused bytes between the Enters).
TEST(TranscriptTest, AFileOfKeysIsLeftJustPastTheLastKeyTaken) {
  Board board;
  const auto conferences = numbered_conferences(6000);
  board.write_board(conferences);
  const std::string expected = expected_enter_through(conferences);
  const std::vector<std::size_t> prompt_ends = key_read_points(expected);
  const std::string keys = std::string(conferences.size() / 20, '\r') + "\x1b";
  std::string padded_keys;
  for (const char key : keys) {
    padded_keys += std::string(40, 'x') + key;
  }
  ensure_standard_descriptors();

  enum class While { nothing, ended_by_sigterm, stopped_and_resumed };
  struct Run {
    off_t offset = -1;  // the keys file's, after the run
    int status = -1;
    std::string out;
  };
  const auto run = [&](const std::string& keys_in_file, While what) {
    Run r;
    const std::string path = board.write_file("keys", keys_in_file + "left for the next reader");
    const int input = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int output[2];
    if (input < 0 || ::pipe2(output, O_CLOEXEC) != 0 ||
        ::fcntl(output[1], F_SETPIPE_SZ, 4096) != 4096) {  // full after the first bytes
      ADD_FAILURE() << "cannot set up the run";
      return r;
    }
    const pid_t pid = start_with(board.dir(), input, output[1]);
    ::close(output[1]);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (!blocked_writing_output(pid) && Clock::now() < deadline) {
      ::usleep(1000);
    }
    int status = 0;
    if (what == While::ended_by_sigterm) {
      ::kill(pid, SIGTERM);
    } else if (what == While::stopped_and_resumed) {
      ::kill(pid, SIGTSTP);
      ::waitpid(pid, &status, WUNTRACED);
      EXPECT_TRUE(WIFSTOPPED(status));
      ::kill(pid, SIGCONT);
    }
    if (what != While::ended_by_sigterm) {
      EXPECT_TRUE(read_until(output[0], r.out, banner_c));
    }
    ::close(output[0]);
    ::waitpid(pid, &status, 0);
    r.status = decode_wait_status(status);
    r.offset = ::lseek(input, 0, SEEK_CUR);
    ::close(input);
    return r;
  };

  for (const std::string* in_file : {&keys, static_cast<const std::string*>(&padded_keys)}) {
    for (const While what : {While::nothing, While::stopped_and_resumed}) {
      SCOPED_TRACE(testing::Message() << in_file->size() << " bytes of keys, while blocked "
                                      << static_cast<int>(what));
      const Run r = run(*in_file, what);
      EXPECT_EQ(r.status, 0);
      const auto differ =
          std::mismatch(r.out.begin(), r.out.end(), expected.begin(), expected.end());
      EXPECT_TRUE(r.out == expected) << "the listing differs from byte "
                                     << (differ.first - r.out.begin()) << " of " << r.out.size();
      EXPECT_EQ(r.offset, static_cast<off_t>(in_file->size()));
    }
  }

  const Run ended = run(keys, While::ended_by_sigterm);
  EXPECT_EQ(ended.status, 128 + SIGTERM);
  ASSERT_GT(ended.offset, 0);
  ASSERT_LT(ended.offset, static_cast<off_t>(prompt_ends.size()));
  const auto taken = static_cast<std::size_t>(ended.offset);
  EXPECT_LT(prompt_ends[taken - 1], std::size_t{1} << 16);
  EXPECT_GE(prompt_ends[taken], std::size_t{1} << 16);
}

TEST(TranscriptTest, MissingFilesAreReported) {
  const struct {
    const char* name;
    bool database;
    bool main_config;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"neither file", false, false, {}, "ERROR: database.cfg not found\r\n"},
      {"no database.cfg", false, true, {}, "ERROR: database.cfg not found\r\n"},
      {"no main.cfg", true, false, {}, "ERROR: main.cfg not found\r\n"},
      {"no main.cfg, printing", true, false, {"/P"}, "ERROR: main.cfg not found\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    if (c.database) board.write_file("database.cfg", encode_database(numbered_conferences(3)));
    if (c.main_config) board.write_file("main.cfg", std::string(358, 'm'));
    const RunResult result = run_on(board, "\r", c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 1);
  }
}

TEST(TranscriptTest, ShortMainConfigIsFine) {
  for (const std::size_t size : {0, 1, 357, 4000}) {
    Board board;
    const auto conferences = numbered_conferences(1);
    board.write_board(conferences);
    board.write_file("main.cfg", std::string(size, 'm'));
    EXPECT_EQ(run_on(board, "\x1b").out, expected_page(conferences, 1, 1) + end_prompt + banner_c)
        << size;
  }
}

TEST(TranscriptTest, QwkNumbersThatOverflowTheirField) {
  Board board;
  std::vector<Conference> conferences = numbered_conferences(6);
  const std::int16_t numbers[] = {-32768, 10000, 0, -999, 9999, -1000};
  for (std::size_t i = 0; i < conferences.size(); ++i) {
    conferences[i].qwk_number = numbers[i];
  }
  board.write_board(conferences);

  const RunResult result = run_on(board, "\x1b");

  ASSERT_EQ(result.out, expected_page(conferences, 1, 6) + end_prompt + banner_c);
  // The lowest number pushes the rest of its row three columns right.
  const std::string first_row = expected_row(conferences[0]);
  EXPECT_EQ(first_row.size(), 72u);
  EXPECT_EQ(first_row.substr(32, 8), "%-32768 ");
  EXPECT_EQ(expected_row(conferences[1]).substr(32, 7), "%10000 ");
}

TEST(TranscriptTest, ControlBytesInFieldsGoOutAsTheConsoleWritesThem) {
  Board board;
  std::vector<Conference> conferences = numbered_conferences(3);
  conferences[0].long_name = std::string("AB\0CD\rEF\nGH", 11);
  conferences[0].file_name = std::string("F\0\0\0\0\0\0\0", 8);
  // Names padded with code 0 rather than blanks, and nothing else below 14.
  conferences[1].long_name = std::string("Padded with code 0") + std::string(14, '\0');
  conferences[1].file_name = std::string("G\0\0\0\0\0\0\0", 8);
  // A line end as the name's last byte.
  conferences[2].long_name = std::string(31, 'n') + "\n";
  board.write_board(conferences);

  const RunResult result = run_on(board, "\x1b");

  // Code 0 is dropped, and 13 and 10 each become a line end.
  std::string shown;
  for (const Conference& conference : conferences) {
    for (const char c : expected_row(conference)) {
      if (c == '\0') continue;
      if (c == '\r' || c == '\n') {
        shown += "\r\n";
      } else {
        shown += c;
      }
    }
    shown += crlf;
  }
  EXPECT_EQ(result.out, header + crlf + crlf + shown + end_prompt + banner_c);
}

TEST(TranscriptTest, HandleKindOutsideTheThreeShowsBlanks) {
  Board board;
  std::vector<Conference> conferences = numbered_conferences(3);
  conferences[0].handle_kind = 2;
  conferences[1].handle_kind = 7;
  conferences[2].handle_kind = -1;
  board.write_board(conferences);

  const RunResult result = run_on(board, "\x1b");

  ASSERT_EQ(result.out, expected_page(conferences, 1, 3) + end_prompt + banner_c);
  EXPECT_EQ(expected_row(conferences[1]).substr(51, 10), std::string(10, ' '));
}

TEST(TranscriptTest, MonochromeChangesNoByte) {
  Board board;
  const auto conferences = numbered_conferences(22);
  board.write_board(conferences);
  EXPECT_EQ(run_on(board, "\r\x1b", {"/m"}).out, run_on(board, "\r\x1b").out);
}

TEST(TranscriptTest, HelpAndVersionTouchNothing) {
  Board board;  // no files: a listing would report them missing
  const RunResult help = run_on(board, "", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: plixen [-C DIR] [/P] [/M]"), std::string::npos);
  const RunResult version = run_on(board, "", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1), "plixen v" PLIXEN_RELEASE "\n");
}

TEST(TranscriptTest, FilesAreNeverWritten) {
  Board board;
  const auto conferences = numbered_conferences(30);
  board.write_board(conferences);
  const std::string before = encode_database(conferences);

  run_on(board, "\r\r\x1b");
  run_on(board, "\r", {"/P"});  // the printer is missing: fails, but must not touch the files

  EXPECT_EQ(read_file(board.path("database.cfg")), before);
  EXPECT_EQ(read_file(board.path("main.cfg")).size(), 358u);
}

}  // namespace
}  // namespace plixen::test

namespace plixen::test {
namespace {

// A listing that cannot be written is a failure, not a success.
TEST(TranscriptTest, StandardOutputThatRefusesWritesEndsWithStatusTwo) {
  Board board;
  board.write_board(numbered_conferences(45));
  RunOptions options;
  options.dir = board.dir();
  options.input = "\r\r\x1b";
  options.stdout_path = "/dev/full";
  const RunResult result = run_redirected(options);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "plixen: cannot write to standard output: No space left on device\n");
}

}  // namespace
}  // namespace plixen::test
