#include "CommandLine.h"

#include <QDir>
#include <QRegularExpression>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Forms.h"

namespace HostApp {

TCommandLine::TCommandLine(std::string command, const char* usage) : command_(std::move(command)), usage_(usage) {
  parser_.addOption(QCommandLineOption(QStringList{"h", "help"}));
}

void TCommandLine::Values(std::initializer_list<const char*> names) {
  // The value's name is for the parser's own help text, which the commands
  // do not print: theirs is the usage text.
  for (const char* n : names) {
    parser_.addOption(QCommandLineOption(n, QString(), "VALOR"));
    values_ << n;
  }
}

void TCommandLine::Flags(std::initializer_list<const char*> names) {
  for (const char* n : names) parser_.addOption(QCommandLineOption(n));
}

void TCommandLine::DatabaseOptions() { Values({"engine", "database", "reports", "reports-database"}); }

void TCommandLine::VerboseOption() {
  Flags({"verbose"});
  hasVerbose_ = true;
}

bool TCommandLine::Parse(const QStringList& args) {
  // The parser would read "-database" as eight short options; it is one
  // misspelt word.
  for (int i = 0; i < args.size() && args[i] != "--"; ++i) {
    const QString& a = args[i];
    if (a.startsWith("--") && !a.contains('=') && TakesValue(a.mid(2)))
      ++i;  // its value, whatever it reads
    else if (a.size() > 2 && a[0] == '-' && a[1] != '-')
      throw EUsage{"opção desconhecida: " + a.toStdString()};
  }
  // The parser takes the program's name first.
  if (!parser_.parse(QStringList{"faturamento"} + args)) {
    QStringList unknown = parser_.unknownOptionNames();
    unknown.removeDuplicates();
    if (!unknown.isEmpty()) {
      for (QString& n : unknown) n.prepend(n.size() == 1 ? "-" : "--");
      throw EUsage{(unknown.size() == 1 ? "opção desconhecida: " : "opções desconhecidas: ") +
                   unknown.join(", ").toStdString()};
    }
    // The parser's other refusals, told in the host's language: the option
    // is the quoted word of its text.
    const QString text = parser_.errorText();
    const QString option = QRegularExpression("'([^']*)'").match(text).captured(1);
    if (text.startsWith("Missing value")) throw EUsage{"falta o valor de " + option.toStdString()};
    if (text.startsWith("Unexpected value")) throw EUsage{"a opção " + option.toStdString() + " não leva valor"};
    throw EUsage{text.toStdString()};
  }
  return !parser_.isSet("help");
}

Settings::TOverrides TCommandLine::Overrides() const {
  Settings::TOverrides o;
  if (parser_.isSet("engine")) o.engine = Get("engine");
  if (parser_.isSet("database")) o.database = Get("database");
  if (parser_.isSet("reports")) o.reportsDir = Get("reports");
  if (parser_.isSet("reports-database")) o.reportsDatabase = Get("reports-database");
  return o;
}

std::optional<int> TCommandLine::Read(const QStringList& args, const std::function<void()>& check) {
  try {
    if (!Parse(args)) {
      std::fputs(usage_, stdout);
      return kExitDone;
    }
    if (check) check();
    return std::nullopt;
  } catch (const EUsage& e) {
    std::fprintf(stderr, "faturamento%s%s: %s\n\n%s", command_.empty() ? "" : " ", command_.c_str(), e.message.c_str(),
                 usage_);
    return kExitFailed;
  }
}

QStringList Arguments(int argc, char** argv, int first) {
  QStringList r;
  for (int i = first; i < argc; ++i) r << QString::fromLocal8Bit(argv[i]);
  return r;
}

namespace {
bool verboseQt = false;
QtMessageHandler qtHandler = nullptr;

void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (!verboseQt && (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)) return;
  if (qtHandler)
    qtHandler(type, context, message);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Qt's own fallback for a session without a runtime directory, made before Qt
// looks for it: Qt then finds it set and has nothing to warn about.
void EnsureRuntimeDir() {
  if (const char* d = std::getenv("XDG_RUNTIME_DIR"); d && *d) return;
  const passwd* pw = getpwuid(geteuid());
  const std::string dir = QDir::tempPath().toStdString() + "/runtime-" +
                          (pw && pw->pw_name ? std::string(pw->pw_name) : std::to_string(geteuid()));
  struct stat st {};
  if (mkdir(dir.c_str(), 0700) != 0 && (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()))
    return;  // not ours: Qt tells of it (with --verbose)
  if (chmod(dir.c_str(), 0700) == 0) setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}
}  // namespace

void HeadlessQt(bool verbose) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  EnsureRuntimeDir();
  verboseQt = verbose;
  static const bool installed = (qtHandler = qInstallMessageHandler(QuietHandler), true);
  (void)installed;
}

void InitHeadlessApplication() {
  static int argc = 1;
  static char arg0[] = "faturamento";
  static char* argv[] = {arg0, nullptr};
  Forms::InitApplication(argc, argv);
}

}  // namespace HostApp
