// The test programs' own main: every test starts from one known terminal
// and locale, whatever the caller's (a CI runner has no TERM and no LANG, a
// desktop a UTF-8 locale), so no outcome depends on who runs the tests. A
// test that needs another terminal or locale sets it itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // What the program reads from its environment besides TERM and LANG.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE", "LOCPATH", "NO_COLOR",
                           "ESCDELAY", "PLIXEN_PRINTER", "LINES", "COLUMNS"}) {
    ::unsetenv(name);
  }
  ::setenv("LANG", "C.UTF-8", 1);
  ::setenv("TERM", "xterm-256color", 1);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
