// Firebird outside a connection: a private configuration for the embedded
// engine, creating and dropping databases, and the bulk load.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include <firebird/Interface.h>

#include "ClientApi.h"
#include "Connection.h"
#include "FbBulkLoad.h"
#include "Engine.h"
#include "SqlEngine.h"

namespace Db {

namespace {
std::once_flag g_fbOnce;

void WriteFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  if (f.exists()) {
    if (f.open(QIODevice::ReadOnly) && f.readAll() == text) return;
    f.close();
  }
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
    throw EDatabaseError("Não foi possível gravar '" + f.fileName().toStdString() + "'");
}
// The engine reads its character sets' list from the installed intl folder
// but loads the module the list names from "intl" under its root, which is
// now the private folder: without the link every attach fails to load it
// and writes that to the engine's log, once per character set.
void LinkIntl(const QString& conf) {
  Firebird::IMaster* master = fb_get_master_interface();
  const char* installed = master ? master->getConfigManager()->getDirectory(Firebird::IConfigManager::DIR_INTL) : nullptr;
  if (!installed || !*installed) return;
  const QString target = QDir::cleanPath(QFile::decodeName(installed));
  const QString link = conf + QStringLiteral("/intl");
  if (target.startsWith(QDir::cleanPath(conf) + QLatin1Char('/')) || !QFileInfo::exists(target)) return;
  QFileInfo fi(link);
  if (fi.isSymLink()) {
    if (fi.symLinkTarget() == target) return;
    QFile::remove(link);
  } else if (fi.exists()) {
    return;  // a folder of the user's own
  }
  // A second process may make the same link at the same moment: either link
  // serves.
  QFile::link(target, link);
}
}  // namespace

void PrepareFirebird(const std::string& dir) {
  std::call_once(g_fbOnce, [&] {
    QString base = QString::fromStdString(dir);
    if (base.isEmpty()) {
      base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
      if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
      if (base.isEmpty()) base = QDir::tempPath();
      base += QStringLiteral("/faturamento/firebird");
    }
    // The lock folder first: the client settles it the first time it reads
    // its configuration (LinkIntl below asks it), and the system's own
    // (the server package's, owned by its user) is closed to everybody else.
    if (!std::getenv("FIREBIRD_LOCK")) {
      QString lock = base + QStringLiteral("/lock");
      QDir().mkpath(lock);
      QFile::setPermissions(lock, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      setenv("FIREBIRD_LOCK", QFile::encodeName(lock).constData(), 1);
    }
    if (!std::getenv("FIREBIRD")) {
      QString conf = base + QStringLiteral("/conf");
      QDir().mkpath(conf);
      // Classic: each process runs its own engine over the shared file, so a
      // second program (or a test beside the host) may open the same database.
      // ConnectionTimeout: a program on a server's port that accepts and
      // never answers fails the open in seconds, not minutes.
      WriteFile(conf + QStringLiteral("/firebird.conf"), "ServerMode = Classic\nConnectionTimeout = 10\n");
      setenv("FIREBIRD", QFile::encodeName(conf).constData(), 1);
      LinkIntl(conf);
    }
  });
}

bool EmbeddedEngineLoads() {
  Firebird::IMaster* master = fb_get_master_interface();
  if (!master) return false;
  Firebird::IStatus* raw = master->getStatus();
  Firebird::CheckStatusWrapper st(raw);
  Firebird::IPluginManager* pm = master->getPluginManager();
  Firebird::IPluginSet* set = pm->getPlugins(&st, Firebird::IPluginManager::TYPE_PROVIDER, "Engine12", nullptr);
  bool ok = false;
  if (set && !(st.getState() & Firebird::IStatus::STATE_ERRORS)) {
    Firebird::IPluginBase* engine = set->getPlugin(&st);
    ok = engine != nullptr;
    if (engine) pm->releasePlugin(engine);
  }
  if (set) set->release();
  raw->dispose();
  return ok;
}

EDatabaseError EmbeddedEngineMissing(const std::string& engineText) {
  return EDatabaseError(
      "O Firebird embutido não está instalado neste computador (falta o motor libEngine12.so): instale o pacote "
      "firebird3.0-server-core (apt install firebird3.0-server-core) para abrir arquivos .fdb",
      TDbErrorKind::EngineMissing, "", engineText);
}

std::string FbStatusText(const intptr_t* status) {
  std::string msg;
  char buf[1024];
  const ISC_STATUS* p = status;
  while (fb_interpret(buf, sizeof buf, &p)) {
    if (!msg.empty()) msg += "; ";
    msg += buf;
  }
  return msg;
}

namespace {

std::string QuoteLiteral(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string FbUser() {
  const char* u = std::getenv("ISC_USER");
  return u && *u ? u : "SYSDBA";
}

// The database named in a message: its path, and the server it is on.
std::string FbWhere(const std::string& name) {
  const std::string server = FirebirdServerOf(name);
  if (server.empty()) return "'" + name + "'";
  return "'" + name.substr(server.size() + 1) + "' no servidor Firebird " + server;
}

}  // namespace

void CreateFirebird(const std::string& path) {
  PrepareFirebird();
  std::string sql = "CREATE DATABASE " + QuoteLiteral(path) + " USER " + QuoteLiteral(FbUser());
  if (const char* p = std::getenv("ISC_PASSWORD")) sql += " PASSWORD " + QuoteLiteral(p);
  sql += " PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8";
  ISC_STATUS_ARRAY status{};
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr)) {
    const std::string why = FbStatusText(status);
    // A file with no engine to open it goes to the network instead.
    if (FirebirdServerOf(path).empty() && status[1] == isc_network_error && !EmbeddedEngineLoads())
      throw EmbeddedEngineMissing(why);
    throw EDatabaseError("Não foi possível criar o banco de dados " + FbWhere(path) + ": " + why);
  }
  isc_detach_database(status, &db);
}

