#pragma once
// The one way a report file reaches the disk: every byte checked, committed
// only when all of it is written.
#include <memory>
#include <string>

#include <QByteArray>
#include <QIODevice>

class QFileDevice;

namespace Qroutput {

// A device that a writer (QPdfWriter, a text stream) paints into. A regular
// file, or a name not yet taken, is written to a temporary file in the
// folder of the file it names (a symbolic link is followed) and renamed onto
// it by Commit; a FIFO or a character device is written through as a stream
// and never replaced; any other kind of file is refused. Errors are
// Exceptions naming the file with the system's reason. Destroyed before
// Commit, it leaves an existing file as it was and no new file behind.
class TOutputFile : public QIODevice {
public:
  explicit TOutputFile(const std::string& file);
  ~TOutputFile() override;

  // Throws when any byte failed to reach the file.
  void Commit();

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 len) override;

private:
  bool Drain();
  [[noreturn]] void Fail(const std::string& reason);

  std::string file_;
  std::unique_ptr<QFileDevice> dev_;
  bool stream_ = false;
  QByteArray pending_;
  std::string error_;
};

}  // namespace Qroutput
