/*
 * Checks how a command line and the value of NO_COLOR turn into an `Options`, and how a refused
 * option is worded. The tests are tables: each row holds the arguments and the fields expected
 * back, and goes through `parse_command_line` afresh, so rows share no state. Slash flags are
 * expected to be found anywhere inside an argument, while dash options must match as whole
 * arguments, with `-C` also accepting a joined directory.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace plixen {
namespace {

struct TailCase {
  const char* name;
  std::vector<std::string> args;
  // Null stands for an unset variable and "" for one set to nothing; the cases expect the same
  // flags from both.
  const char* no_color;
  bool printer;
  bool mono;
  // Defaults to false so that cases without NO_COLOR can leave it out. It differs from `mono`: /M
  // alone sets only `mono`, while a non-empty NO_COLOR sets both.
  bool no_colour = false;
};

// How gtest shows a case: its name, its arguments and NO_COLOR.
void PrintTo(const TailCase& c, std::ostream* os) {
  *os << c.name << ":";
  for (const std::string& arg : c.args) *os << " '" << arg << "'";
  if (c.no_color == nullptr) {
    *os << " NO_COLOR unset";
  } else {
    *os << " NO_COLOR '" << c.no_color << "'";
  }
}

class CommandTailTest : public ::testing::TestWithParam<TailCase> {};

// The request stays `list` in each case, since neither the slash flags nor NO_COLOR choose a
// request.
TEST_P(CommandTailTest, SetsTheFlagsItContains) {
  const TailCase& c = GetParam();
  const Options options = parse_command_line(c.args, c.no_color);
  EXPECT_EQ(options.request, Request::list);
  EXPECT_EQ(options.printer_mode, c.printer);
  EXPECT_EQ(options.mono_mode, c.mono);
  EXPECT_EQ(options.no_colour, c.no_colour);
}

// "x/print" counts as /P because the text "/p" occurs in it, but "/" followed by "P" does not, so
// arguments must not be glued together before the search. The last argument turns each case's name
// into the test's name, so names must be unique and hold only characters gtest accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandTailTest,
    ::testing::Values(TailCase{"Nothing", {}, nullptr, false, false},
                      TailCase{"SmallP", {"/p"}, nullptr, true, false},
                      TailCase{"CapitalM", {"/M"}, nullptr, false, true},
                      TailCase{"BothApart", {"/m", "/P"}, nullptr, true, true},
                      TailCase{"BothRunTogether", {"/P/M"}, nullptr, true, true},
                      TailCase{"InsideAWord", {"x/print"}, nullptr, true, false},
                      TailCase{"SplitByABlank", {"/", "P"}, nullptr, false, false},
                      TailCase{"OtherSpellings", {"P", "M", "p-m"}, nullptr, false, false},
                      TailCase{"EmptyNoColor", {}, "", false, false},
                      TailCase{"NoColor", {}, "1", false, true, true},
                      TailCase{"NoColorWithP", {"/p"}, "yes", true, true, true},
                      TailCase{"NoColorWithM", {"/m"}, "1", false, true, true}),
    [](const ::testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

// Arguments that start with '-' are options, taken from the left: the
// first request or unknown option decides.
TEST(CommandLineTest, OptionsAreWholeArgumentsAndTheFirstDecides) {
  // "/P" before "--version" decides nothing, so the version request still wins. "--version" before
  // "-x" hides the unknown option, while "-x" before "--help" is refused. Near misses such as
  // "--helpx", "--version=" and "-H" are refused whole, which rules out matching by prefix or
  // ignoring case.
  const struct {
    std::vector<std::string> args;
    Request request;
    std::string refused;
  } cases[] = {
      {{"--help"}, Request::help, ""},
      {{"-h"}, Request::help, ""},
      {{"/P", "--version"}, Request::version, ""},
      {{"--version", "-x"}, Request::version, ""},
      {{"-x", "--help"}, Request::refuse, "-x"},
      {{"/M", "--helpx"}, Request::refuse, "--helpx"},
      {{"--version="}, Request::refuse, "--version="},
      {{"-H"}, Request::refuse, "-H"},
      {{"-"}, Request::refuse, "-"},
  };
  for (const auto& c : cases) {
    const Options options = parse_command_line(c.args, nullptr);
    // `front()` needs at least one argument in each row.
    EXPECT_EQ(options.request, c.request) << c.args.front();
    EXPECT_EQ(options.refused, c.refused) << c.args.front();
  }
}

TEST(CommandLineTest, RefusalPointsToHelpAndToTheSlashOptions) {
  EXPECT_EQ(refusal_text("-x"), "plixen: unknown option '-x'\nTry 'plixen --help'.\n");
  EXPECT_EQ(refusal_text("-M"),
            "plixen: unknown option '-M' (monochrome is /M)\nTry 'plixen --help'.\n");
  EXPECT_EQ(refusal_text("-p"),
            "plixen: unknown option '-p' (printing is /P)\nTry 'plixen --help'.\n");
  // The hint depends on the whole option: "-p" gets one, but "-pm" does not, although it starts
  // with the same letters.
  EXPECT_EQ(refusal_text("-pm"), "plixen: unknown option '-pm'\nTry 'plixen --help'.\n");
}

// The data options: whole arguments only, either once or more, never both,
// never with /P however it is spelt; --help still answers.
TEST(CommandLineTest, DataOptions) {
  // A clash is explained in `complaint`, whereas an unknown option such as "--json=1" is refused
  // with `complaint` empty. "x/py" clashes with --json because it contains "/p", and "/P" clashes
  // when it comes first too. With both data options, the later one is named first in the message.
  const struct {
    std::vector<std::string> arguments;
    Request request;
    std::string complaint;
  } cases[] = {
      {{"--json"}, Request::json, ""},
      {{"/m", "--csv", "--csv"}, Request::csv, ""},
      {{"--json=1"}, Request::refuse, ""},
      {{"--json", "x/py"}, Request::refuse, "--json cannot be combined with /P"},
      {{"/P", "--csv"}, Request::refuse, "--csv cannot be combined with /P"},
      {{"--csv", "--json"}, Request::refuse, "--json cannot be combined with --csv"},
      {{"--json", "--help"}, Request::help, ""},
      {{"--json", "-x"}, Request::refuse, ""},
  };
  for (const auto& c : cases) {
    const Options options = parse_command_line(c.arguments, nullptr);
    // The whole argument list labels a failure, as several rows start with the same argument.
    EXPECT_EQ(options.request, c.request) << testing::PrintToString(c.arguments);
    EXPECT_EQ(options.complaint, c.complaint) << testing::PrintToString(c.arguments);
  }
}

// -C takes the directory joined or as the next argument whole, whatever
// that holds, so /P and /M inside it are no options; one -C after another
// is kept in order. A -C with nothing after it refuses the line.
TEST(CommandLineTest, DirectoryOption) {
  const std::string lacks = "option '-C' requires a directory";
  // In "/m -C /P x/p" the directory is "/P", so printing comes from "x/p" and mono from "/m". An
  // empty directory argument is kept as an entry, not taken as missing. "--version -C" has already
  // been decided when the bare -C is reached, so it brings no complaint. The last row keeps
  // directory "a" from before the refusal, yet expects `printer_mode` false despite its /P.
  const struct {
    std::vector<std::string> arguments;
    Request request;
    std::vector<std::string> directories;
    bool printer;
    bool mono;
    std::string complaint;
  } cases[] = {
      {{"-C", "board"}, Request::list, {"board"}, false, false, ""},
      {{"-Cboard"}, Request::list, {"board"}, false, false, ""},
      {{"-C", "/srv/Projects"}, Request::list, {"/srv/Projects"}, false, false, ""},
      {{"-C/srv/Projects/Mail"}, Request::list, {"/srv/Projects/Mail"}, false, false, ""},
      {{"/m", "-C", "/P", "x/p"}, Request::list, {"/P"}, true, true, ""},
      {{"-C", "a", "-C", "b", "-Cc"}, Request::list, {"a", "b", "c"}, false, false, ""},
      {{"-C", "-x"}, Request::list, {"-x"}, false, false, ""},
      {{"-C", "--json"}, Request::list, {"--json"}, false, false, ""},
      {{"-C", ""}, Request::list, {""}, false, false, ""},
      {{"-C", "/srv/bbs", "--json"}, Request::json, {"/srv/bbs"}, false, false, ""},
      {{"--csv", "-C/srv/Mono"}, Request::csv, {"/srv/Mono"}, false, false, ""},
      {{"-C", "/srv/bbs", "--help"}, Request::help, {"/srv/bbs"}, false, false, ""},
      {{"--version", "-C"}, Request::version, {}, false, false, ""},
      {{"-C"}, Request::refuse, {}, false, false, lacks},
      {{"/P", "-C", "a", "-C"}, Request::refuse, {"a"}, false, false, lacks},
  };
  for (const auto& c : cases) {
    // Adds the arguments to any failure in this pass of the loop, so the checks below need no
    // labels of their own.
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Options options = parse_command_line(c.arguments, nullptr);
    EXPECT_EQ(options.request, c.request);
    EXPECT_EQ(options.directories, c.directories);
    EXPECT_EQ(options.printer_mode, c.printer);
    EXPECT_EQ(options.mono_mode, c.mono);
    EXPECT_EQ(options.complaint, c.complaint);
    // A missing directory is reported through `complaint` alone; `refused` stays empty even in the
    // rows that refuse the line.
    EXPECT_EQ(options.refused, "");
  }
  // Options are told apart by case, as /P and /M are not.
  EXPECT_EQ(parse_command_line({"-c", "board"}, nullptr).refused, "-c");
}

}  // namespace
}  // namespace plixen
