/*
 * Reads fixed-length records from files through the record file functions and checks what comes
 * back, both the bytes and the numbered error for each refusal. The fixture makes a fatal error
 * catchable, so a test can look at its number, subject and errno as values. Tests that need a
 * refusal, or a log of the system calls, call inject(), which routes open, read and close through
 * functions that take orders from the global `faults` and write down there what they saw. inject()
 * has to come before the open it is to affect, and it wipes the faults set earlier.
 */
#include "data/record_file.h"

#include "support/fatal_catcher.h"
#include "support/files.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace plixen {
namespace {

// Tests that pass this do not look at the location in the error; the one that does passes
// location::read_database.
constexpr Location here{0x00AA, 0x0055};

// Byte i is (7i + 1) mod 256, which repeats only after 256 bytes, so neighbouring records differ
// and a read from the wrong position shows. With 131-byte records, record 1 starts with 1 and
// record 2 with 918 mod 256 = 150.
std::string pattern(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<char>(i * 7 + 1);
  }
  return bytes;
}

// The listing holds a descriptor of its own while it runs and counts that too, so the number means
// something only as a difference between two calls.
int open_descriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// Root passes every permission check, so the read-only cases give up root
// in a child first.
void become_unprivileged() {
  // The user id goes last: once it is given up, the process may no longer change its groups. An
  // ordinary user skips all of this and stays as it is.
  if (::geteuid() == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
      _exit(3);
    }
  }
}

// Faults injected below the record files. Opens take their outcomes from
// `opens` while it has any (0 opens /dev/null, anything else is the errno),
// then go to the system.
struct Faults {
  std::deque<int> opens;
  // Logged for refused attempts too, so the size is the number of attempts made.
  std::vector<int> open_flags;
  // While this is not 0, every read fails with it.
  int pread_error = 0;
  // Logged before a fault is applied, so refused and interrupted reads appear here as well.
  std::vector<off_t> pread_offsets;
  bool trickle = false;  // one byte per read, each after an interruption
  bool interrupted = false;
  // Reported after the descriptor has really been closed.
  int close_error = 0;
  int closes = 0;
  // Set by opens that reach the system; a scripted open leaves it alone.
  int last_fd = -1;
};
// Global because the calls are plain function pointers and have no argument through which a test
// could hand them its state.
Faults faults;

