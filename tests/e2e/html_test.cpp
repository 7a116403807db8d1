// The list as a web page (--html), through the real binary, read back by
// export_check.py: html5lib in its strict mode, the records decoded there
// from their own bytes, the columns' colours from the PC's palette as it
// knows it. Its failures are the export's, and are tested with them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/board.h"
#include "support/export_check.h"
#include "support/files.h"
#include "support/run_program.h"

namespace plixen::test {
namespace {

// Colour, or the monochrome of /M (anywhere in the tail, as for the
// listing) and of a non-empty NO_COLOR.
TEST(HtmlTest, TheDemoBoardInColourAndInMonochrome) {
  const std::string database = source_path("demo/database.cfg");
  const std::string demo = database.substr(0, database.rfind('/'));
  const struct {
    std::vector<std::string> args;
    EnvList env;
    const char* kind;
  } cases[] = {
      {{"--html"}, {}, "html"},
      {{"--html"}, {{"NO_COLOR", ""}}, "html"},
      {{"--html", "/M"}, {}, "html-mono"},
      {{"x/my", "--html"}, {}, "html-mono"},
      {{"--html"}, {{"NO_COLOR", "1"}}, "html-mono"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.kind);
    const RunResult result = run_in(demo, c.args, "", c.env);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(independent_check(c.kind, result.out, database), "");
  }
}

// Names that would be markup, and every byte value 0 to 255 in a name:
// each shows as its characters, nothing in it becomes an element or an
// attribute, and no byte that is no text in a page goes out raw.
TEST(HtmlTest, EveryNameShowsAsItsCharactersAndRunsNothing) {
  std::vector<Conference> board;
  for (const char* name : {"<script>alert(1)</script>", "<img src=x onerror=alert(1)>",
                           "\" onmouseover=\"alert(1)", "' onfocus='alert(1)' x='",
                           "</td></tr></table><b>&amp;", "<!-- -->]]><![CDATA[", "&lt;&#39;&"}) {
    Conference c;
    c.long_name = name;
    c.file_name = "<a&'\">b";
    c.conf_type = '<';
    board.push_back(c);
  }
  for (int start = 0; start < 256; start += 41) {
    Conference c;
    for (int i = 0; i < 41; ++i) c.long_name += static_cast<char>((start + i) % 256);
    c.file_name = c.long_name.substr(32, 8);
    c.conf_type = c.long_name[40];
    c.long_name.resize(31);
    c.long_name += 'x';  // never padding at the end
    c.file_name.back() = 'x';
    board.push_back(c);
  }
  Board files;
  files.write_board(board);
  const RunResult result = run_in(files.dir(), {"--html"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(independent_check("html", result.out, files.path("database.cfg")), "");

  // Each of the five characters that mean something in markup as its
  // reference, and none of them raw inside a cell.
  for (const char* escaped :
       {"<td class=\"name\">&lt;script&gt;alert(1)&lt;/script&gt;</td>",
        "<td class=\"name\">&quot; onmouseover=&quot;alert(1)</td>",
        "<td class=\"name\">&#39; onfocus=&#39;alert(1)&#39; x=&#39;</td>",
        "<td class=\"name\">&amp;lt;&amp;#39;&amp;</td>",
        "<td class=\"file\">&lt;a&amp;&#39;&quot;&gt;b</td>", "<td class=\"type\">&lt;</td>"}) {
    EXPECT_NE(result.out.find(escaped), std::string::npos) << escaped;
  }
}

}  // namespace
}  // namespace plixen::test
