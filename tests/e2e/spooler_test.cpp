// Printing through a real print spooler: the test starts a CUPS daemon of
// its own, with configuration, state and spool in a scratch folder and a
// Unix socket there as its only listener, and one raw queue whose backend
// (a script of the test's) copies each job to a file. The job must hold the
// bytes a printer device gets.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/expected_lines.h"
#include "support/files.h"
#include "support/pty_screen.h"
#include "support/run_program.h"

namespace plixen::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* cupsd_path = "/usr/sbin/cupsd";
constexpr const char* queue = "plixen-test";

void write_text(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  ::chmod(path.c_str(), mode);
}

// The backend: run by the daemon as user lp with the device URI in the
// environment and the job on standard input (or in the file named by its
// sixth argument). Each job goes to the URI's path with the job's number
// added, renamed into place so that it appears only once it is whole.
constexpr const char* backend_script = R"(#!/bin/sh
# Without arguments a backend names the devices it can reach.
if [ $# -eq 0 ]; then echo 'direct tofile "Unknown" "Job to a file"'; exit 0; fi
target=${DEVICE_URI#tofile:}-$1
cat ${6:+"$6"} > "$target.part" && mv "$target.part" "$target"
)";

// Runs a command line through the shell, standard streams captured.
RunResult shell(const std::string& command) {
  RunOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", command};
  return run_redirected(options);
}

bool socket_answers(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return answered;
}

// Whether user `lp` can write in `dir`: the backend runs as that user, and
// every folder above the scratch folder must let it through.
bool lp_can_write(const std::string& dir, const passwd& lp) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(lp.pw_gid) != 0 || ::setuid(lp.pw_uid) != 0)
      _exit(2);
    _exit(::access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The daemon and its folder, from start to stop.
class Spooler {
 public:
  Spooler() = default;
  Spooler(const Spooler&) = delete;
  Spooler& operator=(const Spooler&) = delete;
  ~Spooler() { stop(); }

  // Why the spooler cannot be tried here; empty when it can. Whether it
  // then runs with its queue is ready().
  std::string start();
  bool ready() const { return ready_; }
  void stop();
  const std::string& socket_path() const { return socket_; }
  std::string job_path(int job) const { return root_.path("out/job-" + std::to_string(job)); }
  // The job's bytes once it has gone through; empty if it does not come.
  std::string wait_for_job(int job) const;
  std::string log() const {
    return read_file(root_.path("log/error_log")) + read_file(root_.path("cupsd.out"));
  }

 private:
  std::string configure(const passwd& lp, const group& lp_group);

  ScratchDir root_;
  std::string socket_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

std::string Spooler::configure(const passwd& lp, const group& lp_group) {
  const std::string dir = root_.dir();
  socket_ = root_.path("cups.sock");
  if (socket_.size() >= sizeof(sockaddr_un{}.sun_path))
    return "the scratch folder's path is too long for a socket";
  ::chmod(dir.c_str(), 0755);

  // The daemon's programs are the system's, except the backends: only ours.
  const std::string bin = root_.path("bin");
  fs::create_directories(bin + "/backend");
  ::chmod(bin.c_str(), 0755);
  ::chmod((bin + "/backend").c_str(), 0755);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/usr/lib/cups", error)) {
    if (entry.path().filename() == "backend") continue;
    fs::create_symlink(entry.path(), bin + "/" + entry.path().filename().string(), error);
  }
  // Owned by root (as this test runs) and not writable by others, or the
  // daemon will not run it; mode 755 runs it as user lp.
  write_text(bin + "/backend/tofile", backend_script, 0755);

  // Folders the daemon keeps its state in; the job's user needs some.
  for (const char* name : {"cache", "state", "log", "spool", "spool/tmp", "ssl", "out"}) {
    fs::create_directories(root_.path(name));
  }
  for (const char* name : {"cache", "state", "log", "spool", "spool/tmp", "ssl"}) {
    if (::chown(root_.path(name).c_str(), 0, lp_group.gr_gid) != 0)
      return "cannot give folders to group lp";
  }
  ::chmod(root_.path("spool").c_str(), 0710);
  ::chmod(root_.path("spool/tmp").c_str(), 01770);
  ::chmod(root_.path("ssl").c_str(), 0700);
  if (::chown(root_.path("out").c_str(), lp.pw_uid, lp.pw_gid) != 0)
    return "cannot give the output folder to lp";
  if (!lp_can_write(root_.path("out"), lp)) return "user lp cannot reach the scratch folder " + dir;

  // clang-format off
  write_text(root_.path("cups-files.conf"),
             "User lp\n"
             "Group lp\n"
             "SystemGroup root\n"
             "FileDevice Yes\n"
             "ServerRoot " + dir + "\n"
             "ServerBin " + bin + "\n"
             "ServerKeychain " + root_.path("ssl") + "\n"
             "CacheDir " + root_.path("cache") + "\n"
             "StateDir " + root_.path("state") + "\n"
             "RequestRoot " + root_.path("spool") + "\n"
             "TempDir " + root_.path("spool/tmp") + "\n"
             "Printcap " + root_.path("printcap") + "\n"
             "ErrorLog " + root_.path("log/error_log") + "\n"
             "AccessLog " + root_.path("log/access_log") + "\n"
             "PageLog " + root_.path("log/page_log") + "\n");
  // Reached only through the socket in the scratch folder; anyone who can
  // reach that may do anything.
  write_text(root_.path("cupsd.conf"),
             "Listen " + socket_ + "\n"
             "Browsing Off\n"
             "WebInterface No\n"
             "DefaultAuthType None\n"
             "LogLevel info\n"
             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  // clang-format on
  return "";
}

std::string Spooler::start() {
  if (::geteuid() != 0) return "the spooler runs jobs as user lp and must be started as root";
  if (::access(cupsd_path, X_OK) != 0) return "no CUPS daemon (cups-daemon) installed";
  if (shell("command -v lp && command -v lpadmin").status != 0) {
    return "no CUPS client commands (cups-client) installed";
  }
  if (shell("command -v lpr").status != 0) return "no BSD spooler commands (cups-bsd) installed";
  const passwd* lp = ::getpwnam("lp");
  const group* lp_group = ::getgrnam("lp");
  if (lp == nullptr || lp_group == nullptr) return "no user and group lp";
  const passwd lp_user = *lp;
  if (const std::string problem = configure(lp_user, *lp_group); !problem.empty()) return problem;

  const std::string out = root_.path("cupsd.out");
  const std::string files = root_.path("cups-files.conf");
  const std::string conf = root_.path("cupsd.conf");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setpgid(0, 0);
    const int log = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = ::open("/dev/null", O_RDONLY);
    ::dup2(none, 0);
    ::dup2(log, 1);
    ::dup2(log, 2);
    reset_child_process();
    ::execl(cupsd_path, cupsd_path, "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr);
    _exit(127);
  }
  if (pid_ < 0) return "cannot fork";

  const auto give_up = std::chrono::steady_clock::now() + seconds{10};
  while (!socket_answers(socket_)) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return "";
    }
    if (std::chrono::steady_clock::now() > give_up) return "";
    std::this_thread::sleep_for(milliseconds{20});
  }
  // A queue without a model is raw: jobs reach the backend unfiltered.
  const RunResult added = shell(std::string("lpadmin -h '") + socket_ + "' -p " + queue +
                                " -E -v 'tofile:" + root_.path("out/job") + "'");
  ready_ = added.status == 0;
  if (!ready_) ADD_FAILURE() << "lpadmin: " << added.out << added.err;
  return "";
}

