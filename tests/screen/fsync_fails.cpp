// Preloaded into the host for a test: every sync fails as on a disk that
// lost the data (EIO), whatever the file, so that a write that seemed to
// succeed is found out only at the end.
#include <cerrno>

extern "C" int fsync(int) {
  errno = EIO;
  return -1;
}

extern "C" int fdatasync(int) {
  errno = EIO;
  return -1;
}
