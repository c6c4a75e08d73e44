#include "DemoDb.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "Engine.h"
#include "FbBulkLoad.h"
#include "Schema.h"
#include "SqlEngine.h"
#include "Sysutils.h"

namespace DemoDb {

namespace {

QString QStr(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// splitmix64: the same numbers on every platform and library.
struct Rng {
  uint64_t s;
  uint64_t Next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int64_t Range(int64_t lo, int64_t hi) {  // inclusive
    return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
  }
  bool Chance(int perThousand) { return Range(0, 999) < perThousand; }
};

const char* kFirst[] = {"Ana", "João", "Maria", "José", "Francisco", "Antônia", "Carlos", "Paulo", "Lucas",
                        "Juliana", "Fernanda", "Marcos", "Luiz", "Patrícia", "Rafael", "Aline", "Bruno",
                        "Camila", "Diego", "Eduarda", "Gabriel", "Helena", "Igor", "Larissa", "Márcia",
                        "Otávio", "Renata", "Sérgio", "Tatiane", "Vinícius"};
const char* kLast[] = {"Silva", "Santos", "Oliveira", "Souza", "Rodrigues", "Ferreira", "Alves", "Pereira",
                       "Lima", "Gomes", "Costa", "Ribeiro", "Martins", "Carvalho", "Almeida", "Lopes",
                       "Soares", "Fernandes", "Vieira", "Barbosa", "Rocha", "Dias", "Nascimento", "Araújo"};
const char* kCompanyKind[] = {"Comércio", "Distribuidora", "Indústria", "Supermercado", "Transportes",
                              "Materiais de Construção", "Farmácia", "Padaria", "Auto Peças", "Confecções"};
const char* kCompanySuffix[] = {"Ltda", "S.A.", "ME", "EIRELI", "Ltda"};

struct Stamp {
  int y, mo, d, h, mi, s;
};

// Seconds counted from day 0 of TDateTime.
Stamp FromSeconds(int64_t t) {
  Stamp st{};
  const int64_t sec = t % 86400;
  Sysutils::DecodeDate(static_cast<double>(t / 86400), st.y, st.mo, st.d);
  st.h = static_cast<int>(sec / 3600);
  st.mi = static_cast<int>(sec / 60 % 60);
  st.s = static_cast<int>(sec % 60);
  return st;
}

int64_t SecondsOf(int y, int m, int d) { return static_cast<int64_t>(Sysutils::EncodeDate(y, m, d)) * 86400; }

// Invoices run from the first day of kFirstYear to the last of kLastYear.
constexpr int kFirstYear = 2022;
constexpr int kLastYear = 2027;

// The rows of one INSERT at a time, their values given in column order.
class TRows {
public:
  virtual ~TRows() = default;
  virtual void Prepare(const char* sql) = 0;
  virtual void Text(const std::string& s) = 0;
  virtual void Int(int64_t v) = 0;
  virtual void Money(int64_t cents) = 0;
  virtual void Time(const Stamp& st) = 0;
  virtual void Insert() = 0;
  // What was inserted, and on in a new transaction.
  virtual void Commit() = 0;
  virtual void Finish() = 0;
};

// SQLite and PostgreSQL, through the connection's own engine: one prepared
// statement run per row, or the engine's bulk copy where it has one. With
// whole, the load is one transaction that the caller began and ends.
class TEngineRows : public TRows {
public:
  TEngineRows(TCustomConnection& conn, bool whole) : conn_(conn), engine_(Db::EngineOf(conn)), whole_(whole) {
    copy_ = engine_.Capabilities().copy;
    if (!whole_) conn_.StartTransaction();
  }
  void Prepare(const char* sql) override {
    EndCopy();
    st_.reset();
    try {
      if (copy_) {
        // "INSERT INTO T (A, B) VALUES (?, ?)": the rows of T (A, B).
        const std::string text = sql;
        const size_t from = std::strlen("INSERT INTO "), to = text.find(" VALUES");
        engine_.CopyBegin(text.substr(from, to - from));
        copying_ = true;
      } else {
        st_ = engine_.Prepare(Placeholders(sql));
      }
    } catch (const EDatabaseError& e) {
      Fail(e);
    }
  }
  void Text(const std::string& s) override { Add(Variant(s), ftString); }
  void Int(int64_t v) override { Add(Variant(v), ftInteger); }
  void Money(int64_t cents) override { Add(Variant::FromCents(cents), ftCurrency); }
  void Time(const Stamp& st) override {
    Add(Variant::FromDateTime(Sysutils::EncodeDate(st.y, st.mo, st.d) + Sysutils::EncodeTime(st.h, st.mi, st.s)),
        ftDateTime);
  }
  void Insert() override {
    binds_.clear();
    for (size_t i = 0; i < values_.size(); ++i) binds_.push_back({&values_[i], types_[i]});
    try {
      if (copying_) engine_.CopyRow(binds_);
      else st_->Run(binds_);
    } catch (const EDatabaseError& e) {
      Fail(e);
    }
    values_.clear();
    types_.clear();
  }
  void Commit() override {
    if (whole_) return;
    conn_.Commit();
    conn_.StartTransaction();
  }
  void Finish() override {
    EndCopy();
    st_.reset();
    if (!whole_) conn_.Commit();
  }

private:
  void EndCopy() {
    if (!copying_) return;
    copying_ = false;
    try {
      engine_.CopyEnd();
    } catch (const EDatabaseError& e) {
      Fail(e);
    }
  }
  // The load's statements mark their values with "?" (and hold no other):
  // "$1, $2 ..." where the engine numbers them.
  std::string Placeholders(const char* sql) const {
    std::string out;
    int n = 0;
    for (const char* p = sql; *p; ++p) {
      if (*p == '?' && engine_.Capabilities().numberedPlaceholders) out += '$' + std::to_string(++n);
      else out += *p;
    }
    return out;
  }
  void Add(const Variant& v, TFieldType t) {
    values_.push_back(v);
    types_.push_back(t);
  }
  [[noreturn]] static void Fail(const EDatabaseError& e) {
    throw EDatabaseError("Erro ao gravar os dados de demonstração: " + std::string(e.what()), e.Kind(),
                         e.NativeCode(), e.EngineText());
  }
  TCustomConnection& conn_;
  Db::TEngine& engine_;
  const bool whole_;
  bool copy_ = false, copying_ = false;
  std::unique_ptr<Db::TEngineStatement> st_;
  std::vector<Variant> values_;
  std::vector<TFieldType> types_;
  std::vector<Db::TBind> binds_;
};

// Firebird, straight through its client: amounts go as the exact scaled
// integers of their NUMERIC(15, 2) columns.
class TFbRows : public TRows {
public:
  explicit TFbRows(const std::string& database) : load_(database) {}
  void Prepare(const char* sql) override {
    load_.Prepare(sql);
    column_ = 0;
  }
  void Text(const std::string& s) override { load_.SetText(column_++, s); }
  void Int(int64_t v) override { load_.SetInt(column_++, v); }
  void Money(int64_t cents) override { load_.SetInt(column_++, cents, -2); }
  void Time(const Stamp& st) override { load_.SetTimestamp(column_++, st.y, st.mo, st.d, st.h, st.mi, st.s); }
  void Insert() override {
    load_.Insert();
    column_ = 0;
  }
  void Commit() override { load_.Commit(); }
  void Finish() override { load_.Finish(); }

private:
  Db::TFbBulkLoad load_;
  int column_ = 0;
};

}  // namespace

const std::vector<TBranch>& Branches() {
  static const std::vector<TBranch> b = [] {
    const char* rows[][3] = {
        {"Matriz São Paulo", "São Paulo", "SP"},  {"Campinas", "Campinas", "SP"},
        {"Santos", "Santos", "SP"},               {"Ribeirão Preto", "Ribeirão Preto", "SP"},
        {"Sorocaba", "Sorocaba", "SP"},           {"São José dos Campos", "São José dos Campos", "SP"},
        {"Rio de Janeiro Centro", "Rio de Janeiro", "RJ"}, {"Niterói", "Niterói", "RJ"},
        {"Belo Horizonte", "Belo Horizonte", "MG"}, {"Uberlândia", "Uberlândia", "MG"},
        {"Juiz de Fora", "Juiz de Fora", "MG"},   {"Vitória", "Vitória", "ES"},
        {"Curitiba", "Curitiba", "PR"},           {"Londrina", "Londrina", "PR"},
        {"Maringá", "Maringá", "PR"},             {"Joinville", "Joinville", "SC"},
        {"Florianópolis", "Florianópolis", "SC"}, {"Blumenau", "Blumenau", "SC"},
        {"Porto Alegre", "Porto Alegre", "RS"},   {"Caxias do Sul", "Caxias do Sul", "RS"},
        {"Goiânia", "Goiânia", "GO"},             {"Brasília", "Brasília", "DF"},
        {"Campo Grande", "Campo Grande", "MS"},   {"Cuiabá", "Cuiabá", "MT"},
        {"Salvador", "Salvador", "BA"},           {"Feira de Santana", "Feira de Santana", "BA"},
        {"Recife", "Recife", "PE"},               {"Fortaleza", "Fortaleza", "CE"},
        {"Natal", "Natal", "RN"},                 {"João Pessoa", "João Pessoa", "PB"},
        {"Maceió", "Maceió", "AL"},               {"Aracaju", "Aracaju", "SE"},
        {"São Luís", "São Luís", "MA"},           {"Teresina", "Teresina", "PI"},
        {"Belém", "Belém", "PA"},                 {"Manaus", "Manaus", "AM"},
    };
    std::vector<TBranch> out;
    int n = 0;
    for (auto& r : rows) {
      char code[8];
      std::snprintf(code, sizeof code, "%04d", ++n);
      out.push_back({code, std::string("Filial ") + r[0], r[1], r[2]});
    }
    return out;
  }();
  return b;
}

namespace {

// The database being built, for the stop signals' handler: the handler may
// not allocate, so the names sit in fixed buffers.
char g_building[PATH_MAX];
char g_buildingJournal[PATH_MAX];
constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGTERM};
struct sigaction g_previous[std::size(kStopSignals)];
bool g_handled[std::size(kStopSignals)];

// Not extern "C": a name of C linkage would be one symbol with any other
// handler of the same name in the process, anonymous namespace or not.
void OnStopSignal(int sig) {
  unlink(g_building);
  unlink(g_buildingJournal);
  // Then the signal does what it did before the build: usually it ends the
  // process, as the user asked.
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    if (kStopSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  raise(sig);
}

void Copy(char (&to)[PATH_MAX], const std::string& from) {
  if (from.size() >= PATH_MAX) throw EDatabaseError("Caminho longo demais: '" + from + "'");
  std::memcpy(to, from.c_str(), from.size() + 1);
}

std::string Reason() { return std::strerror(errno); }

// A load on a Firebird server stops at the next row when a stop signal
// comes (the handler only notes it), drops the database it made, and then
// ends by the signal. PostgreSQL needs none of it: its load is one
// transaction, which the server undoes whenever the connection goes.
volatile sig_atomic_t g_stopSignal = 0;
void NoteStopSignal(int sig) { g_stopSignal = sig; }

class TStopSignals {
public:
  TStopSignals() {
    g_stopSignal = 0;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
      sigaction(kStopSignals[i], nullptr, &previous_[i]);
      handled_[i] = previous_[i].sa_handler != SIG_IGN;  // nohup stays nohup
    }
    Arm();
  }
  // Once more after the client library is loaded: it sets handlers of its
  // own when it starts.
  void Arm() {
    struct sigaction sa {};
    sa.sa_handler = NoteStopSignal;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
      if (handled_[i]) sigaction(kStopSignals[i], &sa, nullptr);
  }
  ~TStopSignals() { Restore(); }
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;
  static void Check() {
    if (g_stopSignal) throw EDatabaseError("Carga interrompida por um sinal");
  }
  // After the cleanup the process ends by the signal, as the user asked:
  // the handler before ours may be the client library's, which only shuts
  // the client down.
  void Deliver() {
    const int sig = g_stopSignal;
    Restore();
    if (!sig) return;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
  }

private:
  void Restore() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
      if (handled_[i]) sigaction(kStopSignals[i], &previous_[i], nullptr);
    std::fill(std::begin(handled_), std::end(handled_), false);
  }
  struct sigaction previous_[std::size(kStopSignals)];
  bool handled_[std::size(kStopSignals)] = {};
};

// A database is built in a file of its own beside the target and takes the
// target's name only once complete, so that the target is a whole database
// or absent: a build that fails, or is stopped by a signal, leaves neither
// file behind. The target is never replaced.
class TBuildFile {
public:
  explicit TBuildFile(const std::string& target) : target_(target) {
    QFileInfo fi(QStr(target));
    if (fi.exists() || fi.isSymLink())
      throw EDatabaseError("O arquivo '" + target + "' já existe; ele não será sobrescrito");
    std::random_device rd;
    const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    do {
      suffix_ = ".tmp.";
      for (int i = 0; i < 8; ++i) suffix_ += digits[rd() % 36];
    } while (QFileInfo::exists(QStr(target + suffix_)));
    path_ = target + suffix_;
    Copy(g_building, path_);
    Copy(g_buildingJournal, path_ + "-journal");
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : kStopSignals) sigaddset(&sa.sa_mask, s);
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
      sigaction(kStopSignals[i], nullptr, &g_previous[i]);
      // A signal ignored before (nohup) stays ignored.
      g_handled[i] = g_previous[i].sa_handler != SIG_IGN;
      if (g_handled[i]) sigaction(kStopSignals[i], &sa, nullptr);
    }
  }
  ~TBuildFile() {
    if (!committed_) {
      unlink(path_.c_str());
      unlink((path_ + "-journal").c_str());
    }
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
      if (g_handled[i]) sigaction(kStopSignals[i], &g_previous[i], nullptr);
  }
  TBuildFile(const TBuildFile&) = delete;
  TBuildFile& operator=(const TBuildFile&) = delete;

  const std::string& Path() const { return path_; }
  // A message about the file being built, told of the target.
  std::string OfTarget(std::string message) const {
    for (size_t at; (at = message.find(suffix_)) != std::string::npos;) message.erase(at, suffix_.size());
    return message;
  }

  // On the disk first, then under the target's name.
  void Commit() {
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
      std::string why = Reason();
      if (fd >= 0) close(fd);
      throw EDatabaseError("Não foi possível gravar o banco de dados '" + target_ + "': " + why);
    }
    close(fd);
    int rc = renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system that cannot refuse to replace: the check and the
      // rename are two steps there.
      rc = QFileInfo::exists(QStr(target_)) ? (errno = EEXIST, -1) : rename(path_.c_str(), target_.c_str());
    }
    if (rc != 0) {
      if (errno == EEXIST) throw EDatabaseError("O arquivo '" + target_ + "' já existe; ele não será sobrescrito");
      throw EDatabaseError("Não foi possível gravar o banco de dados '" + target_ + "': " + Reason());
    }
    committed_ = true;
    std::string dir = QFileInfo(QStr(target_)).absolutePath().toStdString();
    if (int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
      fsync(d);
      close(d);
    }
  }