std::string Spooler::wait_for_job(int job) const {
  const auto give_up = std::chrono::steady_clock::now() + seconds{15};
  while (::access(job_path(job).c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds{20});
  }
  return read_file(job_path(job));
}

void Spooler::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto give_up = std::chrono::steady_clock::now() + seconds{5};
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(milliseconds{20});
  }
  pid_ = -1;
}

TEST(SpoolerTest, AJobHoldsTheBytesADeviceGets) {
  Spooler spooler;
  if (const std::string why_not = spooler.start(); !why_not.empty()) GTEST_SKIP() << why_not;
  ASSERT_TRUE(spooler.ready()) << spooler.log();

  Board board;
  std::vector<Conference> conferences = numbered_conferences(120);
  conferences[3].long_name = "Tab\tand\rreturn";
  conferences[90].file_name = std::string("\x0c\0\xff\x1b", 4);
  board.write_board(conferences);
  PtyPrinter device;
  RunOptions options;
  options.dir = board.dir();
  options.args = {"/P"};
  options.env = {{"PLIXEN_PRINTER", device.slave_path()}};
  ASSERT_EQ(run_redirected(options).status, 0);
  const std::string on_device = device.bytes();
  const std::string server = "'" + spooler.socket_path() + "'";

  // Both spooler clients: the System V one tells the job's number.
  options.env = {{"PLIXEN_PRINTER", "|lp -h " + server + " -d " + queue + " -o raw"}};
  const RunResult by_lp = run_redirected(options);
  EXPECT_EQ(by_lp.status, 0) << by_lp.err << spooler.log();
  EXPECT_EQ(by_lp.out, banner_b);
  EXPECT_EQ(by_lp.err, std::string("request id is ") + queue + "-1 (0 file(s))\n");
  const std::string first = spooler.wait_for_job(1);
  ASSERT_FALSE(first.empty()) << "no job arrived\n" << spooler.log();
  EXPECT_EQ(first.size(), on_device.size());
  EXPECT_TRUE(first == on_device) << "the job's bytes differ from the device's";

  options.env = {{"PLIXEN_PRINTER", "|lpr -H " + server + " -P " + queue + " -l"}};
  const RunResult by_lpr = run_redirected(options);
  EXPECT_EQ(by_lpr.status, 0) << by_lpr.err << spooler.log();
  EXPECT_EQ(by_lpr.out, banner_b);
  EXPECT_EQ(by_lpr.err, "");
  const std::string second = spooler.wait_for_job(2);
  ASSERT_FALSE(second.empty()) << "no job arrived\n" << spooler.log();
  EXPECT_TRUE(second == on_device) << "the job's bytes differ from the device's";
}

}  // namespace
}  // namespace plixen::test
