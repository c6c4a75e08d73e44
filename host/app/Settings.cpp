/*
 * Reads, checks and writes the host's settings and supplies default places for the settings file,
 * the database and the reports. Load checks the INI file's bytes, lets QSettings parse the same
 * file and lays the given overrides over the result. It also sets databaseGiven, by which
 * EnsureDatabase decides whether a demo database may be created, so Load comes first. An
 * unreadable or malformed file raises ESettingsError, or reaches the caller as text if it passed a
 * place for it.
 */
#include <QCoreApplication>
#include "Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

#include "DemoDb.h"
#include "System.h"

namespace Settings {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// QSettings tells of a bad line no more than that the file has one, and
// reads on; so the text is checked first, line by line, as QSettings reads
// it: a value may go on past its line inside quotes or after a backslash.
void CheckIniText(const QByteArray& text, const std::string& path) {
  auto bad = [&](int line, const std::string& why) {
    return ESettingsError("Arquivo de configuração '" + path + "' inválido (linha " + std::to_string(line) + "): " + why +
                          ".");
  };
  const QList<QByteArray> lines = text.split('\n');
  // These two carry a value over to the next line; while either holds, a line such as [x] or ;x is
  // part of the value and not a section or comment. valueLine keeps where the value began.
  bool quoted = false, continued = false;
  int valueLine = 0;
  for (int i = 0; i < lines.size(); ++i) {
    const int n = i + 1;
    QByteArray line = lines[i];
    if (i == 0 && line.startsWith("\xEF\xBB\xBF")) line.remove(0, 3);
    if (line.endsWith('\r')) line.chop(1);
    if (line.contains('\0')) throw bad(n, "caractere nulo");
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(line);
    if (utf8.hasError()) throw bad(n, "texto que não é UTF-8");
    const QByteArray t = line.trimmed();
    qsizetype valueStart = 0;
    if (quoted || continued) {
      // The value of an earlier line goes on.
    } else if (t.isEmpty() || t.startsWith(';') || t.startsWith('#')) {
      continue;
    } else if (t.startsWith('[')) {
      qsizetype close = t.indexOf(']');
      if (close < 0) throw bad(n, "seção sem o ']' que a fecha");
      if (t.mid(1, close - 1).trimmed().isEmpty()) throw bad(n, "seção sem nome");
      const QByteArray rest = t.mid(close + 1).trimmed();
      if (!rest.isEmpty() && !rest.startsWith(';')) throw bad(n, "texto depois do ']' da seção");
      continue;
    } else {
      qsizetype eq = t.indexOf('=');
      if (eq < 0) throw bad(n, "'chave=valor' esperado");
      if (t.left(eq).trimmed().isEmpty()) throw bad(n, "chave vazia antes do '='");
      valueStart = eq + 1;
      valueLine = n;
    }
    // A backslash carries the value over one line end only, so each value line must ask for it
    // anew; quoted stays set until the closing quote.
    continued = false;
    // With a="x;y the quote sets quoted, the ';' inside is then no comment, and the line ends with
    // quoted still true, so the next line goes on with the value.
    for (qsizetype k = valueStart; k < t.size(); ++k) {
      if (t[k] == '\\') {
        if (k + 1 == t.size()) continued = true;
        ++k;
      } else if (t[k] == '"') {
        quoted = !quoted;
      } else if (t[k] == ';' && !quoted) {
        break;
      }
    }
  }
  if (quoted) throw bad(valueLine, "aspas sem as que as fecham");
}

void CheckEngine(const std::string& e) {
  if (e != "sqlite" && e != "firebird" && e != "postgresql")
    throw EConvertError("Motor de banco de dados desconhecido: '" + e + "' (use sqlite, firebird ou postgresql)");
}
}  // namespace

std::string SettingsFilePath() {
  return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
          QStringLiteral("/faturamento/faturamento.ini"))
      .toStdString();
}

std::string DefaultDatabasePath(const std::string& engine) {
  return (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/faturamento/") +
          (engine == "firebird" ? QStringLiteral("demo.fdb") : QStringLiteral("demo.db")))
      .toStdString();
}

