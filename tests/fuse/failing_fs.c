/* A file system whose disk goes bad part way through database.cfg: it
 * mirrors a folder read-only, and every read of database.cfg from a given
 * byte on fails with EIO, as a failing disk or a lost file server would.
 * With "close" after the mount point, every close of database.cfg fails
 * with EIO too, as a file server that is gone by then refuses it.
 *
 *     failing_fs SOURCE FAIL_FROM MOUNTPOINT [close]
 *
 * Runs in the foreground until SIGTERM, then unmounts. For the tests only;
 * mounting needs root (or fusermount3). */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* source;
static off_t fail_from;
static int close_fails;

static int real_path(const char* path, char* real, size_t size) {
  return snprintf(real, size, "%s%s", source, path) < (int)size ? 0 : -ENAMETOOLONG;
}

static int fs_getattr(const char* path, struct stat* status, struct fuse_file_info* file) {
  (void)file;
  char real[4096];
  const int bad = real_path(path, real, sizeof real);
  if (bad != 0) {
    return bad;
  }
  return lstat(real, status) == 0 ? 0 : -errno;
}

static int fs_open(const char* path, struct fuse_file_info* file) {
  char real[4096];
  const int bad = real_path(path, real, sizeof real);
  if (bad != 0) {
    return bad;
  }
  if ((file->flags & O_ACCMODE) != O_RDONLY) {
    return -EROFS;
  }
  const int fd = open(real, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return -errno;
  }
  file->fh = (uint64_t)fd;
  /* No page cache: every read of the program reaches the disk here. */
  file->direct_io = 1;
  return 0;
}

static int fs_read(const char* path, char* buffer, size_t size, off_t offset,
                   struct fuse_file_info* file) {
  if (strcmp(path, "/database.cfg") == 0 && offset + (off_t)size > fail_from) {
    if (offset >= fail_from) {
      return -EIO;
    }
    size = (size_t)(fail_from - offset);
  }
  const ssize_t got = pread((int)file->fh, buffer, size, offset);
  return got < 0 ? -errno : (int)got;
}

/* Called at each close(2) of the file; what it returns is what close
 * returns. */
static int fs_flush(const char* path, struct fuse_file_info* file) {
  (void)file;
  return close_fails && strcmp(path, "/database.cfg") == 0 ? -EIO : 0;
}

static int fs_release(const char* path, struct fuse_file_info* file) {
  (void)path;
  close((int)file->fh);
  return 0;
}

static const struct fuse_operations operations = {
    .getattr = fs_getattr,
    .open = fs_open,
    .read = fs_read,
    .flush = fs_flush,
    .release = fs_release,
};

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && strcmp(argv[4], "close") == 0)) {
    fprintf(stderr, "usage: failing_fs SOURCE FAIL_FROM MOUNTPOINT [close]\n");
    return 2;
  }
  source = argv[1];
  fail_from = (off_t)strtoll(argv[2], NULL, 10);
  close_fails = argc == 5;
  char* fuse_argv[] = {argv[0], "-f", "-s", argv[3], NULL};
  return fuse_main(4, fuse_argv, &operations, NULL);
}
