// The list as data: --json and --csv read back by independent parsers (jq,
// Python's json and csv modules through export_check.py, which decodes the
// records itself and maps every character back through the PC's glyphs as
// tests/support/pc_glyphs.py knows them), and every way such a run can
// fail, through the real binary, for the web page of --html too.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/export_check.h"
#include "support/failing_disk.h"
#include "support/files.h"
#include "support/pty_screen.h"
#include "support/run_program.h"

namespace plixen::test {
namespace {

const std::vector<std::string> formats = {"json", "csv"};
// Every document of the list, which all fail alike.
const std::vector<std::string> documents = {"json", "csv", "html"};

// A program's output on `input`: jq, for one.
std::string filtered(const std::vector<std::string>& command, const std::string& input) {
  RunOptions options;
  options.program = command[0];
  options.args.assign(command.begin() + 1, command.end());
  options.input = input;
  const RunResult result = run_redirected(options);
  EXPECT_EQ(result.status, 0) << command[0] << ": " << result.err;
  return result.out;
}

// ---------------------------------------------------------------------------
// Read back.

TEST(ExportTest, TheDemoBoardReadsBackInJqAndPython) {
  const std::string database = source_path("demo/database.cfg");
  const std::string demo = database.substr(0, database.rfind('/'));
  for (const std::string& format : formats) {
    SCOPED_TRACE(format);
    const RunResult result = run_in(demo, {"--" + format});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(independent_check(format, result.out, database), "");
  }

  // The README's example: the conferences that require validation, worked
  // out here from the records' own bytes.
  const std::string bytes = read_file(database);
  std::string wanted;
  for (std::size_t at = 0; at + 131 <= bytes.size(); at += 131) {
    if (bytes[at + 97] != 0 || bytes[at + 98] != 0) {
      std::string name = bytes.substr(at + 40, 32);
      name.erase(name.find_last_not_of(' ') + 1);
      wanted += name + "\n";
    }
  }
  ASSERT_NE(wanted, "") << "the demo board has no conference that requires validation";
  const std::string json = run_in(demo, {"--json"}).out;
  EXPECT_EQ(filtered({"/usr/bin/jq", "-r", ".[] | select(.req_val) | .long_name"}, json), wanted);
  EXPECT_EQ(filtered({"/usr/bin/jq", "length"}, json), std::to_string(bytes.size() / 131) + "\n");
  EXPECT_EQ(filtered({"/usr/bin/jq", "-c", ".[0] | keys_unsorted"}, json),
            "[\"record\",\"long_name\",\"qwk_number\",\"type\",\"file_name\",\"handle\","
            "\"handle_kind\",\"req_val\",\"net_flag\"]\n");
}

// Every byte value 0 to 255 stands in the names, each where it is not
// trailing padding; and the integers at their edges.
std::vector<Conference> every_byte_board() {
  std::vector<Conference> board;
  for (int start = 0; start < 256; start += 41) {
    std::string bytes;
    for (int i = 0; i < 41; ++i) bytes += static_cast<char>((start + i) % 256);
    // Never a blank or a code 0 at a field's end, where it would be padding.
    for (const std::size_t end : {31, 39, 40}) {
      if (bytes[end] == ' ' || bytes[end] == '\0') bytes[end] = 'x';
    }
    Conference c;
    c.long_name = bytes.substr(0, 32);
    c.file_name = bytes.substr(32, 8);
    c.conf_type = bytes[40];
    board.push_back(c);
  }
  const std::int16_t kinds[] = {-1, 3, 0, 1, 2, 32767, -32768};
  const std::int16_t numbers[] = {-32768, 32767, -1, 0, 9999, -999, 1};
  const std::int16_t flags[] = {256, -1, 0, 1, -32768, 0, 32767};
  for (std::size_t i = 0; i < board.size(); ++i) {
    board[i].handle_kind = kinds[i];
    board[i].qwk_number = numbers[i];
    board[i].net_flag = flags[i];
  }
  // Quotes, backslashes and commas in a name, trailing blanks and code 0
  // after it, code 0 inside it.
  Conference quoted;
  quoted.long_name = std::string("Say \"hi\", C:\\BBS\\", 17) + std::string("\0\0 x\0y  \0 \0", 11);
  quoted.file_name = std::string("A,B\0\0   ", 8);
  quoted.conf_type = '"';
  board.push_back(quoted);
  Conference empty;
  empty.long_name = std::string(32, '\0');
  empty.file_name = std::string(8, ' ');
  empty.conf_type = '\0';
  board.push_back(empty);
  return board;
}

TEST(ExportTest, EveryByteRoundTripsThroughThePcCharacters) {
  Board board;
  board.write_board(every_byte_board());
  for (const std::string& format : formats) {
    SCOPED_TRACE(format);
    const RunResult result = run_in(board.dir(), {"--" + format});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(independent_check(format, result.out, board.path("database.cfg")), "");
  }
  // What RFC 8259 asks to escape, escaped: the quote and the backslash.
  // Codes below 32 are PC characters (the smiley, the note), not controls.
  const std::string json = run_in(board.dir(), {"--json"}).out;
  EXPECT_NE(json.find(R"("long_name":"Say \"hi\", C:\\BBS\\ xy","qwk_number":0,"type":"\"")"),
            std::string::npos);
  EXPECT_NE(json.find("\"long_name\":\"\",\"qwk_number\":0,\"type\":\"\",\"file_name\":\"\","),
            std::string::npos);
  EXPECT_NE(json.find("\"long_name\":\"\xE2\x98\xBA\xE2\x98\xBB"), std::string::npos)
      << "codes 1 and 2 are the two smileys";
}

// A name that a spreadsheet would take for a formula stays exactly its
// text: the data is the board's, and what a spreadsheet makes of it is a
// matter for its import (the manual page says how to keep it text).
TEST(ExportTest, ANameThatLooksLikeAFormulaStaysItsText) {
  Board board;
  std::vector<Conference> conferences;
  for (const char* name : {"=1+2", "+SUM(A1:A9)", "-2+3", "@cmd", "=HYPERLINK(\"x\")"}) {
    Conference conference;
    conference.long_name = name;
    conferences.push_back(conference);
  }
  board.write_board(conferences);
  const RunResult result = run_in(board.dir(), {"--csv"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string long_names =
      filtered({"/usr/bin/python3", "-c",
                "import csv, sys\nfor row in list(csv.reader(sys.stdin))[1:]: print(row[1])"},
               result.out);
  EXPECT_EQ(long_names, "=1+2\n+SUM(A1:A9)\n-2+3\n@cmd\n=HYPERLINK(\"x\")\n");
}

// The empty database and a partial record at the end: every whole record,
// and nothing of the partial one; also across the megabyte the records are
// read in, and past it.
TEST(ExportTest, TheEmptyDatabaseAndAPartialLastRecord) {
  for (const int whole : {0, 1, 3, 2 * 8004 + 5}) {
    for (const int partial : {0, 1, 130}) {
      SCOPED_TRACE(std::to_string(whole) + " whole records and " + std::to_string(partial));
      Board board;
      board.write_board(numbered_conferences(whole));
      std::string bytes = read_file(board.path("database.cfg")) + std::string(partial, 'Z');
      board.write_file("database.cfg", bytes);
      for (const std::string& format : documents) {
        // The page's strict parse is slow, and its rows come from the same
        // loop over the blocks as the data's.
        if (format == "html" && whole > 3) continue;
        const RunResult result = run_in(board.dir(), {"--" + format});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(independent_check(format, result.out, board.path("database.cfg")), "");
        if (whole == 0 && format != "html") {
          EXPECT_EQ(result.out, format == "json" ? "[]\n"
                                                 : "record,long_name,qwk_number,type,file_name,"
                                                   "handle,handle_kind,req_val,net_flag\r\n");
        }
      }
    }
  }
}

// /M and NO_COLOR are about screen colours: the data is the same. On a
// terminal nothing but the data shows: no clear, no colour, no prompt, and
// the terminal's modes are never changed.
TEST(ExportTest, NothingButTheDataWhateverTheScreenOptions) {
  Board board;
  board.write_board(numbered_conferences(25));
  for (const std::string& format : formats) {
    SCOPED_TRACE(format);
    const std::string plain = run_in(board.dir(), {"--" + format}).out;
    EXPECT_EQ(run_in(board.dir(), {"/M", "--" + format}).out, plain);
    EXPECT_EQ(run_in(board.dir(), {"--" + format, "x/my"}).out, plain);
    EXPECT_EQ(run_in(board.dir(), {"--" + format}, "", {{"NO_COLOR", "1"}}).out, plain);

    PtyOptions options;
    options.dir = board.dir();
    options.args = {"--" + format};
    PtyScreen screen(options);
    ASSERT_EQ(screen.wait_exit(), 0);
    screen.settle(50);
    // The terminal's line discipline turns each line feed into CR LF.
    std::string shown;
    for (const char c : plain) {
      if (c == '\n') shown += '\r';
      shown += c;
    }
    EXPECT_EQ(screen.raw_output(), shown);
  }
}

// ---------------------------------------------------------------------------
// Failures: told on standard error, never a status 0 for less than the
// whole document.

struct FailureCase {
  const char* what;
  std::function<void(const Board&)> set_up;
  std::vector<std::string> args;
  std::string stdout_path;
  std::string err;
  int status;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class ExportFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(ExportFailureTest, IsToldOnStandardErrorWithNothingOnStandardOutput) {
  const FailureCase& c = GetParam();
  Board board;
  board.write_board(numbered_conferences(3));
  c.set_up(board);
  for (const std::string& format : documents) {
    SCOPED_TRACE(format);
    RunOptions options;
    options.dir = board.dir();
    options.args = c.args;
    options.args.insert(options.args.begin(), "--" + format);
    options.stdout_path = c.stdout_path;
    const RunResult result = run_redirected(options);
    std::string err = c.err;
    const std::size_t at = err.find('@');
    if (at != std::string::npos) err.replace(at, 1, "--" + format);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.status, c.status);
  }
}

void nothing(const Board&) {}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Failures, ExportFailureTest,
    testing::Values(
        FailureCase{"NoDatabase",
                    [](const Board& b) { std::remove(b.path("database.cfg").c_str()); }, {}, "",
                    "plixen: database.cfg: No such file or directory\n", 1},
        FailureCase{"NoMainConfig",
                    [](const Board& b) { std::remove(b.path("main.cfg").c_str()); }, {}, "",
                    "plixen: main.cfg: No such file or directory\n", 1},
        FailureCase{"DatabaseIsAFifo",
                    [](const Board& b) {
                      std::remove(b.path("database.cfg").c_str());
                      ::mkfifo(b.path("database.cfg").c_str(), 0644);
                    },
                    {}, "", "plixen: Bad record number (database.cfg: Illegal seek)\n", 2},
        FailureCase{"WithPrinting", nothing, {"/p"}, "",
                    "plixen: @ cannot be combined with /P\nTry 'plixen --help'.\n", 2},
        FailureCase{"FullDevice", nothing, {}, "/dev/full",
                    "plixen: cannot write to standard output: No space left on device\n", 2}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.what); });
// clang-format on

// Only one document at a time: two of them are refused before anything is
// read, whichever comes first, the first named.
TEST(ExportTest, TwoDocumentsAtOnceAreRefused) {
  const struct {
    std::vector<std::string> args;
    const char* complaint;
  } cases[] = {
      {{"--json", "--csv"}, "--json cannot be combined with --csv"},
      {{"--csv", "--json"}, "--json cannot be combined with --csv"},
      {{"--html", "--json"}, "--html cannot be combined with --json"},
      {{"--csv", "--html"}, "--html cannot be combined with --csv"},
      {{"--html", "/M", "--html", "--csv"}, "--html cannot be combined with --csv"},
  };
  Board board;
  board.write_board(numbered_conferences(3));
  for (const auto& c : cases) {
    const RunResult result = run_in(board.dir(), c.args);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("plixen: ") + c.complaint + "\nTry 'plixen --help'.\n");
    EXPECT_EQ(result.status, 2);
  }
}

// A record file that is a FIFO cannot be measured or read at a position:
// the data fail with the listing's own report and status, at once rather
// than waiting for a writer, with nothing on standard output.
TEST(ExportTest, AFifoForARecordFileFailsAsTheListingDoes) {
  for (const char* name : {"database.cfg", "main.cfg"}) {
    SCOPED_TRACE(name);
    Board board;
    board.write_board(numbered_conferences(3));
    ASSERT_EQ(std::remove(board.path(name).c_str()), 0);
    ASSERT_EQ(::mkfifo(board.path(name).c_str(), 0644), 0);
    RunOptions options;
    options.dir = board.dir();
    options.timeout_ms = 5000;
    const RunResult listing = run_redirected(options);
    EXPECT_EQ(listing.err, std::string("plixen: Bad record number (") + name + ": Illegal seek)\n");
    EXPECT_EQ(listing.status, 2);
    for (const std::string& format : documents) {
      SCOPED_TRACE(format);
      options.args = {"--" + format};
      const RunResult result = run_redirected(options);
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, listing.err);
      EXPECT_EQ(result.status, listing.status);
    }
  }
}

