// The manual page against the program: what --help and --version print, and
// the environment variables the sources read, must each have their entry in
// the manual page (docs/plixen.1.in, as made in the build tree), and the
// release named there must be the one the program prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "app/version.h"
#include "support/board.h"
#include "support/files.h"
#include "support/run_program.h"

namespace plixen::test {
namespace {

// Two views of the same facts are built and compared. read_manual_page splits the page's source
// with lines_of and keeps the raw lines by section; they become plain text, through text_of,
// macro_arguments and unescape, only when tags or text asks for a section. On the other side
// program_output runs the program, and runs_of picks words out of its usage text. The tests share
// no state: each one reads the page and runs the program for itself.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The arguments of a man(7) macro line: blank-separated, double quotes
// grouping.
std::vector<std::string> macro_arguments(const std::string& rest) {
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false;
  bool in_argument = false;
  for (const char c : rest) {
    if (c == '"') {
      quoted = !quoted;
      // A quote alone opens an argument, so "" gives an empty one instead of vanishing.
      in_argument = true;
    } else if (c == ' ' && !quoted) {
      if (in_argument) arguments.push_back(current);
      current.clear();
      in_argument = false;
    } else {
      current += c;
      in_argument = true;
    }
  }
  if (in_argument) arguments.push_back(current);
  return arguments;
}

std::string unescape(std::string text) {
  static const std::pair<std::string, std::string> escapes[] = {
      {"\\-", "-"}, {"\\%", ""}, {"\\(aq", "'"}, {"\\(rs", "\\"}, {"\\(dq", "\""}, {"\\e", "\\"}};
  for (const auto& [from, to] : escapes) {
    // The search goes on behind the replacement, so a pair never rescans what it has just put in:
    // "\-\-help" becomes "-\-help", then "--help".
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// What a source line shows as text: font macros give their arguments (the
// alternating ones run together), other requests nothing.
std::string text_of(const std::string& line) {
  if (line.empty() || (line[0] != '.' && line[0] != '\'')) return unescape(line);
  const std::size_t blank = line.find(' ');
  const std::string macro =
      line.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
  const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
  const std::vector<std::string> arguments = macro_arguments(rest);
  std::string text;
  if (macro == "B" || macro == "I" || macro == "SS") {
    for (const std::string& argument : arguments) text += (text.empty() ? "" : " ") + argument;
  } else if (macro.size() == 2 && std::string("BIR").find(macro[0]) != std::string::npos &&
             std::string("BIR").find(macro[1]) != std::string::npos) {
    // No blank goes between these, so .BR /P ", " /M gives "/P, /M", which tags then splits in
    // two.
    for (const std::string& argument : arguments) text += argument;
  }
  return unescape(text);
}

struct ManualPage {
  std::string title_line;                                    // the .TH line
  std::map<std::string, std::vector<std::string>> sections;  // source lines by .SH name

  // The entries of a section's tagged paragraphs: the text of each line
  // after .TP, split where it lists several (", ").
  std::set<std::string> tags(const std::string& section) const {
    std::set<std::string> found;
    // at() throws when the page has no such section, so a missing or renamed heading fails the
    // test instead of passing for an empty list.
    const std::vector<std::string>& lines = sections.at(section);
    // The bound keeps lines[i + 1] in range; a .TP that ends its section has no tag and is passed
    // over.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i] != ".TP") continue;
      std::string tag = text_of(lines[i + 1]);
      // For "-h, --help" the loop stores "-h" and erases four characters; the "--help" left over
      // has no separator and is stored after the loop.
      for (std::size_t comma; (comma = tag.find(", ")) != std::string::npos;) {
        found.insert(tag.substr(0, comma));
        tag.erase(0, comma + 2);
      }
      found.insert(tag);
    }
    return found;
  }

  std::string text(const std::string& section) const {
    std::string all;
    // The blank stands in for the line break, so a phrase that the source wraps onto a second text
    // line is still found.
    for (const std::string& line : sections.at(section)) all += text_of(line) + " ";
    return all;
  }
};

ManualPage read_manual_page() {
  ManualPage page;
  std::string section;
  for (const std::string& line : lines_of(read_file(PLIXEN_MANUAL_PAGE))) {
    if (line.rfind(".TH ", 0) == 0) {
      page.title_line = line;
    } else if (line.rfind(".SH ", 0) == 0) {
      // Dressed as a .B line, the heading gets the same quote and escape handling as text: .SH
      // EXIT STATUS and .SH "EXIT STATUS" both give the key EXIT STATUS.
      section = text_of(".B" + line.substr(3));
      // This makes the entry even when no line follows the heading, so at() finds an empty section
      // too.
      page.sections[section];
    } else if (!section.empty()) {
      page.sections[section].push_back(line);
    }
  }
  return page;
}

std::string program_output(const std::string& argument) {
  RunOptions options;
  options.args = {argument};
  const RunResult result = run_redirected(options);
  // A bad status is recorded as a failure, but the caller still gets the output; ASSERT_EQ cannot
  // be used in a function that returns a value.
  EXPECT_EQ(result.status, 0) << argument;
  return result.out;
}

// The longest runs of `text` whose characters are all in `alphabet`, with
// any full stops at their ends taken off (a sentence's end).
std::vector<std::string> runs_of(const std::string& text, std::string_view alphabet) {
  std::vector<std::string> runs;
  std::string run;
  // The index goes one past the last character, so that a run reaching the end of the text is
  // closed by the same code as the others.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && alphabet.find(text[i]) != std::string_view::npos) {
      run += text[i];
      continue;
    }
    while (!run.empty() && run.back() == '.') run.pop_back();
    // A run made only of full stops is empty by now and is dropped, so callers may look at the
    // first character of each run.
    if (!run.empty()) runs.push_back(run);
    run.clear();
  }
  return runs;
}

constexpr std::string_view upper_case = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view digits = "0123456789";

bool made_of(const std::string& word, std::string_view alphabet) {
  return word.find_first_not_of(alphabet) == std::string::npos;
}

TEST(ManualPageTest, NamesTheReleaseTheProgramPrints) {
  const std::string version_line = "plixen v" PLIXEN_RELEASE;
  const std::string version = program_output("--version");
  EXPECT_EQ(version.substr(0, version.find('\n')), version_line);

  const ManualPage page = read_manual_page();
  // The quotes are part of the search, so a longer release that merely begins with this one does
  // not match.
  EXPECT_NE(page.title_line.find("\"plixen " PLIXEN_RELEASE "\""), std::string::npos)
      << page.title_line;
  EXPECT_NE(page.text("OPTIONS").find(version_line), std::string::npos);

  // The package's changelog opens with the same release.
  const std::string changelog = read_file(source_path("debian/changelog"));
  // rfind with position 0 can match only at the very start, so an older entry further down does
  // not count.
  EXPECT_EQ(changelog.rfind("plixen (" PLIXEN_RELEASE ")", 0), 0u)
      << changelog.substr(0, changelog.find('\n'));
}

// An option without its argument: "-C" of "-C DIR" or "-C dir".
std::string option_name(const std::string& option) { return option.substr(0, option.find(' ')); }

TEST(ManualPageTest, DescribesEveryOptionOfTheUsageTextAndNoOther) {
  const std::string usage = program_output("--help");
  std::set<std::string> usage_options;
  for (const std::string& line : lines_of(usage)) {
    // "Usage: plixen [-C DIR] [/P] [/M]", then a line for each:
    // "  /P   print ...", "  -C DIR  run ..."
    if (line.rfind("Usage:", 0) == 0) {
      for (std::size_t open = line.find('['); open != std::string::npos;
           open = line.find('[', open + 1)) {
        usage_options.insert(option_name(line.substr(open + 1, line.find(']', open) - open - 1)));
      }
    }
    if (line.size() > 2 && line.rfind("  ", 0) == 0 && (line[2] == '/' || line[2] == '-')) {
      usage_options.insert(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  ASSERT_FALSE(usage_options.empty()) << usage;

  // Whole-argument requests the usage text does not list; the program
  // answers each.
  const std::set<std::string> requests = {"-h", "--help", "--version"};
  for (const std::string& request : requests)
    EXPECT_FALSE(program_output(request).empty()) << request;

  const ManualPage page = read_manual_page();
  std::set<std::string> documented = usage_options;
  documented.insert(requests.begin(), requests.end());
  std::set<std::string> described;
  for (const std::string& tag : page.tags("OPTIONS")) described.insert(option_name(tag));
  EXPECT_EQ(described, documented);
  const std::string synopsis = page.text("SYNOPSIS");
  for (const std::string& option : documented) {
    EXPECT_NE(synopsis.find(option), std::string::npos) << option << " is not in the synopsis";
  }
}

TEST(ManualPageTest, ListsEveryEnvironmentVariableTheProgramReads) {
  std::set<std::string> read_by_program;
  const std::string call = "getenv(\"";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source_path("src"))) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    const std::string source = read_file(entry.path());
    for (std::size_t at = source.find(call); at != std::string::npos;
         at = source.find(call, at + 1)) {
      const std::size_t name = at + call.size();
      // Only a name written as a literal inside the call is collected, up to its closing quote.
      read_by_program.insert(source.substr(name, source.find('"', name) - name));
    }
  }
  // One variable known to be read shows that the scan worked; an empty set would pass the loop
  // below without checking anything.
  ASSERT_TRUE(read_by_program.count("PLIXEN_PRINTER")) << "the scan of the sources found no getenv";
  // And the variables the usage text names: capitals with an underscore.
  for (const std::string& word :
       runs_of(program_output("--help"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")) {
    // The underscore leaves out plain capitalised words and numbers, and the first character must
    // be a letter.
    if (word.find('_') != std::string::npos && upper_case.find(word[0]) != std::string_view::npos) {
      read_by_program.insert(word);
    }
  }

  const std::set<std::string> listed = read_manual_page().tags("ENVIRONMENT");
  // This goes one way only: the page may list variables that neither the scan nor the usage text
  // turned up.
  for (const std::string& name : read_by_program) {
    EXPECT_TRUE(listed.count(name)) << name << " has no entry under ENVIRONMENT";
  }
}

TEST(ManualPageTest, AgreesWithTheUsageTextOnExitStatusesAndFiles) {
  const std::string usage = program_output("--help");
  const ManualPage page = read_manual_page();

  const std::size_t exit_paragraph = usage.find("Exit status:");
  ASSERT_NE(exit_paragraph, std::string::npos) << usage;
  const std::string statuses =
      usage.substr(exit_paragraph, usage.find("\n\n", exit_paragraph) - exit_paragraph);
  std::set<std::string> numbers;
  for (const std::string& word :
       runs_of(statuses, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")) {
    // Letters are in the alphabet so that a digit within a word, as in "v2", stays part of that
    // word and is not taken for a status.
    if (made_of(word, digits)) numbers.insert(word);
  }
  EXPECT_EQ(numbers, page.tags("EXIT STATUS")) << statuses;

  const std::set<std::string> files = page.tags("FILES");
  for (const std::string& word : runs_of(usage, "abcdefghijklmnopqrstuvwxyz0123456789_./")) {
    // The length test comes first because size() - 4 would wrap round for a shorter word; it also
    // leaves out a bare ".cfg".
    const bool record_file = word.size() > 4 && word.compare(word.size() - 4, 4, ".cfg") == 0;
    if (record_file || word.rfind("/dev/", 0) == 0) {
      EXPECT_TRUE(files.count(word)) << word << " has no entry under FILES";
    }
  }
}

// What each exit status covers, as one text: the usage text's words after
// the number up to the next one, the README's table row, the manual
// page's tagged paragraph.
std::map<int, std::string> usage_statuses() {
  const std::string usage = program_output("--help");
  const std::size_t from = usage.find("Exit status:");
  std::string paragraph = usage.substr(from, usage.find("\n\n", from) - from);
  for (char& c : paragraph) c = c == '\n' ? ' ' : c;
  std::map<int, std::string> statuses;
  int status = -1;
  for (std::size_t at = 0; at < paragraph.size(); ++at) {
    if (paragraph[at] == ' ' && at + 2 < paragraph.size() && paragraph[at + 2] == ' ' &&
        digits.find(paragraph[at + 1]) != std::string_view::npos) {
      status = paragraph[at + 1] - '0';
      at += 2;
    } else if (status >= 0) {
      statuses[status] += paragraph[at];
    }
  }
  return statuses;
}

std::map<int, std::string> readme_statuses() {
  std::map<int, std::string> statuses;
  for (const std::string& line : lines_of(read_file(source_path("README.md")))) {
    if (line.size() > 4 && line.rfind("| ", 0) == 0 &&
        digits.find(line[2]) != std::string_view::npos && line.compare(3, 3, " | ") == 0) {
      statuses[line[2] - '0'] = line.substr(6);
    }
  }
  return statuses;
}

std::map<int, std::string> manual_statuses() {
  std::map<int, std::string> statuses;
  int status = -1;
  const std::vector<std::string> lines = read_manual_page().sections.at("EXIT STATUS");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == ".TP" && i + 1 < lines.size()) {
      status = std::stoi(text_of(lines[++i]));
    } else if (lines[i] == ".PP") {
      status = -1;
    } else if (status >= 0) {
      statuses[status] += text_of(lines[i]) + " ";
    }
  }
  return statuses;
}

// Each way the command line is refused, and a folder of -C that cannot be
// entered, run for its status: the usage text, the README and the manual
// page each name it under that status, in their own words.
TEST(ManualPageTest, EveryRefusalIsNamedUnderItsStatus) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string usage, readme, manual;
  } refusals[] = {
      {{"--json", "--csv"},
       2,
       "two of --json, --csv and --html",
       "two of `--json`, `--csv` and `--html`",
       "two of --json, --csv and --html"},
      {{"--html", "--json"},
       2,
       "two of --json, --csv and --html",
       "two of `--json`, `--csv` and `--html`",
       "two of --json, --csv and --html"},
      {{"--csv", "/P"}, 2, "/P with any of them", "`/P` with any of them", "/P with any of them"},
      {{"--html", "/P"}, 2, "/P with any of them", "`/P` with any of them", "/P with any of them"},
      {{"-x"}, 2, "an unknown option", "unknown option", "unknown option"},
      {{"/P", "-C"}, 2, "-C without DIR", "`-C` without", "-C without a dir"},
      {{"-C", "/no/such/folder", "--json"},
       1,
       "DIR cannot be entered",
       "folder of `-C`",
       "dir of -C cannot be entered"},
  };
  const std::map<int, std::string> usage = usage_statuses();
  const std::map<int, std::string> readme = readme_statuses();
  const std::map<int, std::string> manual = manual_statuses();
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.usage);
    Board empty;
    RunOptions options;
    options.dir = empty.dir();
    options.args = refusal.args;
    ASSERT_EQ(run_redirected(options).status, refusal.status);
    const auto names = [&](const std::map<int, std::string>& statuses, const std::string& words) {
      return statuses.count(refusal.status) &&
             statuses.at(refusal.status).find(words) != std::string::npos;
    };
    EXPECT_TRUE(names(usage, refusal.usage)) << testing::PrintToString(usage);
    EXPECT_TRUE(names(readme, refusal.readme)) << testing::PrintToString(readme);
    EXPECT_TRUE(names(manual, refusal.manual)) << testing::PrintToString(manual);
  }
}

}  // namespace
}  // namespace plixen::test
