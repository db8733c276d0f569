// Preloaded to make one call on chosen files fail with EIO, as a failing
// disk would: ZOLMET_FAIL_CALL names the call (write, pwrite, ftruncate,
// fsync, rename), ZOLMET_FAIL_FILE a text the file's path holds, and
// ZOLMET_FAIL_NTH which of the matching calls fails (1, the first, when
// unset). Nothing fails while ZOLMET_FAIL_CALL is unset.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int g_seen;

// Whether this call of CALL on PATH (or on the file open as FD) fails.
static int Fails(const char* call, const char* path, int fd) {
  const char* want = getenv("ZOLMET_FAIL_CALL");
  const char* file = getenv("ZOLMET_FAIL_FILE");
  if (!want || strcmp(want, call) != 0 || !file) return 0;
  char link[64], named[4096];
  if (!path) {
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, named, sizeof named - 1);
    if (n <= 0) return 0;
    named[n] = '\0';
    path = named;
  }
  if (!strstr(path, file)) return 0;
  const char* nth = getenv("ZOLMET_FAIL_NTH");
  if (++g_seen != (nth ? atoi(nth) : 1)) return 0;
  errno = EIO;
  return 1;
}

// The call the program would have made.
#define NEXT(name)                      \
  static __typeof__(&name) next_##name; \
  if (!next_##name) next_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

ssize_t write(int fd, const void* data, size_t size) {
  NEXT(write);
  return Fails("write", NULL, fd) ? -1 : next_write(fd, data, size);
}
ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
  NEXT(pwrite);
  return Fails("pwrite", NULL, fd) ? -1 : next_pwrite(fd, data, size, at);
}
ssize_t pwrite64(int fd, const void* data, size_t size, off_t at) {
  NEXT(pwrite64);
  return Fails("pwrite", NULL, fd) ? -1 : next_pwrite64(fd, data, size, at);
}
int ftruncate(int fd, off_t size) {
  NEXT(ftruncate);
  return Fails("ftruncate", NULL, fd) ? -1 : next_ftruncate(fd, size);
}
int ftruncate64(int fd, off_t size) {
  NEXT(ftruncate64);
  return Fails("ftruncate", NULL, fd) ? -1 : next_ftruncate64(fd, size);
}
int fsync(int fd) {
  NEXT(fsync);
  return Fails("fsync", NULL, fd) ? -1 : next_fsync(fd);
}
int fdatasync(int fd) {
  NEXT(fdatasync);
  return Fails("fsync", NULL, fd) ? -1 : next_fdatasync(fd);
}
int rename(const char* from, const char* to) {
  NEXT(rename);
  return Fails("rename", to, -1) ? -1 : next_rename(from, to);
}
