#include "ScratchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

#include "System.h"

namespace Rtl {

namespace {

constexpr const char* kPrefix = "faturamento-";

// The folders alive, for the stop signals' handler: it may neither allocate
// nor lock, so the names sit in fixed buffers, each published by its flag.
constexpr int kSlots = 8;
char g_paths[kSlots][PATH_MAX];
std::atomic<bool> g_used[kSlots];

constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGTERM};
struct sigaction g_previous[std::size(kStopSignals)];
bool g_handled[std::size(kStopSignals)];
std::mutex g_install;
int g_alive = 0;  // folders alive, under g_install

// The head of a record of getdents64; the name follows it.
struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
};

// Removes what a folder holds and the folder, with calls that are safe in a
// signal handler (no opendir: it allocates). Two levels are all the writers
// make; anything deeper is left as it is.
void RemoveTree(int parent, const char* name, int depth) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    alignas(LinuxDirent64) char buf[4096];
    for (;;) {
      const long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
      if (n <= 0) break;
      for (long off = 0; off < n;) {
        const auto* d = reinterpret_cast<const LinuxDirent64*>(buf + off);
        const char* entry = buf + off + offsetof(LinuxDirent64, d_type) + 1;
        off += d->d_reclen;
        if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) continue;
        if (d->d_type == DT_DIR) {
          if (depth < 2) RemoveTree(fd, entry, depth + 1);
        } else {
          unlinkat(fd, entry, 0);
        }
      }
    }
    close(fd);
  }
  unlinkat(parent, name, AT_REMOVEDIR);
}

// Not extern "C": a name of C linkage would be one symbol with any other
// handler of the same name in the process.
void RemoveScratchOnSignal(int sig) {
  const int saved = errno;
  for (int i = 0; i < kSlots; ++i)
    if (g_used[i].load(std::memory_order_acquire)) RemoveTree(AT_FDCWD, g_paths[i], 0);
  errno = saved;
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    if (kStopSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  raise(sig);
}

void InstallHandlers() {
  struct sigaction sa {};
  sa.sa_handler = RemoveScratchOnSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : kStopSignals) sigaddset(&sa.sa_mask, s);
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], nullptr, &g_previous[i]);
    // A signal ignored before (nohup) stays ignored; one with a handler of
    // its own keeps it.
    g_handled[i] = g_previous[i].sa_handler == SIG_DFL && !(g_previous[i].sa_flags & SA_SIGINFO);
    if (g_handled[i]) sigaction(kStopSignals[i], &sa, nullptr);
  }
}

void RestoreHandlers() {
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    if (g_handled[i]) sigaction(kStopSignals[i], &g_previous[i], nullptr);
}

// Folders of ours whose process has gone (SIGKILL, a crash) in the folder
// where a new one is made. The owner's process id is part of the name.
void SweepOrphans(const std::string& base) {
  DIR* d = opendir(base.c_str());
  if (!d) return;
  const int dfd = dirfd(d);
  const size_t plen = std::strlen(kPrefix);
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, kPrefix, plen) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(e->d_name + plen, &end, 10);
    if (pid <= 0 || !end || *end != '-') continue;
    struct stat st {};
    if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
      continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    RemoveTree(dfd, e->d_name, 0);
  }
  closedir(d);
}

}  // namespace

TScratchFolder::TScratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  SweepOrphans(base);
  std::string name = base + "/" + kPrefix + std::to_string(getpid()) + "-XXXXXX";
  if (name.size() >= PATH_MAX) throw Exception("Caminho longo demais para a pasta temporária: '" + base + "'");
  if (!mkdtemp(name.data()))
    throw Exception("Não foi possível criar a pasta temporária em '" + base + "': " + std::strerror(errno));
  path_ = name;
  std::lock_guard<std::mutex> g(g_install);
  for (int i = 0; i < kSlots && slot_ < 0; ++i)
    if (!g_used[i].load(std::memory_order_relaxed)) slot_ = i;
  if (slot_ < 0) {
    rmdir(path_.c_str());
    throw Exception("Pastas temporárias demais abertas ao mesmo tempo");
  }
  std::memcpy(g_paths[slot_], path_.c_str(), path_.size() + 1);
  g_used[slot_].store(true, std::memory_order_release);
  if (g_alive++ == 0) InstallHandlers();
}

TScratchFolder::~TScratchFolder() {
  {
    std::lock_guard<std::mutex> g(g_install);
    g_used[slot_].store(false, std::memory_order_release);
    if (--g_alive == 0) RestoreHandlers();
  }
  RemoveTree(AT_FDCWD, path_.c_str(), 0);
}

}  // namespace Rtl
