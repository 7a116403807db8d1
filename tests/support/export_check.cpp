/*
 * Writes the output to a scratch folder that lasts until the Python checker has finished, then
 * runs it. Success needs both status 0 and an empty error stream; otherwise both streams and the
 * status are returned.
 */
#include "support/export_check.h"

#include "support/files.h"
#include "support/run_program.h"

namespace plixen::test {

std::string independent_check(const std::string& kind, const std::string& output,
                              const std::string& database) {
  ScratchDir scratch;
  RunOptions options;
  options.program = "/usr/bin/python3";
  options.args = {source_path("tests/e2e/export_check.py"), kind,
                  scratch.write_file("output", output), database};
  const RunResult result = run_redirected(options);
  if (result.status == 0 && result.err.empty()) return "";
  return result.out + result.err + "(status " + std::to_string(result.status) + ")";
}

}  // namespace plixen::test