int faulty_open(const char* name, int flags) {
  faults.open_flags.push_back(flags);
  if (faults.opens.empty()) {
    faults.last_fd = ::open(name, flags);
    return faults.last_fd;
  }
  // One outcome is used up per call: with {EINTR, 0} the first open fails as interrupted and the
  // second succeeds.
  const int outcome = faults.opens.front();
  faults.opens.pop_front();
  if (outcome != 0) {
    errno = outcome;
    return -1;
  }
  // The name itself is not touched, so a test can still check that no file of that name came into
  // being.
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

ssize_t faulty_pread(int fd, void* buffer, size_t count, off_t offset) {
  faults.pread_offsets.push_back(offset);
  if (faults.pread_error != 0) {
    errno = faults.pread_error;
    return -1;
  }
  if (faults.trickle) {
    // The flag starts out false, so the first read is interrupted and the second gives a byte. A
    // 131-byte record thus takes 262 calls.
    faults.interrupted = !faults.interrupted;
    if (faults.interrupted) {
      errno = EINTR;
      return -1;
    }
    // A read of nothing stays a read of nothing.
    count = count > 0 ? 1 : 0;
  }
  return ::pread(fd, buffer, count, offset);
}

// The real close comes first, so a scripted refusal leaks no descriptor and its errno is not
// overwritten by the real call.
int faulty_close(int fd) {
  ++faults.closes;
  ::close(fd);
  if (faults.close_error != 0) {
    errno = faults.close_error;
    return -1;
  }
  return 0;
}

// fstat and lseek stay the system's own, so a file's length is measured for real even after
// inject().
constexpr FileCalls faulty_calls{faulty_open, ::fstat, ::lseek, faulty_pread, faulty_close};

class RecordFileTest : public testing::Test {
 protected:
  // Without this handler test::fatal_from would have nothing to catch.
  void SetUp() override { set_fatal_handler(test::throwing_fatal_handler); }
  void TearDown() override {
    // Both settings are global to the program, so they are put back here lest the next test run on
    // this one's faults.
    use_file_calls(nullptr);
    set_fatal_handler(nullptr);
  }
  void inject() {
    // Reset before use, as the table-driven test injects once per case and counts opens from zero
    // each time.
    faults = Faults{};
    use_file_calls(&faulty_calls);
  }
  test::ScratchDir dir{"plixen-data"};
};

TEST_F(RecordFileTest, ProbeFindsOnlyWhatOpensForReadingAndLeavesNothingOpen) {
  const std::string file = dir.write_file("database.cfg", "x");
  // The system grants a read-only open of a directory, so a successful open is not enough for a
  // name to count as present.
  ASSERT_EQ(::mkdir(dir.path("folder").c_str(), 0755), 0);
  // A FIFO nobody writes to: a plain open for reading would wait for ever.
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0644), 0);

  // Taken after the files are made, so a difference at the end can only come from the probes.
  const int before = open_descriptors();
  EXPECT_TRUE(file_exists(file));
  EXPECT_TRUE(file_exists(dir.path("fifo")));
  EXPECT_TRUE(file_exists("/dev/null"));
  EXPECT_FALSE(file_exists(dir.path("missing.cfg")));
  EXPECT_FALSE(file_exists(dir.path("folder")));
  EXPECT_FALSE(file_exists(dir.path("database.cfg/below")));
  // The name ends at its first code-0 byte.
  EXPECT_TRUE(file_exists(file + std::string("\0junk", 5)));
  // Judged as missing.cfg alone; the existing name behind the zero byte does not rescue it.
  EXPECT_FALSE(file_exists(dir.path("missing.cfg") + std::string("\0", 1) + "database.cfg"));
  EXPECT_EQ(open_descriptors(), before);

  // Why a name counts as absent, in the system's words.
  const std::pair<std::string, int> reasons[] = {
      {dir.path("missing.cfg"), ENOENT},
      {dir.path("folder"), EISDIR},
      {dir.path("database.cfg/below"), ENOTDIR},
  };
  for (const auto& [name, expected] : reasons) {
    // Starts at 0, which none of the expected reasons is, so a probe that left it unset would fail
    // the comparison.
    int reason = 0;
    EXPECT_FALSE(file_exists(name, &reason));
    EXPECT_EQ(reason, expected) << name;
  }
}

