#include <QCoreApplication>
#include "Settings.h"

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
    continued = false;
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

THostSettings Load(const TOverrides& given, const std::string& path, std::string* problem) {
  THostSettings s;
  const std::string file = path.empty() ? SettingsFilePath() : path;
  try {
    const QFileInfo fi(Q(file));
    if (fi.exists() || fi.isSymLink()) {
      QFile f(fi.filePath());
      QByteArray text;
      bool read = !fi.isDir() && f.open(QIODevice::ReadOnly);
      if (read) {
        text = f.readAll();
        read = f.error() == QFileDevice::NoError;
      }
      if (!read) throw ESettingsError("Não foi possível ler o arquivo de configuração '" + file + "'.");
      CheckIniText(text, file);
    }
  } catch (const ESettingsError& e) {
    if (!problem) throw;
    *problem = e.what();
  }
  QSettings ini(Q(file), QSettings::IniFormat);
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
  if (exe.exists(QStringLiteral("reports"))) return exe.filePath(QStringLiteral("reports")).toStdString();
  return QDir::cleanPath(exe.filePath(QStringLiteral(FATURAMENTO_REPORTS_FROM_BIN))).toStdString();
}
}  // namespace Settings
