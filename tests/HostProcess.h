#pragma once
// The host executable run as users run it, in a home of the test's own so
// that the user's settings and demo database stay out of it.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>
#include <string>

struct THostRun {
  int code = 0;    // the exit code; -1 when a signal ended it
  int signal = 0;  // the signal that ended it
  std::string out, err;
};

// The environment of a host run in home: config/ and data/ there.
inline QProcessEnvironment HostEnvironment(const std::string& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString h = QString::fromStdString(home);
  env.insert("HOME", h);
  env.insert("XDG_CONFIG_HOME", h + "/config");
  env.insert("XDG_DATA_HOME", h + "/data");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("LC_ALL", "C.UTF-8");
  return env;
}

// home holds config/ and data/ for the host; childSetup runs in the child
// before the host starts (limits, signal dispositions).
inline void StartHost(QProcess& p, const std::string& exe, const QStringList& args, const std::string& home,
                      std::function<void()> childSetup = {}) {
  p.setProcessEnvironment(HostEnvironment(home));
  if (childSetup) p.setChildProcessModifier(childSetup);
  p.start(QString::fromStdString(exe), args);
  p.waitForStarted();
}

inline THostRun Finish(QProcess& p) {
  p.waitForFinished(600000);
  THostRun r;
  if (p.exitStatus() == QProcess::NormalExit) {
    r.code = p.exitCode();
  } else {
    r.code = -1;
    r.signal = p.exitCode();  // QProcess reports the signal there
  }
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

inline THostRun RunHost(const std::string& exe, const QStringList& args, const std::string& home,
                        std::function<void()> childSetup = {}) {
  QProcess p;
  StartHost(p, exe, args, home, std::move(childSetup));
  return Finish(p);
}

// The host as a user starts it from a terminal with no window system: no
// display, no platform chosen, no session runtime folder. Its temporary
// files go under home.
inline THostRun RunHostWithoutDisplay(const std::string& exe, const QStringList& args, const std::string& home) {
  QProcessEnvironment env = HostEnvironment(home);
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}) env.remove(v);
  env.insert("TMPDIR", QString::fromStdString(home));
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QString::fromStdString(exe), args);
  p.waitForStarted();
  return Finish(p);
}