TEST(RecordFileDeathTest, AsAnOrdinaryUserAReadOnlyFileOpensAndAnUnreadableOneIsAbsent) {
  test::ScratchDir dir("plixen-data");
  // Any user may enter the folder. The child goes in before it gives up
  // root and names the files from there, so the folders above it (TMPDIR
  // may be private) need not be open.
  ASSERT_EQ(::chmod(dir.dir().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.write_file("database.cfg", pattern(131)).c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.write_file("main.cfg", pattern(358)).c_str(), 0222), 0);
  // The block runs in a child process, so giving up root does not reach the other tests. The exit
  // code tells what went wrong: 3 root not given up, 4 a wrong probe, 5 wrong bytes, 6 the folder
  // not entered.
  EXPECT_EXIT(
      {
        if (::chdir(dir.dir().c_str()) != 0) {
          _exit(6);
        }
        become_unprivileged();
        if (file_exists("main.cfg") || !file_exists("database.cfg")) {
          _exit(4);
        }
        RecordFile file = open_record_file("database.cfg", 131, here);
        std::vector<std::uint8_t> record(131);
        read_file_record(file, 1, record, here);
        const std::string expected = pattern(131);
        _exit(std::memcmp(record.data(), expected.data(), 131) == 0 ? 0 : 5);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(RecordFileTest, OpensForReadingOnlyAndNeverCreatesAVanishedFile) {
  struct Case {
    const char* what;
    std::deque<int> outcomes;
    // An interrupted open is made again; the other refusals end it at the first attempt.
    int attempts;
    // Empty where the open is to succeed.
    std::optional<ErrorNumber> error;
    bool directory_gone = false;
  };
  // The last two cases have the same errno, ENOENT. What parts them is whether the folder exists:
  // if it does, the file is not found, and if it does not, the path is not found.
  const Case cases[] = {
      {"granted", {0}, 1, std::nullopt},
      {"interrupted open", {EINTR, 0}, 2, std::nullopt},
      {"denied", {EACCES}, 1, ErrorNumber::path_file_access_error},
      {"read-only mount", {EROFS}, 1, ErrorNumber::permission_denied},
      {"a read lease that will not give way", {EAGAIN}, 1, ErrorNumber::permission_denied},
      {"held by another program", {EBUSY}, 1, ErrorNumber::permission_denied},
      {"no free handle", {EMFILE}, 1, ErrorNumber::path_file_access_error},
      {"device error", {EIO}, 1, ErrorNumber::device_io_error},
      {"file in the path", {ENOTDIR}, 1, ErrorNumber::path_not_found},
      {"vanished since its probe", {ENOENT}, 1, ErrorNumber::file_not_found},
      {"vanished with its directory", {ENOENT}, 1, ErrorNumber::path_not_found, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inject();
    // An attempt beyond the scripted ones would go to the real system, and would still show in the
    // count of open_flags.
    faults.opens = c.outcomes;
    const std::string name =
        c.directory_gone ? "/nonexistent-plixen-dir/scratch.cfg" : dir.path("scratch.cfg");
    const std::optional<test::FatalError> error =
        test::fatal_from([&] { RecordFile file = open_record_file(name, 131, here); });
    EXPECT_EQ(error ? std::optional(error->number) : std::nullopt, c.error);
    if (error) {
      // What the account on standard error names: the file and the refusal.
      EXPECT_EQ(error->subject, name);
      // The last outcome is the one that ended the open; any before it was an interruption that
      // got retried.
      EXPECT_EQ(error->error, c.outcomes.back());
    }
    EXPECT_EQ(static_cast<int>(faults.open_flags.size()), c.attempts);
    for (const int flags : faults.open_flags) {
      // O_RDONLY has no bit of its own to test for, so the access mode is masked out and compared
      // whole.
      EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
      EXPECT_EQ(flags & (O_CREAT | O_TRUNC), 0);
      EXPECT_EQ(flags & (O_CLOEXEC | O_NOCTTY | O_NONBLOCK), O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    }
    EXPECT_FALSE(std::filesystem::exists(name));
  }
}

// No faults here: the ENOENT comes from the system, and the scratch folder exists, so it is the
// file that is not found.
TEST_F(RecordFileTest, AMissingFileIsNotFoundAndStaysMissing) {
  const std::string name = dir.path("database.cfg");
  const std::optional<test::FatalError> error =
      test::fatal_from([&] { RecordFile file = open_record_file(name, 131, here); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number, ErrorNumber::file_not_found);
  EXPECT_EQ(error->subject, name);
  EXPECT_EQ(error->error, ENOENT);
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST_F(RecordFileTest, AMissingDirectoryIsPathNotFound) {
  // The system says ENOENT here too, but the folder `gone` is missing, so the error names the
  // path.
  EXPECT_EQ(
      test::fatal_number_from([&] { open_record_file(dir.path("gone/database.cfg"), 131, here); }),
      ErrorNumber::path_not_found);
  EXPECT_FALSE(std::filesystem::exists(dir.path("gone")));
}

TEST(DiskErrorForTest, TranslatesEachRefusal) {
  struct Case {
    int error;
    ErrorNumber number;
  };
  // One of each kind of refusal, and what is not listed at all.
  const Case cases[] = {
      {ENOENT, ErrorNumber::file_not_found},         {ENOTDIR, ErrorNumber::path_not_found},
      {EBUSY, ErrorNumber::permission_denied},       {EROFS, ErrorNumber::permission_denied},
      {ENOSPC, ErrorNumber::path_file_access_error}, {ESPIPE, ErrorNumber::bad_record_number},
      {ENOMEDIUM, ErrorNumber::disk_not_ready},      {EMEDIUMTYPE, ErrorNumber::disk_media_error},
      {ENODEV, ErrorNumber::device_unavailable},     {EIO, ErrorNumber::device_io_error},
      {EACCES, ErrorNumber::path_file_access_error}, {EMFILE, ErrorNumber::path_file_access_error},
      {ENOMEM, ErrorNumber::path_file_access_error}, {0, ErrorNumber::path_file_access_error},
  };
  for (const Case& c : cases) {
    // This function has only the errno to go by, so ENOENT is the file here; telling a missing
    // folder apart is left to the open. Even 0 gets an error number.
    EXPECT_EQ(disk_error_for(c.error), c.number) << std::strerror(c.error);
  }
}

TEST_F(RecordFileTest, RecordsPastTheEndReadAsZerosOverWhatTheDestinationHeld) {
  const std::string bytes = pattern(300);
  // 300 bytes make two whole records, bytes 0 to 130 and 131 to 261, and a third that has only
  // bytes 262 to 299.
  RecordFile file = open_record_file(dir.write_file("database.cfg", bytes), 131, here);
  // Filled with 0xAA so that the zeros checked below must have been written by the read and not
  // have been there before.
  std::vector<std::uint8_t> record(131, 0xAA);

  read_file_record(file, 2, record, here);
  EXPECT_EQ(std::string(record.begin(), record.end()), bytes.substr(131, 131));

  std::fill(record.begin(), record.end(), 0xAA);
  read_file_record(file, 3, record, here);
  // 38 bytes from the file, then 93 zeros to make up 131.
  EXPECT_EQ(std::string(record.begin(), record.end()), bytes.substr(262) + std::string(93, '\0'));

  std::fill(record.begin(), record.end(), 0xAA);
  // Record 40 would start at byte 5109, far past the end, and still reads without an error.
  read_file_record(file, 40, record, here);
  EXPECT_EQ(record, std::vector<std::uint8_t>(131, 0));

  // A destination shorter than a record takes the record's first bytes.
  std::vector<std::uint8_t> start(10);
  read_file_record(file, 2, start, here);
  EXPECT_EQ(std::string(start.begin(), start.end()), bytes.substr(131, 10));
}

TEST_F(RecordFileTest, RecordNumbersOutsideTheFilesReachAreRefused) {
  RecordFile database = open_record_file(dir.write_file("database.cfg", pattern(131)), 131, here);
  // An empty file, so whatever record can be read from it is all zeros.
  RecordFile config = open_record_file(dir.write_file("main.cfg", ""), 358, here);
  struct Case {
    // References, so both files must outlive the table.
    const RecordFile& file;
    std::int64_t n;
    std::optional<ErrorNumber> error;
  };
  // Positions are 64-bit. The system reads zeros wherever a whole record
  // still ends within the largest file offset, and refuses a read that
  // would end past it; a record that cannot even start there has no number.
  constexpr std::int64_t last_for_131 = INT64_MAX / 131;  // (n - 1) x 131 + 131 still fits
  // INT64_MAX is 97 more than last_for_131 x 131. The record after the last one therefore starts
  // at a valid offset but would end 34 bytes too far, and the one after that starts 34 bytes too
  // far. INT64_MIN is in the table because n - 1 would overflow for it. Around 32 bits, record
  // 32786010 starts at 4294967179 and the next at 4294967310.
  const Case cases[] = {
      {database, 0, ErrorNumber::bad_record_number},
      {database, -1, ErrorNumber::bad_record_number},
      {database, INT64_MIN, ErrorNumber::bad_record_number},
      // Once the last number of 32-bit positions, and the first beyond them.
      {database, 32786010, std::nullopt},
      {database, 32786011, std::nullopt},
      {database, 40000000, std::nullopt},
      {database, last_for_131, std::nullopt},
      {database, last_for_131 + 1, ErrorNumber::bad_record_number},
      {database, last_for_131 + 2, ErrorNumber::bad_record_number},
      {database, INT64_MAX, ErrorNumber::bad_record_number},
      {config, 11997117, std::nullopt},
      {config, INT64_MAX / 358, std::nullopt},
      {config, INT64_MAX / 358 + 2, ErrorNumber::bad_record_number},
  };
  for (const Case& c : cases) {
    // As long as the file's own records, 131 or 358 bytes, since a longer destination is refused.
    std::vector<std::uint8_t> record(c.file.record_length(), 0xAA);
    EXPECT_EQ(test::fatal_number_from([&] { read_file_record(c.file, c.n, record, here); }),
              c.error)
        << c.n;
    if (!c.error) {
      EXPECT_EQ(record, std::vector<std::uint8_t>(record.size(), 0)) << c.n;
    }
  }
  // One byte more than a record is an error, though a shorter destination is accepted.
  std::vector<std::uint8_t> too_long(132);
  EXPECT_EQ(test::fatal_number_from([&] { read_file_record(database, 1, too_long, here); }),
            ErrorNumber::bad_record_length);
}

TEST_F(RecordFileTest, RecordsBeyondFourGibibytesAreReadFromTheirOwnPosition) {
  // Sparse: 5 GiB of hole, then one record of real bytes at a position
  // that 32 bits cannot hold.
  const std::string name = dir.write_file("database.cfg", "");
  constexpr std::int64_t n = 40000000;
  // 39999999 x 131 = 5239999869. Cut to 32 bits that would be 945032573, which lies in the hole
  // and would read as zeros.
  constexpr off_t position = (n - 1) * 131;
  static_assert(position > INT64_C(4294967295));
  const std::string bytes = pattern(131);
  {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The record ends at 5240000000, inside the 5368709120 bytes set here, so writing it does not
    // change the length checked below.
    ASSERT_EQ(::ftruncate(fd, INT64_C(5) << 30), 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), position), 131);
    ::close(fd);
  }
  // No fault is set; this is for the log of read offsets.
  inject();
  RecordFile file = open_record_file(name, 131, here);
  EXPECT_EQ(file_length(file, here), INT64_C(5) << 30);
  std::vector<std::uint8_t> record(131);
  read_file_record(file, n, record, here);
  EXPECT_EQ(std::string(record.begin(), record.end()), bytes);
  // The record just before lies in the hole, so it must overwrite the bytes left in the buffer
  // with zeros.
  read_file_record(file, n - 1, record, here);
  EXPECT_EQ(record, std::vector<std::uint8_t>(131, 0));
  // Exactly one read per record, each at its own offset, and none made by file_length.
  EXPECT_EQ(faults.pread_offsets, (std::vector<off_t>{position, position - 131}));
}

TEST_F(RecordFileTest, ShortAndInterruptedReadsStillFillTheRecord) {
  const std::string bytes = pattern(262);
  const std::string name = dir.write_file("database.cfg", bytes);
  inject();
  // Set after inject(), which would clear it. To pass, a read must move both its offset and its
  // place in the buffer on by what it got, and by nothing after an interruption.
  faults.trickle = true;
  RecordFile file = open_record_file(name, 131, here);
  std::vector<std::uint8_t> record(131);
  read_file_record(file, 2, record, here);
  EXPECT_EQ(std::string(record.begin(), record.end()), bytes.substr(131));
}

TEST_F(RecordFileTest, ARefusedReadIsFatalEvenWhereZerosWouldFollow) {
  const std::string name = dir.write_file("database.cfg", pattern(131));
  inject();
  RecordFile file = open_record_file(name, 131, here);
  // The file holds one record, so record 5 would read as zeros. The refusal must not be mistaken
  // for the end of the file.
  faults.pread_error = EAGAIN;
  std::vector<std::uint8_t> record(131);
  EXPECT_EQ(test::fatal_number_from([&] { read_file_record(file, 5, record, here); }),
            ErrorNumber::permission_denied);
}

TEST_F(RecordFileTest, LengthIsMeasuredWithoutMovingTheReadPosition) {
  inject();
  RecordFile file = open_record_file(dir.write_file("database.cfg", pattern(300)), 131, here);
  // Known because no outcomes are scripted, so the open went to the system. The test needs the raw
  // descriptor to look at its offset.
  const int fd = faults.last_fd;
  ASSERT_GE(fd, 0);
  ::lseek(fd, 17, SEEK_SET);
  EXPECT_EQ(file_length(file, here), 300);
  // Still where the test put it, so measuring either leaves the offset alone or puts it back.
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 17);
}

TEST_F(RecordFileTest, AFifoOpensButNeitherMeasuresNorReadsNorWaits) {
  const std::string fifo = dir.path("database.cfg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // With no writer, a plain open would block here; O_NONBLOCK lets it return at once. A pipe has
  // no positions, so both calls below end as a bad record number.
  RecordFile file = open_record_file(fifo, 131, here);
  EXPECT_EQ(test::fatal_number_from([&] { file_length(file, here); }),
            ErrorNumber::bad_record_number);
  std::vector<std::uint8_t> record(131);
  EXPECT_EQ(test::fatal_number_from([&] { read_file_record(file, 1, record, here); }),
            ErrorNumber::bad_record_number);
}

TEST_F(RecordFileTest, CloseReportsARefusalOnceAndClosesEachDescriptorOnce) {
  const std::string name = dir.write_file("database.cfg", pattern(131));
  inject();
  {
    RecordFile file = open_record_file(name, 131, here);
    // The descriptor now belongs to `moved`, and `file` must neither report itself open nor close
    // it again.
    RecordFile moved = std::move(file);
    EXPECT_FALSE(file.is_open());
    EXPECT_FALSE(moved.close(here));
    EXPECT_FALSE(moved.close(here));
    EXPECT_EQ(faults.closes, 1);
  }
  // Unchanged after both objects are destroyed, so neither destructor closed a second time.
  EXPECT_EQ(faults.closes, 1);

  {
    RecordFile file = open_record_file(name, 131, here);
    // An interrupted close counts as done: Linux has let go of the descriptor by then, and a retry
    // could close one that has since been reused.
    faults.close_error = EINTR;
    EXPECT_FALSE(file.close(here));
  }
  {
    RecordFile file = open_record_file(name, 131, here);
    faults.close_error = EIO;
    const std::optional<Failure> refused = file.close(here);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->number, ErrorNumber::device_io_error);
    EXPECT_FALSE(file.is_open());
    // The fault is still set, yet nothing is reported, because there is no descriptor left to
    // close.
    EXPECT_FALSE(file.close(here));
  }
  // One for each of the three files opened.
  EXPECT_EQ(faults.closes, 3);
}

TEST_F(RecordFileTest, FailuresNameTheFileAndTheSystemsReason) {
  const std::string fifo = dir.path("fifo.cfg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string name = dir.write_file("database.cfg", pattern(131));
  inject();
  RecordFile piped = open_record_file(fifo, 131, here);
  std::optional<test::FatalError> error = test::fatal_from([&] { file_length(piped, here); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->subject, fifo);
  EXPECT_EQ(error->error, ESPIPE);

  RecordFile file = open_record_file(name, 131, here);
  std::vector<std::uint8_t> record(131);
  // Set after the open and aimed at the read alone, so the error must carry the read's errno and
  // the file's name.
  faults.pread_error = EIO;
  error = test::fatal_from([&] { read_file_record(file, 1, record, here); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->subject, name);
  EXPECT_EQ(error->error, EIO);

  faults.close_error = ENOLCK;
  // close() returns its failure where the calls above end in a fatal error; handed_back brings it
  // into the same form for the checks.
  error = test::handed_back(file.close(here));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number, ErrorNumber::permission_denied);
  EXPECT_EQ(error->subject, name);
  EXPECT_EQ(error->error, ENOLCK);
}

TEST_F(RecordFileTest, FailuresCarryTheCallersLocation) {
  RecordFile file = open_record_file(dir.write_file("database.cfg", ""), 131, here);
  std::vector<std::uint8_t> record(131);
  // Record 0 is refused whatever the file holds, which makes it a simple way to a fatal error.
  const auto error =
      test::fatal_from([&] { read_file_record(file, 0, record, location::read_database); });
  ASSERT_TRUE(error.has_value()) << "record 0 was read";
  EXPECT_EQ(error->where.segment, location::read_database.segment);
  EXPECT_EQ(error->where.offset, location::read_database.offset);
}

}  // namespace
}  // namespace plixen