// `plixen --json | head -1`: once the reader has gone the run ends as any
// filter's does, by SIGPIPE and without a word; a starter that ignores
// SIGPIPE hears of it, with status 2.
TEST(ExportTest, AReaderThatGoesAwayEndsItQuietly) {
  Board board;
  board.write_board(numbered_conferences(5000));  // far more than a pipe holds
  for (const std::string& format : documents) {
    for (const auto& c : reader_gone_starters) {
      SCOPED_TRACE(format + " " + c.setup);
      RunOptions options;
      options.dir = board.dir();
      options.program = "/bin/bash";
      options.args = {"-c",
                      c.setup + "\"$0\" --" + format +
                          " 2>errors | head -c 1 >/dev/null; echo ${PIPESTATUS[0]}; cat errors",
                      PLIXEN_BINARY};
      const RunResult result = run_redirected(options);
      EXPECT_EQ(result.out, c.status + "\n" + c.error);
      EXPECT_EQ(result.err, "");
    }
  }
}

// A disk that goes bad part way through database.cfg (a file system of
// the test's own whose reads fail from a given byte on): the report on
// standard error, status 2, and what went out before is no document that
// jq, Python or html5lib would take. Mounting it needs root.
TEST(ExportTest, AReadThatFailsPartWayIsNoWholeDocument) {
  ScratchDir scratch;
  ASSERT_EQ(::mkdir(scratch.path("disk").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(scratch.path("mount").c_str(), 0755), 0);
  const auto conferences = numbered_conferences(20000);  // 2.6 MB, three reads
  scratch.write_file("disk/database.cfg", encode_database(conferences));
  scratch.write_file("disk/main.cfg", std::string(358, 'm'));
  const std::string mount = scratch.path("mount");
  FailingDisk disk(FAILING_FS, scratch.path("disk"), mount, 1500000);  // inside the second read
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a FUSE file system here (needs root and /dev/fuse)";
  }

  for (const std::string& format : documents) {
    SCOPED_TRACE(format);
    const RunResult result = run_in(mount, {"--" + format});
    EXPECT_EQ(result.err, "plixen: Device I/O error (database.cfg: Input/output error)\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_GT(result.out.size(), 65536u) << "the output had begun";
    EXPECT_NE(independent_check(format, result.out, mount + "/database.cfg"), "");
  }
  EXPECT_TRUE(disk.stop()) << "still mounted";
}

}  // namespace
}  // namespace plixen::test