namespace {

// The file's bytes, or nothing when there is no file. Only a regular file
// of at most kMaxSettingsBytes is read: it is opened without waiting (a FIFO
// would wait for a writer for ever) and its size is known before a byte is
// read.
std::optional<QByteArray> ReadSettingsFile(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // A file that doesn't exist is no error: Load goes on with the defaults. Another failure, such
    // as a lack of permission, throws.
    if (errno == ENOENT) return std::nullopt;
    throw ESettingsError("Não foi possível ler o arquivo de configuração '" + file + "': " + std::strerror(errno) + ".");
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  auto refuse = [&](const std::string& why) {
    return ESettingsError("Não foi possível ler o arquivo de configuração '" + file + "': " + why + ".");
  };
  struct stat st {};
  // The open descriptor is examined, not the path, so the checks hold for the very file that is
  // read.
  if (::fstat(fd, &st) != 0) throw refuse(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw refuse("não é um arquivo comum");
  if (st.st_size > kMaxSettingsBytes)
    throw refuse("tem " + std::to_string(st.st_size) + " bytes, mais que o limite de " +
                 std::to_string(kMaxSettingsBytes));
  // A file that grows while it is read is cut at the limit and refused.
  QByteArray text(static_cast<qsizetype>(kMaxSettingsBytes) + 1, Qt::Uninitialized);
  qsizetype got = 0;
  // One read may return fewer bytes than asked, so it is repeated until the end of the file or a
  // full buffer. The buffer is one byte larger than the limit: filling it proves the file too
  // long.
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, static_cast<size_t>(text.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw refuse(std::strerror(errno));
    if (n == 0) break;
    got += n;
  }
  if (got > kMaxSettingsBytes) throw refuse("passa do limite de " + std::to_string(kMaxSettingsBytes) + " bytes");
  text.truncate(got);
  return text;
}

}  // namespace

THostSettings Load(const TOverrides& given, const std::string& path, std::string* problem) {
  THostSettings s;
  const std::string file = path.empty() ? SettingsFilePath() : path;
  // QSettings reads the file again on its own: only a file read and found
  // sound here, or garbled in its lines only, is handed to it.
  bool handOver = true;
  // Two kinds of failure meet here. One from ReadSettingsFile clears handOver; one from
  // CheckIniText leaves it set, so the values QSettings can still make out are used. Without a
  // place for the problem, either is thrown on.
  try {
    std::optional<QByteArray> text;
    try {
      text = ReadSettingsFile(file);
    } catch (const ESettingsError&) {
      handOver = false;
      throw;
    }
    if (text) CheckIniText(*text, file);
  } catch (const ESettingsError& e) {
    if (!problem) throw;
    *problem = e.what();
  }
  // An empty name leaves QSettings with no file, so the lookups below give their defaults.
  QSettings ini(handOver ? Q(file) : QString(), QSettings::IniFormat);
  s.engine = ini.value("database/engine", "sqlite").toString().toStdString();
  s.database = ini.value("database/path").toString().toStdString();
  s.host = ini.value("database/host").toString().toStdString();
  s.port = ini.value("database/port", 0).toInt();
  s.user = ini.value("database/user").toString().toStdString();
  s.reportsDir = ini.value("reports/dir").toString().toStdString();
  s.reportsDatabase = ini.value("reports/database").toString().toStdString();
  if (given.engine) s.engine = *given.engine;
  if (given.database) s.database = *given.database;
  if (given.reportsDir) s.reportsDir = *given.reportsDir;
  if (given.reportsDatabase) s.reportsDatabase = *given.reportsDatabase;
  // Checked after the overrides, so a valid engine given by the caller makes up for an unknown one
  // in the file.
  CheckEngine(s.engine);
  s.databaseGiven = !s.database.empty();
  return s;
}

void Save(const THostSettings& s, const std::string& path) {
  QString file = Q(path.empty() ? SettingsFilePath() : path);
  QDir().mkpath(QFileInfo(file).absolutePath());
  QSettings ini(file, QSettings::IniFormat);
  ini.setValue("database/engine", Q(s.engine));
  ini.setValue("database/path", Q(s.database));
  if (!s.host.empty()) ini.setValue("database/host", Q(s.host));
  if (s.port) ini.setValue("database/port", s.port);
  if (!s.user.empty()) ini.setValue("database/user", Q(s.user));
  ini.setValue("reports/dir", Q(s.reportsDir));
  if (!s.reportsDatabase.empty()) ini.setValue("reports/database", Q(s.reportsDatabase));
  ini.sync();
}

std::string EnsureDatabase(THostSettings& s) {
  // A named database and a PostgreSQL one are returned as they stand; only the default file is
  // created, and only when it isn't there yet.
  if (s.databaseGiven || s.engine == "postgresql") return s.database;
  s.database = DefaultDatabasePath(s.engine);
  if (!QFileInfo::exists(Q(s.database))) {
    QDir().mkpath(QFileInfo(Q(s.database)).absolutePath());
    DemoDb::TOptions opt;
    opt.driver = s.engine == "firebird" ? TDbDriver::Firebird : TDbDriver::SQLite;
    opt.path = s.database;
    opt.invoices = 20000;
    DemoDb::Create(opt);
  }
  return s.database;
}

}  // namespace Settings

namespace Settings {
std::string DefaultReportDir() {
  const QDir exe(QCoreApplication::applicationDirPath());
  // A reports directory beside the executable wins; otherwise the path fixed at build time is
  // taken from the executable's directory. Both need a QCoreApplication to exist, as
  // applicationDirPath relies on it.
  if (exe.exists(QStringLiteral("reports"))) return exe.filePath(QStringLiteral("reports")).toStdString();
  return QDir::cleanPath(exe.filePath(QStringLiteral(FATURAMENTO_REPORTS_FROM_BIN))).toStdString();
}
}  // namespace Settings
