#pragma once
// Helpers of the benchmarks that time whole programs: a child process run to
// its end, the wall time it took, and sizes taken from the environment so
// that the quick pass in CI runs on tiny inputs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace Bench {

// Seconds that argv took to run; stdout and stderr go to /dev/null unless
// stdinFile names what the child reads. Raises when the child fails.
inline double RunSeconds(const std::vector<std::string>& argv, const std::string& stdinFile = "") {
  std::vector<char*> a;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  if (!stdinFile.empty()) posix_spawn_file_actions_addopen(&fa, 0, stdinFile.c_str(), O_RDONLY, 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int rc = posix_spawn(&pid, a[0], &fa, nullptr, a.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("cannot run " + argv[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const auto t1 = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
  return std::chrono::duration<double>(t1 - t0).count();
}

// Where the benchmarks keep their files: BENCH_DIR, or /tmp, where the big
// demo files are made once and reused.
inline std::string Dir() {
  const char* d = std::getenv("BENCH_DIR");
  return d && *d ? d : "/tmp";
}

// A list of sizes from the environment ("1000,100000"), or the defaults.
inline std::vector<long> Sizes(const char* var, std::vector<long> defaults) {
  const char* e = std::getenv(var);
  if (!e || !*e) return defaults;
  std::vector<long> r;
  std::stringstream ss(e);
  for (std::string item; std::getline(ss, item, ',');) r.push_back(std::atol(item.c_str()));
  return r;
}

}  // namespace Bench