const char* const kServerOnly = "Providers = Remote";

namespace {
// A parameter block's tag with its text or a little-endian integer of bytes.
void DpbText(std::string& dpb, char tag, const std::string& v) {
  dpb += tag;
  dpb += static_cast<char>(std::min<size_t>(v.size(), 255));
  dpb.append(v, 0, std::min<size_t>(v.size(), 255));
}
void DpbInt(std::string& dpb, char tag, uint32_t v, int bytes) {
  dpb += tag;
  dpb += static_cast<char>(bytes);
  for (int i = 0; i < bytes; ++i) dpb += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

void DropFirebird(const std::string& path) {
  PrepareFirebird();
  std::string dpb(1, static_cast<char>(isc_dpb_version1));
  DpbText(dpb, isc_dpb_user_name, FbUser());
  if (const char* p = std::getenv("ISC_PASSWORD")) DpbText(dpb, isc_dpb_password, p);
  // A server's database is the server's to open: the embedded engine is
  // not tried after it (it would look for a local file of that name).
  if (!FirebirdServerOf(path).empty()) DpbText(dpb, isc_dpb_config, kServerOnly);
  ISC_STATUS_ARRAY status{};
  isc_db_handle db = 0;
  if (isc_attach_database(status, 0, path.c_str(), &db, static_cast<short>(dpb.size()), dpb.data())) {
    if (status[1] == isc_io_error) return;  // not there
    throw EDatabaseError("Não foi possível remover o banco de dados " + FbWhere(path) + ": " + FbStatusText(status));
  }
  if (isc_drop_database(status, &db)) {
    std::string why = FbStatusText(status);
    isc_detach_database(status, &db);
    throw EDatabaseError("Não foi possível remover o banco de dados " + FbWhere(path) + ": " + why);
  }
}

// ------------------------------------------------------- bulk load

namespace {
// Pages of the load's own cache (16 KB each): the tables' and their indexes'
// pages of a million invoices stay in memory until they are written once.
constexpr uint32_t kLoadCachePages = 16384;
}  // namespace

struct TFbBulkLoad::Impl {
  std::string database, where;
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  isc_stmt_handle stmt = 0;
  bool forcedWrites = false;
  std::vector<char> sqlda;
  std::vector<std::vector<char>> buffers;
  std::vector<short> nulls;
  ISC_STATUS_ARRAY status{};

  XSQLDA* In() { return reinterpret_cast<XSQLDA*>(sqlda.data()); }
  [[noreturn]] void Fail(const std::string& what) {
    throw EDatabaseError(what + " " + where + ": " + FbStatusText(status));
  }
  std::string Dpb(int forceWrite) const {
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    DpbText(dpb, isc_dpb_user_name, FbUser());
    if (const char* p = std::getenv("ISC_PASSWORD")) DpbText(dpb, isc_dpb_password, p);
    DpbText(dpb, isc_dpb_lc_ctype, "UTF8");
    if (forceWrite >= 0) DpbInt(dpb, isc_dpb_force_write, static_cast<uint32_t>(forceWrite), 1);
    return dpb;
  }
  void Attach(const std::string& dpb) {
    if (isc_attach_database(status, 0, database.c_str(), &db, static_cast<short>(dpb.size()), dpb.data()))
      Fail("Não foi possível abrir o banco de dados");
  }
  void Start() {
    // No undo log: a load that fails is thrown away whole.
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait,
                               isc_tpb_no_auto_undo};
    if (isc_start_transaction(status, &tr, 1, &db, static_cast<unsigned short>(sizeof tpb), tpb))
      Fail("Não foi possível iniciar a transação em");
  }
  void Var(int i, short type, short len) {
    XSQLDA* in = In();
    if (i < 0 || i >= in->sqld) throw EDatabaseError("Parâmetro inexistente no comando de carga");
    XSQLVAR& v = in->sqlvar[i];
    v.sqltype = type;
    v.sqllen = len;
  }
};

TFbBulkLoad::TFbBulkLoad(const std::string& database) : impl_(std::make_unique<Impl>()) {
  PrepareFirebird();
  Impl& m = *impl_;
  m.database = FirebirdServerOf(database).empty()
                   ? QFile::encodeName(QFileInfo(QString::fromStdString(database)).absoluteFilePath()).toStdString()
                   : database;
  m.where = FbWhere(database);
  // Forced writes are a property of the file: seen first, put back at the end.
  m.Attach(m.Dpb(-1));
  const char items[] = {isc_info_forced_writes, isc_info_end};
  char answer[16]{};
  if (isc_database_info(m.status, &m.db, sizeof items, items, sizeof answer, answer)) m.Fail("Erro ao consultar");
  m.forcedWrites = answer[0] == isc_info_forced_writes && isc_vax_integer(answer + 3, 1) != 0;
  isc_detach_database(m.status, &m.db);
  std::string dpb = m.Dpb(0);
  DpbInt(dpb, isc_dpb_num_buffers, kLoadCachePages, 4);
  m.Attach(dpb);
  m.Start();
}

TFbBulkLoad::~TFbBulkLoad() {
  Impl& m = *impl_;
  if (m.stmt) isc_dsql_free_statement(m.status, &m.stmt, DSQL_drop);
  if (m.tr) isc_rollback_transaction(m.status, &m.tr);
  if (m.db) isc_detach_database(m.status, &m.db);
}

void TFbBulkLoad::Prepare(const std::string& insertSql) {
  Impl& m = *impl_;
  if (m.stmt) isc_dsql_free_statement(m.status, &m.stmt, DSQL_drop);
  m.stmt = 0;
  if (isc_dsql_allocate_statement(m.status, &m.db, &m.stmt)) m.Fail("Erro ao preparar a carga de");
  if (isc_dsql_prepare(m.status, &m.tr, &m.stmt, 0, insertSql.c_str(), SQL_DIALECT_V6, nullptr))
    m.Fail("Erro no comando de carga de");
  const size_t params = static_cast<size_t>(std::count(insertSql.begin(), insertSql.end(), '?'));
  m.sqlda.assign(XSQLDA_LENGTH(std::max<size_t>(params, 1)), 0);
  XSQLDA* in = m.In();
  in->version = SQLDA_VERSION1;
  in->sqln = static_cast<short>(std::max<size_t>(params, 1));
  if (isc_dsql_describe_bind(m.status, &m.stmt, SQLDA_VERSION1, in)) m.Fail("Erro no comando de carga de");
  if (in->sqld > in->sqln) throw EDatabaseError("Parâmetros demais no comando de carga");
  m.buffers.assign(static_cast<size_t>(in->sqld), {});
  m.nulls.assign(static_cast<size_t>(in->sqld), 0);
  for (int i = 0; i < in->sqld; ++i) {
    XSQLVAR& v = in->sqlvar[i];
    // Text of any kind goes as VARCHAR of the column's size in bytes (the
    // engine pads a CHAR); the other types get room for the widest value a
    // setter writes.
    const int type = v.sqltype & ~1;
    const size_t room = type == SQL_TEXT || type == SQL_VARYING ? static_cast<size_t>(v.sqllen) + 2 : 16;
    m.buffers[static_cast<size_t>(i)].assign(room, 0);
    v.sqldata = m.buffers[static_cast<size_t>(i)].data();
    v.sqlind = &m.nulls[static_cast<size_t>(i)];
    if (type == SQL_TEXT) v.sqltype = SQL_VARYING;
    v.sqltype |= 1;
  }
}

void TFbBulkLoad::SetText(int param, std::string_view utf8) {
  Impl& m = *impl_;
  XSQLVAR& v = m.In()->sqlvar[param];
  const size_t room = m.buffers.at(static_cast<size_t>(param)).size() - 2;
  if ((v.sqltype & ~1) != SQL_VARYING || utf8.size() > room)
    throw EDatabaseError("Texto longo demais para a coluna " + std::to_string(param + 1) + " da carga");
  const auto n = static_cast<unsigned short>(utf8.size());
  std::memcpy(v.sqldata, &n, 2);
  std::memcpy(v.sqldata + 2, utf8.data(), utf8.size());
}

void TFbBulkLoad::SetInt(int param, int64_t value, int scale) {
  Impl& m = *impl_;
  m.Var(param, SQL_INT64 | 1, sizeof(ISC_INT64));
  XSQLVAR& v = m.In()->sqlvar[param];
  v.sqlscale = static_cast<short>(scale);
  const ISC_INT64 x = value;
  std::memcpy(v.sqldata, &x, sizeof x);
}

void TFbBulkLoad::SetTimestamp(int param, int y, int mo, int d, int h, int mi, int s) {
  Impl& m = *impl_;
  m.Var(param, SQL_TIMESTAMP | 1, sizeof(ISC_TIMESTAMP));
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  ISC_TIMESTAMP ts;
  isc_encode_timestamp(&t, &ts);
  std::memcpy(m.In()->sqlvar[param].sqldata, &ts, sizeof ts);
}

void TFbBulkLoad::Insert() {
  Impl& m = *impl_;
  if (isc_dsql_execute(m.status, &m.tr, &m.stmt, SQLDA_VERSION1, m.In()))
    throw EDatabaseError("Erro ao gravar os dados de demonstração: " + FbStatusText(m.status));
}

void TFbBulkLoad::Commit() {
  Impl& m = *impl_;
  if (isc_commit_transaction(m.status, &m.tr)) m.Fail("Não foi possível confirmar a transação em");
  m.Start();
}

void TFbBulkLoad::Finish() {
  Impl& m = *impl_;
  if (m.stmt) isc_dsql_free_statement(m.status, &m.stmt, DSQL_drop);
  m.stmt = 0;
  if (isc_commit_transaction(m.status, &m.tr)) m.Fail("Não foi possível confirmar a transação em");
  if (isc_detach_database(m.status, &m.db)) m.Fail("Não foi possível fechar o banco de dados");
  if (m.forcedWrites) {
    m.Attach(m.Dpb(1));
    if (isc_detach_database(m.status, &m.db)) m.Fail("Não foi possível fechar o banco de dados");
  }
}

}  // namespace Db
