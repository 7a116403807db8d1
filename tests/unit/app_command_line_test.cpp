#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/fatal_report.h"

namespace plixen {
namespace {

struct TailCase {
  const char* name;
  std::vector<std::string> args;
  const char* no_color;
  bool printer;
  bool mono;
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

class CommandTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTail, SetsTheFlagsItContains) {
  const TailCase& c = GetParam();
  const Options options = parse_command_line(c.args, c.no_color);
  EXPECT_EQ(options.request, Request::list);
  EXPECT_EQ(options.printer_mode, c.printer);
  EXPECT_EQ(options.mono_mode, c.mono);
  EXPECT_EQ(options.no_colour, c.no_colour);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandTail,
    ::testing::Values(TailCase{"Nothing", {}, nullptr, false, false},
                      TailCase{"SmallP", {"/p"}, nullptr, true, false},
                      TailCase{"CapitalM", {"/M"}, nullptr, false, true},
                      TailCase{"BothApart", {"/m", "/P"}, nullptr, true, true},
                      TailCase{"BothRunTogether", {"/P/M"}, nullptr, true, true},
                      TailCase{"InsideAWord", {"x/print"}, nullptr, true, false},
                      TailCase{"SplitByABlank", {"/", "P"}, nullptr, false, false},
                      TailCase{"OtherSpellings", {"-p", "P", "M"}, nullptr, false, false},
                      TailCase{"NotQuiteHelp", {"--helpx"}, nullptr, false, false},
                      TailCase{"EmptyNoColor", {}, "", false, false},
                      TailCase{"NoColor", {}, "1", false, true, true},
                      TailCase{"NoColorWithP", {"/p"}, "yes", true, true, true},
                      TailCase{"NoColorWithM", {"/m"}, "1", false, true, true}),
    [](const ::testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

TEST(CommandLine, HelpAndVersionOnlyAsWholeArguments) {
  EXPECT_EQ(parse_command_line({"--help"}, nullptr).request, Request::help);
  EXPECT_EQ(parse_command_line({"/P", "--version"}, nullptr).request, Request::version);
  EXPECT_EQ(parse_command_line({"--version="}, nullptr).request, Request::list);
}

TEST(FatalReport, LineHasTheFixedForm) {
  EXPECT_EQ(fatal_report_line(ErrorNumber::device_timeout, {0x0002, 0x00AB}),
            "Device timeout in module PLIXEN   at address 0002:00AB");
  EXPECT_EQ(fatal_report_line(ErrorNumber::path_file_access_error, {0xBEEF, 0x1}),
            "Path/File access error in module PLIXEN   at address BEEF:0001");
}

}  // namespace
}  // namespace plixen
