/*
 * Exercises DatabaseFiles on real files in a scratch directory: opening, record and page reads,
 * closing, and how failures are reported. A test usually writes patterned bytes, drives the
 * object, and compares the 131-byte records it gets with slices of what was written. The fixture
 * installs a fatal handler that throws, so fatal_from can hand an error back to be examined. Read
 * failures are injected by swapping the table of system calls, which works through the shared
 * bad_spot and page_reads; a test that swaps the table must put it back.
 */
#include "data/database_files.h"

#include "support/fatal_catcher.h"
#include "support/files.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace plixen {
namespace {

using test::fatal_from;
using test::FatalError;

// Byte i is i * 13 + seed modulo 256, which repeats after 256 bytes rather than 131. Neighbouring
// records therefore start 167 apart (131 * 13 modulo 256), and a read from the wrong record shows.
// Another seed changes the byte at each position.
std::string pattern(std::size_t length, int seed = 1) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<char>(i * 13 + static_cast<std::size_t>(seed));
  }
  return bytes;
}

// Keeps the modification time next to the contents, since a rewrite with identical bytes would
// pass a comparison of contents alone.
struct Snapshot {
  std::string bytes;
  timespec modified{};
  bool operator==(const Snapshot& other) const {
    return bytes == other.bytes && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

Snapshot snapshot(const char* name) {
  Snapshot shot;
  shot.bytes = test::read_file(name);
  struct stat status{};
  ::stat(name, &status);
  shot.modified = status.st_mtim;
  return shot;
}

// The files are opened by their plain names, so each test runs in a
// scratch directory of its own (one any user may enter).
class DatabaseFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // The last test gives up root and then opens the files by relative name, so other users need
    // search permission here.
    ASSERT_EQ(::chmod(dir_.dir().c_str(), 0755), 0);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.dir());
    set_fatal_handler(test::throwing_fatal_handler);
  }
  void TearDown() override {
    set_fatal_handler(nullptr);
    // TearDown runs even when the assertion in SetUp failed; previous_ is then still empty and
    // there is nowhere to go back to. Leaving comes before dir_ is destroyed, so the process isn't
    // standing in that directory by then.
    if (!previous_.empty()) std::filesystem::current_path(previous_);
  }
  static void write(const char* name, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the caller goes on. An existing file is truncated first, which lets a test shrink it.
    std::ofstream(name, std::ios::binary) << bytes;
  }

  test::ScratchDir dir_{"plixen-board"};
  std::filesystem::path previous_;
};

