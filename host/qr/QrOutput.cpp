#include "QrOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QFile>
#include <QSaveFile>

#include "System.h"

namespace Qroutput {

namespace {
// Bytes gathered before they go to the file: the writers hand over many small
// pieces, and the file is opened unbuffered so that each failing write is
// seen with its reason.
constexpr qsizetype kChunk = 64 * 1024;
}  // namespace

TOutputFile::TOutputFile(const std::string& file) : file_(file) {
  const QString name = QString::fromStdString(file);
  // stat follows a symbolic link: what counts is the kind of file it leads to.
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) Fail("o destino é uma pasta");
    if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) Fail("o destino não é um arquivo comum");
    // Renaming onto a pipe or a device would put a plain file in its place.
    stream_ = true;
    dev_ = std::make_unique<QFile>(name);
  } else {
    dev_ = std::make_unique<QSaveFile>(name);
  }
  if (!dev_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) Fail(dev_->errorString().toStdString());
  QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

TOutputFile::~TOutputFile() = default;

qint64 TOutputFile::writeData(const char* data, qint64 len) {
  if (!error_.empty()) return -1;
  pending_.append(data, static_cast<qsizetype>(len));
  if (pending_.size() >= kChunk && !Drain()) return -1;
  return len;
}

// A short write is followed by another for the rest, which then fails with
// the reason (no space, file size limit) that the short one did not give.
bool TOutputFile::Drain() {
  qint64 done = 0;
  while (done < pending_.size()) {
    qint64 n = dev_->write(pending_.constData() + done, pending_.size() - done);
    if (n <= 0) {
      error_ = dev_->error() != QFileDevice::NoError ? dev_->errorString().toStdString() : "gravação incompleta";
      pending_.clear();
      return false;
    }
    done += n;
  }
  pending_.clear();
  return true;
}

void TOutputFile::Commit() {
  if (error_.empty()) Drain();
  if (!error_.empty()) Fail(error_);
  QIODevice::close();
  if (stream_) {
    dev_->close();
    if (dev_->error() != QFileDevice::NoError) Fail(dev_->errorString().toStdString());
    return;
  }
  auto& save = static_cast<QSaveFile&>(*dev_);
  // QSaveFile syncs on commit but ignores the result; space that the file
  // system allots only when the data is flushed can run out here.
  if (::fsync(save.handle()) != 0 && errno != EINVAL) Fail(std::strerror(errno));
  if (!save.commit()) Fail(save.errorString().toStdString());
}

void TOutputFile::Fail(const std::string& reason) {
  if (isOpen()) QIODevice::close();
  // An uncommitted QSaveFile removes its temporary file as it goes.
  dev_.reset();
  throw Exception("Não foi possível gravar o arquivo '" + file_ + "': " + reason);
}

}  // namespace Qroutput