private:
  std::string target_, suffix_, path_;
  bool committed_ = false;
};

}  // namespace

static TSummary Build(const TOptions& opt, const std::function<void(int64_t)>& progress) {
  if (opt.invoices < 0) throw EDatabaseError("Quantidade de notas inválida");
  const bool server = opt.driver == TDbDriver::PostgreSQL;
  const bool fbServer = opt.driver == TDbDriver::Firebird && !Db::FirebirdServerOf(opt.path).empty();
  std::optional<TStopSignals> stops;
  if (fbServer) stops.emplace();
  if (!server) Db::CreateDatabase(opt.driver, opt.path);  // refuses an existing file
  if (fbServer) stops->Arm();
  TSummary sum;
  std::unique_ptr<TCustomConnection> conn;
  if (opt.driver == TDbDriver::Firebird)
    conn = std::make_unique<TIBDatabase>(nullptr);
  else
    conn = std::make_unique<TADOConnection>(nullptr);
  conn->SetDriver(opt.driver);
  conn->SetDatabaseName(opt.path);
  if (server) {
    conn->Open();
    const bool exists = Schema::Exists(*conn);
    if (exists && !opt.replace)
      throw EDatabaseError("O banco de dados já tem as tabelas do faturamento; ele não será alterado "
                           "(use --replace para substituí-las)");
    // One transaction from the old tables' drop to the new ones' indexes:
    // a load that fails, is stopped or loses its server leaves the database
    // as it was.
    conn->StartTransaction();
    if (exists) Schema::Drop(*conn);
  }
  try {
    conn->Open();
    const bool sqlite = opt.driver == TDbDriver::SQLite;
    if (sqlite) {
      // A brand-new file: if the load fails it is removed anyway, so the
      // journal buys nothing here.
      conn->ExecSQL("PRAGMA journal_mode = OFF");
      conn->ExecSQL("PRAGMA synchronous = OFF");
      conn->ExecSQL("PRAGMA cache_size = -200000");
    }
    Schema::CreateTables(*conn);
    std::unique_ptr<TRows> rows;
    if (opt.driver == TDbDriver::Firebird)
      rows = std::make_unique<TFbRows>(opt.path);
    else
      rows = std::make_unique<TEngineRows>(*conn, server);
    Rng rng{opt.seed * 0x2545F4914F6CDD1Dull + 12345};

    // Branches and customers.
    rows->Prepare("INSERT INTO FILIAL (CDFILIAL, NMFILIAL, NMCIDADE, SGUF) VALUES (?, ?, ?, ?)");
    for (const auto& b : Branches()) {
      rows->Text(b.code);
      rows->Text(b.name);
      rows->Text(b.city);
      rows->Text(b.uf);
      rows->Insert();
      TStopSignals::Check();
      ++sum.branches;
    }
    int customers = static_cast<int>(std::min<int64_t>(20000, std::max<int64_t>(100, opt.invoices / 50)));
    {
      rows->Prepare("INSERT INTO CLIENTE (CDCLIENTE, NMCLIENTE, TPPESSOA, NRCPFCNPJ, NMCIDADE, SGUF) "
                    "VALUES (?, ?, ?, ?, ?, ?)");
      const auto& br = Branches();
      for (int c = 1; c <= customers; ++c) {
        bool company = rng.Chance(400);
        std::string name, doc;
        if (company) {
          name = std::string(kLast[rng.Range(0, std::size(kLast) - 1)]) + " " +
                 kCompanyKind[rng.Range(0, std::size(kCompanyKind) - 1)] + " " +
                 kCompanySuffix[rng.Range(0, std::size(kCompanySuffix) - 1)];
        } else {
          name = std::string(kFirst[rng.Range(0, std::size(kFirst) - 1)]) + " " +
                 kLast[rng.Range(0, std::size(kLast) - 1)] + " " + kLast[rng.Range(0, std::size(kLast) - 1)];
        }
        for (int k = 0; k < (company ? 14 : 11); ++k) doc += static_cast<char>('0' + rng.Range(0, 9));
        const auto& home = br[static_cast<size_t>(rng.Range(0, static_cast<int64_t>(br.size()) - 1))];
        rows->Int(c);
        rows->Text(name);
        rows->Text(company ? "J" : "F");
        rows->Text(doc);
        rows->Text(home.city);
        rows->Text(home.uf);
        rows->Insert();
        TStopSignals::Check();
      }
      sum.customers = customers;
    }
    rows->Commit();

    // Invoices, in order of issue, numbered per branch.
    const int64_t start = SecondsOf(kFirstYear, 1, 1);
    const int64_t end = SecondsOf(kLastYear + 1, 1, 1);  // exclusive
    const int64_t span = end - start;
    const auto& br = Branches();
    std::vector<int> lastNumber(br.size(), 0);
    // The month boundaries of 11/2026, the month the screen opens on in the
    // tests, are always there.
    struct Fixed {
      int y, mo, d, h, mi, s;
    };
    const Fixed fixed[] = {{2026, 11, 1, 0, 0, 0}, {2026, 11, 30, 23, 59, 59}, {2026, 10, 31, 23, 59, 59}, {2026, 12, 1, 0, 0, 0}};
    // Firebird commits now and then, so that the load's memory stays flat.
    const int64_t batch = opt.driver == TDbDriver::Firebird ? 100000 : opt.invoices + 1;
    rows->Prepare("INSERT INTO NOTAFISCAL (CDFILIAL, NRNOTA, DTEMISSAO, CDCLIENTE, VLBRUTO, VLDESCONTO, "
                  "VLIMPOSTOS, VLLIQUIDO, STNOTA) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int64_t i = 0; i < opt.invoices; ++i) {
      Stamp st;
      if (i < static_cast<int64_t>(std::size(fixed))) {
        const Fixed& f = fixed[i];
        st = {f.y, f.mo, f.d, f.h, f.mi, f.s};
      } else {
        int64_t t = start + static_cast<int64_t>(static_cast<long double>(span) * i / opt.invoices);
        t += rng.Range(0, std::max<int64_t>(0, span / std::max<int64_t>(1, opt.invoices) - 1));
        if (t >= end) t = end - 1;
        st = FromSeconds(t);
        int roll = static_cast<int>(rng.Range(0, 999));
        if (roll < 2) {  // the last second of the month
          st.d = Sysutils::DaysInMonth(st.y, st.mo);
          st.h = 23, st.mi = 59, st.s = 59;
        } else if (roll < 4) {  // the first second of the month
          st.d = 1;
          st.h = st.mi = st.s = 0;
        }
      }
      size_t b = static_cast<size_t>(rng.Range(0, static_cast<int64_t>(br.size()) - 1));
      int64_t gross = rng.Chance(900) ? rng.Range(1000, 250000) : rng.Range(250000, 5000000);  // cents
      int64_t discount = rng.Chance(700) ? 0 : gross * rng.Range(1, 100) / 1000;
      int64_t taxes = (gross - discount) * rng.Range(90, 250) / 1000;
      int64_t net = gross - discount - taxes;
      rows->Text(br[b].code);
      rows->Int(++lastNumber[b]);
      rows->Time(st);
      rows->Int(rng.Range(1, customers));
      rows->Money(gross);
      rows->Money(discount);
      rows->Money(taxes);
      rows->Money(net);
      rows->Text(rng.Chance(20) ? "C" : "N");
      rows->Insert();
      TStopSignals::Check();
      ++sum.invoices;
      if ((i + 1) % batch == 0) rows->Commit();
      if (progress && (i + 1) % 100000 == 0) progress(i + 1);
    }
    rows->Finish();
    rows.reset();
    Schema::CreateIndexes(*conn);
    TStopSignals::Check();
    if (server) conn->Commit();
    conn->Close();
  } catch (...) {
    if (server) {
      try {
        if (conn->InTransaction()) conn->Rollback();
      } catch (const Exception&) {  // the load's own failure says more
      }
    } else if (fbServer) {
      conn.reset();  // a database in use cannot be dropped
      try {
        Db::DropDatabase(opt.driver, opt.path);
      } catch (const EDatabaseError&) {  // the load's own failure says more
      }
      stops->Deliver();
    } else {
      QFile::remove(QStr(opt.path));
    }
    throw;
  }
  return sum;
}

TSummary Create(const TOptions& opt, const std::function<void(int64_t)>& progress) {
  // A database on a server is no file of ours to build aside and rename: the
  // server refuses one that exists (PostgreSQL: one that holds the tables),
  // and a failed load drops what it made.
  if (opt.driver == TDbDriver::PostgreSQL ||
      (opt.driver == TDbDriver::Firebird && !Db::FirebirdServerOf(opt.path).empty()))
    return Build(opt, progress);
  TBuildFile file(opt.path);
  TOptions build = opt;
  build.path = file.Path();
  try {
    TSummary sum = Build(build, progress);
    file.Commit();
    return sum;
  } catch (const EDatabaseError& e) {
    throw EDatabaseError(file.OfTarget(e.what()));
  }
}

}  // namespace DemoDb