TEST_F(DatabaseFilesTest, WholeRecordsAreTheLengthOver131RoundedDown) {
  struct Case {
    std::size_t length;
    std::int64_t whole_records;
  };
  // 130 is one byte short of a record, and 300 is two records (262) with 38 bytes left over.
  const Case cases[] = {{0, 0}, {130, 0}, {131, 1}, {262, 2}, {300, 2}, {131 * 45 + 1, 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    write(database_name, pattern(c.length));
    DatabaseFiles files;
    EXPECT_EQ(files.open_database(), c.whole_records);
    EXPECT_FALSE(files.close_all_files());
  }
}

TEST_F(DatabaseFilesTest, RecordsReadInAnyOrderAndTheLastPartialOneEndsInZeros) {
  const std::string bytes = pattern(131 * 3 + 40);
  write(database_name, bytes);
  write(main_config_name, pattern(358, 5));
  DatabaseFiles files;
  files.open_database();
  files.open_main_config();
  ConferenceRecord record;
  // Going backwards and repeating a number shows that a read doesn't depend on where the previous
  // one ended.
  for (const int n : {3, 1, 2, 1}) {
    files.read_record(n, record);
    EXPECT_EQ(std::string(record.bytes.begin(), record.bytes.end()),
              bytes.substr(static_cast<std::size_t>(n - 1) * 131, 131))
        << n;
  }
  // Record 4 starts at 393 and the file ends at 433, so 40 bytes come from the file and 91 are
  // zeros.
  files.read_record(4, record);
  EXPECT_EQ(std::string(record.bytes.begin(), record.bytes.end()),
            bytes.substr(393) + std::string(91, '\0'));
  // Record 9 would start at 1048, past the end. The same object just held record 4, so the zeros
  // also prove that old contents are cleared.
  files.read_record(9, record);
  EXPECT_EQ(std::string(record.bytes.begin(), record.bytes.end()), std::string(131, '\0'));
  EXPECT_EQ(record.handle_kind(), 0);
  EXPECT_EQ(record.qwk_number(), 0);
  EXPECT_EQ(record.net_flag(), 0);

  // Records count from 1, so 0 is refused, unlike a number past the end.
  const std::optional<FatalError> error = fatal_from([&] { files.read_record(0, record); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number, ErrorNumber::bad_record_number);
  EXPECT_EQ(error->where.offset, location::read_database.offset);
}

std::string record_bytes(const ConferenceRecord& record) {
  return std::string(record.bytes.begin(), record.bytes.end());
}

// A page's records are read once, as it begins: what read_record gives is
// the file as it was then, and a page begun again reads the file anew (past
// a shrunken end, zeros).
TEST_F(DatabaseFilesTest, APageIsTheFileAsItWasWhenThePageBegan) {
  const std::string before = pattern(131 * 5, 1);
  const std::string after = pattern(131 * 3, 7);
  write(database_name, before);
  DatabaseFiles files;
  ASSERT_EQ(files.open_database(), 5);
  ConferenceRecord record;
  // The arguments are the first record and a count: this page holds records 2, 3 and 4.
  files.begin_page(2, 3);
  // Rewrites the file that is still open, leaving 393 bytes, so records 4 and 5 no longer exist on
  // disk.
  write(database_name, after);
  for (const int n : {2, 3, 4}) {
    files.read_record(n, record);
    EXPECT_EQ(record_bytes(record), before.substr(static_cast<std::size_t>(n - 1) * 131, 131)) << n;
  }
  // Outside the page a record is read as it is now.
  files.read_record(5, record);
  EXPECT_EQ(record_bytes(record), std::string(131, '\0'));
  files.read_record(1, record);
  EXPECT_EQ(record_bytes(record), after.substr(0, 131));

  files.begin_page(2, 3);
  files.read_record(3, record);
  EXPECT_EQ(record_bytes(record), after.substr(262, 131));
  files.read_record(4, record);
  EXPECT_EQ(record_bytes(record), std::string(131, '\0'));
}

// Reads that cover a bad spot of the file fail with EIO, as a damaged disk's do.
off_t bad_spot = -1;
// Counts each call to damaged_pread, failed ones included, whether for a page or a single record.
int page_reads = 0;
// The whole read fails if bad_spot lies in [offset, offset + count). With the spot at 453, record
// 3 (262 to 392) reads well and record 4 (393 to 523) fails. The initial -1 matches no read, as
// offsets aren't negative.
ssize_t damaged_pread(int fd, void* buffer, size_t count, off_t offset) {
  ++page_reads;
  if (bad_spot >= offset && bad_spot < offset + static_cast<off_t>(count)) {
    errno = EIO;
    return -1;
  }
  return ::pread(fd, buffer, count, offset);
}
int system_open(const char* name, int flags) { return ::open(name, flags); }
constexpr FileCalls damaged_calls{system_open, ::fstat, ::lseek, damaged_pread, ::close};

// A page that cannot be read whole still shows the records before the bad
// one, and the failure comes with the record it is in, from where a single
// record's read reports it.
TEST_F(DatabaseFilesTest, AFailedPageReadReportsTheRecordThatFails) {
  const std::string bytes = pattern(131 * 20);
  write(database_name, bytes);
  DatabaseFiles files;
  files.open_database();
  bad_spot = 131 * 3 + 60;  // in record 4
  page_reads = 0;
  use_file_calls(&damaged_calls);
  // This one read of 2620 bytes covers the bad spot and fails, yet nothing is raised here; the
  // records are then read one by one.
  files.begin_page(1, 20);
  ConferenceRecord record;
  for (const int n : {1, 2, 3}) {
    files.read_record(n, record);
    EXPECT_EQ(record_bytes(record), bytes.substr(static_cast<std::size_t>(n - 1) * 131, 131)) << n;
  }
  const std::optional<FatalError> error = fatal_from([&] { files.read_record(4, record); });
  // Restored before the assertion, which could return early and leave the damaged calls in place
  // for later tests.
  use_file_calls(nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number, ErrorNumber::device_io_error);
  EXPECT_EQ(error->where.segment, location::read_database.segment);
  EXPECT_EQ(error->where.offset, location::read_database.offset);
  EXPECT_EQ(error->error, EIO);
  EXPECT_EQ(page_reads, 1 + 4);  // the page, then each record up to the bad one

  // A page clear of the bad spot is one read again.
  use_file_calls(&damaged_calls);
  page_reads = 0;
  // Records 5 to 20 start at byte 524, beyond the spot at 453, so the reads below are served from
  // the page.
  files.begin_page(5, 16);
  for (int n = 5; n <= 20; ++n) {
    files.read_record(n, record);
  }
  use_file_calls(nullptr);
  EXPECT_EQ(page_reads, 1);
  EXPECT_EQ(record_bytes(record), bytes.substr(19 * 131));
}

TEST_F(DatabaseFilesTest, ShortOrEmptyMainConfigIsReadWithoutComplaint) {
  write(database_name, pattern(131));
  for (const std::size_t length : {0, 1, 357, 358, 1000}) {
    write(main_config_name, pattern(length));
    DatabaseFiles files;
    files.open_database();
    EXPECT_FALSE(fatal_from([&] { files.open_main_config(); })) << length;
    EXPECT_FALSE(files.close_all_files());
  }
}

TEST_F(DatabaseFilesTest, NeitherFileIsChangedAndNothingIsCreated) {
  write(database_name, pattern(131 * 2));
  write(main_config_name, pattern(100));
  // Old enough that a rewrite, even of the same bytes, would show.
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, database_name, past, 0);
  ::utimensat(AT_FDCWD, main_config_name, past, 0);
  // Taken after the times are set back, so the old time is part of what must survive.
  const Snapshot database = snapshot(database_name);
  const Snapshot config = snapshot(main_config_name);

  DatabaseFiles files;
  files.open_database();
  files.open_main_config();
  ConferenceRecord record;
  files.read_record(1, record);
  // Past the end of a two-record file: the read must not extend it.
  files.read_record(5, record);
  EXPECT_FALSE(files.close_all_files());
  // Closing again with nothing open is allowed and gives the same result.
  EXPECT_FALSE(files.close_all_files());

  EXPECT_EQ(snapshot(database_name), database);
  EXPECT_EQ(snapshot(main_config_name), config);
  // The braces make an end iterator, so this counts the directory's entries: the two files written
  // above.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 2);
}

TEST_F(DatabaseFilesTest, FifosAreRefusedAtOnceInsteadOfWaitedFor) {
  // A plain blocking open of a FIFO for reading waits for a writer, and none comes here, so a
  // regression would hang the test.
  ASSERT_EQ(::mkfifo(database_name, 0644), 0);
  ASSERT_TRUE(file_exists(database_name));
  DatabaseFiles files;
  std::optional<FatalError> error = fatal_from([&] { files.open_database(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number, ErrorNumber::bad_record_number);
  EXPECT_EQ(error->where.offset, location::database_length.offset);
  EXPECT_FALSE(files.close_all_files());

  // The FIFO has to go first, since writing to it would wait for a reader. The same object then
  // opens the regular file after its earlier failure.
  std::filesystem::remove(database_name);
  write(database_name, pattern(131));
  ASSERT_EQ(::mkfifo(main_config_name, 0644), 0);
  files.open_database();
  error = fatal_from([&] { files.open_main_config(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number, ErrorNumber::bad_record_number);
  EXPECT_EQ(error->where.offset, location::read_main_config.offset);
}

TEST_F(DatabaseFilesTest, ADirectoryNamedLikeTheDatabaseCountsAsAbsent) {
  ASSERT_EQ(::mkdir(database_name, 0755), 0);
  EXPECT_FALSE(file_exists(database_name));
}

using DatabaseFilesDeathTest = DatabaseFilesTest;

// The body runs in a child process, so giving up root there leaves the test process as it was. The
// exit code tells which step failed: 3 dropping root, 4 the record count, 5 the bytes, 6 the
// close. Groups and group id go before the user id, because without root they could no longer be
// changed.
TEST_F(DatabaseFilesDeathTest, ReadOnlyFilesListForAnOrdinaryUser) {
  const std::string bytes = pattern(131 * 2);
  write(database_name, bytes);
  write(main_config_name, pattern(358));
  ::chmod(database_name, 0444);
  ::chmod(main_config_name, 0444);
  EXPECT_EXIT(
      {
        // Root passes every permission check; an ordinary user does not.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
          _exit(3);
        }
        DatabaseFiles files;
        if (files.open_database() != 2) {
          _exit(4);
        }
        files.open_main_config();
        ConferenceRecord record;
        files.read_record(2, record);
        if (files.close_all_files()) {
          _exit(6);
        }
        _exit(std::string(record.bytes.begin(), record.bytes.end()) == bytes.substr(131) ? 0 : 5);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace plixen
