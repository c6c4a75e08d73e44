#pragma once
// Screenshots taken by tests are for a person to look at, never compared.
// They go into the folder FATURAMENTO_TEST_SHOTS names when someone asks for
// them, and otherwise into a folder of the test's own, removed with it, so a
// test run leaves nothing behind in shared places.
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

inline bool SaveShot(const QPixmap& shot, const std::string& name) {
  if (const char* dir = std::getenv("FATURAMENTO_TEST_SHOTS"); dir && *dir) {
    QDir().mkpath(QString::fromLocal8Bit(dir));
    return shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromStdString(name)));
  }
  QTemporaryDir own;
  return own.isValid() && shot.save(own.filePath(QString::fromStdString(name)));
}
