// What each device error tells the operator, as one table of cases.
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdlib>

#include "printer/printer_channel.h"

namespace plixen {
namespace {

// Port status of a printer that is on-line with no fault.
constexpr int ready = LP_PBUSY | LP_PSELECD | LP_PERRORP;

struct WriteCase {
  int error;
  bool have_status;
  int status;
  ErrorNumber expected;
};

TEST(PrinterClassifyTest, WriteErrors) {
  const WriteCase cases[] = {
      {ENOSPC, false, 0, ErrorNumber::out_of_paper},
      {ENODEV, false, 0, ErrorNumber::device_unavailable},
      {ENXIO, false, 0, ErrorNumber::device_unavailable},
      {EBADF, false, 0, ErrorNumber::device_unavailable},
      {EINVAL, false, 0, ErrorNumber::device_unavailable},
      {EFAULT, false, 0, ErrorNumber::device_unavailable},
      {EACCES, false, 0, ErrorNumber::permission_denied},
      {EPERM, false, 0, ErrorNumber::permission_denied},
      {EROFS, false, 0, ErrorNumber::permission_denied},
      {EBUSY, false, 0, ErrorNumber::permission_denied},
      {EPIPE, false, 0, ErrorNumber::device_io_error},
      {ENOMEM, false, 0, ErrorNumber::device_io_error},
      // An I/O error: the status, when there is one, says which kind,
      // paper first, then off-line, then fault.
      {EIO, false, 0, ErrorNumber::device_io_error},
      {EIO, true, ready, ErrorNumber::device_io_error},
      {EIO, true, ready | LP_POUTPA, ErrorNumber::out_of_paper},
      {EIO, true, LP_POUTPA, ErrorNumber::out_of_paper},
      {EIO, true, LP_PERRORP, ErrorNumber::device_timeout},
      {EIO, true, 0, ErrorNumber::device_timeout},
      {EIO, true, LP_PSELECD, ErrorNumber::device_fault},
      // Nothing taken within the limit: the same status rules, with not
      // ready as what is left.
      {ETIMEDOUT, false, 0, ErrorNumber::device_timeout},
      {ETIMEDOUT, true, ready, ErrorNumber::device_timeout},
      {ETIMEDOUT, true, ready | LP_POUTPA, ErrorNumber::out_of_paper},
      {ETIMEDOUT, true, LP_PSELECD, ErrorNumber::device_fault},
      // Status bits never change what a definite errno says.
      {ENOSPC, true, ready, ErrorNumber::out_of_paper},
      {ENODEV, true, LP_POUTPA, ErrorNumber::device_unavailable},
  };
  for (const WriteCase& c : cases) {
    EXPECT_EQ(classify(c.error, c.have_status, c.status), c.expected)
        << "errno " << c.error << " status " << c.have_status << "/" << std::hex << c.status;
  }
}

TEST(PrinterClassifyTest, OpenRefusals) {
  for (int error : {EACCES, EPERM, EBUSY}) {
    EXPECT_EQ(classify_open(error), ErrorNumber::permission_denied) << error;
  }
  for (int error : {ENOENT, ENXIO, ENODEV, ENOTDIR, ELOOP, EISDIR, EINVAL, EIO, ENOSPC, EROFS}) {
    EXPECT_EQ(classify_open(error), ErrorNumber::device_unavailable) << error;
  }
}

TEST(PrinterClassifyTest, KindByDriver) {
  struct Case {
    unsigned int major, minor;
    bool tty;
    PrinterKind expected;
  };
  const Case cases[] = {
      {6, 0, false, PrinterKind::lp},       {6, 7, false, PrinterKind::lp},
      {180, 0, false, PrinterKind::usblp},  {180, 15, false, PrinterKind::usblp},
      {180, 16, false, PrinterKind::other}, {1, 3, false, PrinterKind::other},
      {136, 2, true, PrinterKind::tty},     {188, 0, true, PrinterKind::tty},
  };
  for (const Case& c : cases) {
    struct stat info{};
    info.st_mode = S_IFCHR | 0660;
    info.st_rdev = makedev(c.major, c.minor);
    EXPECT_EQ(printer_kind(info, c.tty), c.expected) << c.major << "," << c.minor;
  }
}

TEST(PrinterClassifyTest, PathFromEnvironment) {
  ::setenv("PLIXEN_PRINTER", "/dev/usb/lp1", 1);
  EXPECT_EQ(printer_path(), "/dev/usb/lp1");
  ::setenv("PLIXEN_PRINTER", "", 1);
  EXPECT_EQ(printer_path(), "/dev/lp0");
  ::unsetenv("PLIXEN_PRINTER");
  EXPECT_EQ(printer_path(), "/dev/lp0");
}

}  // namespace
}  // namespace plixen
