#pragma once
// A private working folder for files that libraries make as they go (the
// spreadsheet writer's row file and package): created under TMPDIR (or
// /tmp), mode 700, and removed with everything in it however the process
// leaves it: by the destructor, or by SIGINT, SIGTERM or SIGHUP, after which
// the signal does what it did before. SIGKILL cannot be caught; a folder it
// leaves is removed by the next folder made in the same TMPDIR once its
// process is gone.
#include <string>

namespace Rtl {

class TScratchFolder {
public:
  // Raises Exception with the system's reason when the folder cannot be made.
  TScratchFolder();
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  const std::string& Path() const { return path_; }

private:
  std::string path_;
  int slot_ = -1;
};

}  // namespace Rtl
