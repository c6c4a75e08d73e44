/*
 * Builds and checks the data behind the report tests. Invoices generates rows in memory, Create
 * stores them in a fresh database, and a month's totals per branch then come from three routes:
 * Expected adds the rows in C++, Independent asks the database with plain SQL, and Parse reads
 * them back from a report's text. All three yield TTotals in integer cents, so tests can compare
 * them exactly. Create has to run before Independent has anything to read.
 */
#include "ReportFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "Schema.h"
#include "Sysutils.h"

namespace Fixture {

TTotals& TTotals::operator+=(const TTotals& o) {
  notas += o.notas;
  bruto += o.bruto;
  desconto += o.desconto;
  impostos += o.impostos;
  liquido += o.liquido;
  return *this;
}

// Amounts print as raw cents, so a gross of 112,34 shows as 11234.
std::string ToString(const TTotals& t) {
  std::ostringstream s;
  s << "{notas " << t.notas << ", bruto " << t.bruto << ", desconto " << t.desconto << ", impostos " << t.impostos
    << ", liquido " << t.liquido << "}";
  return s.str();
}

TDateTime TInvoice::Stamp() const {
  // Before 30/12/1899 the day counts down and the time of day still counts
  // up: the fraction is subtracted from the negative day.
  const TDateTime day = Sysutils::EncodeDate(y, mo, d), time = Sysutils::EncodeTime(h, mi, s);
  // 29/12/1899 06:00 has day -1 and time 0.25, which gives -1.25; adding would give -0.75, a
  // different moment.
  return day < 0 ? day - time : day + time;
}

// mo must be 1 to 12, since it indexes the table unchecked. Century years are leap only when
// divisible by 400: February has 28 days in 1900 and 29 in 2000.
int DaysIn(int y, int mo) {
  static const int k[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return mo == 2 && leap ? 29 : k[mo - 1];
}

const std::vector<std::pair<std::string, std::string>>& Branches() {
  static const std::vector<std::pair<std::string, std::string>> b = {
      {"0001", "Filial Matriz"}, {"0002", "Filial Campinas"}, {"0003", "Filial Santos"}, {"0004", "Filial Sem Notas"}};
  return b;
}

// Each month adds ten invoices, and nr runs on across the whole list, so numbers stay unique. With
// adjacent months the outside rows of one fall inside the other: the "month after" row of 11/2026
// is dated 01/12/2026 and counts for December.
std::vector<TInvoice> Invoices(const std::vector<TMonth>& months) {
  std::vector<TInvoice> out;
  int nr = 0;
  auto add = [&](const char* filial, int y, int mo, int d, int h, int mi, int s, char st = 'N') {
    ++nr;
    TInvoice i{filial, nr, y, mo, d, h, mi, s, 0, 0, 0, st};
    // Amounts derive from nr, so the same list of months gives the same rows. For nr 1: gross
    // 11234, discount 250, tax 10984 * 17 / 100 = 1867 with the fraction dropped, net 9117.
    i.bruto = 10000 + nr * 1234LL;
    i.desconto = (nr % 4) * 250LL;
    i.impostos = (i.bruto - i.desconto) * 17 / 100;
    out.push_back(i);
  };
  for (const TMonth& m : months) {
    const int last = DaysIn(m.y, m.mo);
    const TMonth prev = m.mo == 1 ? TMonth{m.y - 1, 12} : TMonth{m.y, m.mo - 1};
    const TMonth next = m.mo == 12 ? TMonth{m.y + 1, 1} : TMonth{m.y, m.mo + 1};
    add("0001", m.y, m.mo, 1, 0, 0, 0);                  // first second: counts
    add("0002", m.y, m.mo, last, 23, 59, 59);            // last second: counts
    add("0003", m.y, m.mo, last, 0, 0, 0);               // the instant P_DTFINAL names
    add("0001", m.y, m.mo, 10, 9, 0, 0);
    add("0002", m.y, m.mo, 20, 16, 45, 30);
    add("0003", m.y, m.mo, 15, 10, 30, 0);
    add("0001", m.y, m.mo, 15, 11, 0, 0);
    add("0003", m.y, m.mo, 12, 14, 0, 0, 'C');           // cancelled: no billing
    // For 1/1 this row falls in year 0, and for 12/9999 the next one falls in year 10000; a caller
    // using those months has to drop them.
    add("0002", prev.y, prev.mo, DaysIn(prev.y, prev.mo), 23, 59, 59);  // the month before
    add("0001", next.y, next.mo, 1, 0, 0, 0);            // the month after
  }
  return out;
}

// The connection is created without an owner, so the returned pointer alone frees it.
std::unique_ptr<TCustomConnection> Open(TDbDriver d, const std::string& path) {
  std::unique_ptr<TCustomConnection> c;
  if (d == TDbDriver::Firebird)
    c = std::make_unique<TIBDatabase>(nullptr);
  else
    c = std::make_unique<TADOConnection>(nullptr);
  c->SetDriver(d);
  c->SetDatabaseName(path);
  return c;
}

void InsertInvoices(TCustomConnection& c, const std::vector<TInvoice>& invoices) {
  TParams q;
  // One parameter set serves every row; the loop assigns all eight values each time, so nothing
  // carries over from the previous invoice.
  for (const char* n : {"B", "NR", "DT", "VB", "VD", "VI", "VL", "ST"}) q.Add(n);
  c.StartTransaction();
  for (const TInvoice& i : invoices) {
    q.ParamByName("B").SetAsString(i.filial);
    q.ParamByName("NR").SetAsInteger(i.nr);
    q.ParamByName("DT").SetAsDateTime(i.Stamp());
    // Amounts as exact decimal text, as a program that keeps money exact writes them.
    q.ParamByName("VB").SetAsVariant(Variant::FromCents(i.bruto));
    q.ParamByName("VD").SetAsVariant(Variant::FromCents(i.desconto));
    q.ParamByName("VI").SetAsVariant(Variant::FromCents(i.impostos));
    // The net is worked out from the other three amounts, so it can't disagree with them.
    q.ParamByName("VL").SetAsVariant(Variant::FromCents(i.Liquido()));
    q.ParamByName("ST").SetAsString(std::string(1, i.status));
    c.ExecSQL(
        "INSERT INTO NOTAFISCAL (CDFILIAL, NRNOTA, DTEMISSAO, CDCLIENTE, VLBRUTO, VLDESCONTO, VLIMPOSTOS, VLLIQUIDO, "
        "STNOTA) VALUES (:B, :NR, :DT, 1, :VB, :VD, :VI, :VL, :ST)",
        &q);
  }
  c.Commit();
}

// Branches and the customer go in before the invoices that refer to them.
void Create(TDbDriver d, const std::string& path, const std::vector<TInvoice>& invoices) {
  if (d != TDbDriver::PostgreSQL) Db::CreateDatabase(d, path);  // a server's database exists already
  auto c = Open(d, path);
  Schema::Create(*c);
  TParams p;
  p.Add("C", ftString);
  p.Add("N", ftString);
  for (const auto& [code, name] : Branches()) {
    p.ParamByName("C").SetAsString(code);
    p.ParamByName("N").SetAsString(name);
    c->ExecSQL("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES (:C, :N)", &p);
  }
  // InsertInvoices writes customer 1 on every row, so this code has to match.
  c->ExecSQL("INSERT INTO CLIENTE (CDCLIENTE, NMCLIENTE, TPPESSOA) VALUES (1, 'Cliente Único', 'J')");
  InsertInvoices(*c, invoices);
  // ANALYZE measures the rows present, so it comes after the inserts; SQLite's planner uses the
  // figures to choose indexes.
  if (d == TDbDriver::SQLite) c->ExecSQL("ANALYZE");
}

// Null codes means every branch, while an empty list means none and gives an empty map. A branch
// without matching invoices gets no entry rather than a zero one, and a code listed twice counts
// once because of the set.
std::map<std::string, TTotals> Expected(const std::vector<TInvoice>& invoices, TMonth m,
                                        const std::vector<std::string>* codes) {
  std::set<std::string> chosen;
  if (codes) chosen.insert(codes->begin(), codes->end());
  std::map<std::string, TTotals> out;
  for (const TInvoice& i : invoices) {
    if (i.status != 'N' || i.y != m.y || i.mo != m.mo) continue;
    if (codes && !chosen.count(i.filial)) continue;
    out[i.filial] += TTotals{1, i.bruto, i.desconto, i.impostos, i.Liquido()};
  }
  return out;
}

namespace {
// Rounding is needed because a binary double rarely holds a decimal exactly: 1.15 * 100 comes out
// just below 115, and truncation would lose a cent.
long long Cents(const Variant& v) {
  double d = v.kind() == Variant::Kind::String ? std::strtod(v.AsString().c_str(), nullptr) : v.AsFloat();
  return std::llround(d * 100);
}

// Gives the first instant of a month as an SQL literal. Zero padding keeps text comparison in date
// order, even for year 1. Where stamps are text with milliseconds, '2026-12-01 00:00:00.000' sorts
// after the bare bound, so >= takes it in and < leaves it out.
std::string Stamp(TDbDriver d, int y, int mo) {
  char b[48];
  if (d == TDbDriver::Firebird)
    std::snprintf(b, sizeof b, "TIMESTAMP '%04d-%02d-01 00:00:00'", y, mo);
  else
    std::snprintf(b, sizeof b, "'%04d-%02d-01 00:00:00'", y, mo);
  return b;
}
}  // namespace

std::map<std::string, TTotals> Independent(TCustomConnection& c, TMonth m, const std::vector<std::string>* codes) {
  // The upper bound is the first instant of the next month, exclusive, so the whole last day
  // counts up to 23:59:59.
  const TMonth next = m.mo == 12 ? TMonth{m.y + 1, 1} : TMonth{m.y, m.mo + 1};
  std::string sql =
      "SELECT CDFILIAL, COUNT(*) AS QT, SUM(VLBRUTO) AS VB, SUM(VLDESCONTO) AS VD, SUM(VLIMPOSTOS) AS VI, "
      "SUM(VLLIQUIDO) AS VL "
      "FROM NOTAFISCAL WHERE STNOTA = 'N' AND DTEMISSAO >= " +
      Stamp(c.Driver(), m.y, m.mo) + " AND DTEMISSAO < " + Stamp(c.Driver(), next.y, next.mo);
  if (codes) {
    // An empty IN list is not valid in every dialect, and no branch means no totals, as in
    // Expected.
    if (codes->empty()) return {};
    sql += " AND CDFILIAL IN (";
    for (size_t i = 0; i < codes->size(); ++i) sql += (i ? ",'" : "'") + (*codes)[i] + "'";
    sql += ")";
  }
  sql += " GROUP BY CDFILIAL";
  TSQLDataSet ds(nullptr);
  ds.SetConnection(&c);
  ds.SetFetchMode(TFetchMode::All);
  // The statement has no parameters; its colons belong to the time literals.
  ds.SetParamCheck(false);
  ds.SetSQL(TStringList{sql});
  ds.Open();
  std::map<std::string, TTotals> out;
  for (int r = 0; r < ds.RowCount(); ++r)
    out[ds.Cell(r, 0).AsString()] = TTotals{static_cast<long>(ds.Cell(r, 1).AsFloat()), Cents(ds.Cell(r, 2)),
                                            Cents(ds.Cell(r, 3)), Cents(ds.Cell(r, 4)), Cents(ds.Cell(r, 5))};
  return out;
}

namespace {
// "1.234,56" or "1.234" as cents or units; false when it is not a number.
bool Number(const std::string& s, long long& out, bool cents) {
  // For "1.234,56" the digits gathered are 123456 with two decimals, which is already the value in
  // cents.
  std::string digits;
  bool neg = false, comma = false;
  int decimals = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '-' && i == 0) neg = true;
    else if (c == '.' && !comma) continue;
    else if (c == ',' && !comma) comma = true;
    else if (c >= '0' && c <= '9') {
      digits += c;
      // Adds 1 only once the comma has been seen.
      decimals += comma;
    } else
      return false;
  }
  // An amount needs exactly two decimals and a count may have no comma, so "1.234" is a count but
  // never an amount.
  if (digits.empty() || (cents ? decimals != 2 : comma)) return false;
  out = std::stoll(digits) * (neg ? -1 : 1);
  return true;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

// The last five words as count and four amounts.
bool Amounts(const std::vector<std::string>& w, TTotals& t) {
  if (w.size() < 5) return false;
  size_t n = w.size();
  long long notas;
  // On failure t may be partly filled; Parse then discards it.
  if (!Number(w[n - 5], notas, false)) return false;
  t.notas = static_cast<long>(notas);
  return Number(w[n - 4], t.bruto, true) && Number(w[n - 3], t.desconto, true) && Number(w[n - 2], t.impostos, true) &&
         Number(w[n - 1], t.liquido, true);
}
}  // namespace

// Lines are recognised by their shape: whatever doesn't end in a count and four amounts is taken
// as heading, caption or wrapped name text.
TRendered Parse(const std::string& text, const std::string& grandCaption) {
  TRendered r;
  std::istringstream in(text);
  // A caption too wide for the room left of the totals has a line of its own.
  bool grandNext = false;
  for (std::string line; std::getline(in, line);) {
    size_t start = line.find_first_not_of(' ');
    // Blank lines leave grandNext alone, so they may stand between the caption and its figures.
    if (start == std::string::npos) continue;
    std::vector<std::string> w = Words(line);
    const bool grand = line.compare(start, grandCaption.size(), grandCaption) == 0;
    TTotals t;
    if (!Amounts(w, t)) {
      // Any other line without figures clears the flag, so a caption only claims the next line
      // with text.
      grandNext = grand;
      continue;
    }
    if (grand || grandNext) {
      r.grand = t;
      r.hasGrand = true;
    } else if (w.size() > 5) {
      // More than five words means a key stands before the figures. Words between key and figures,
      // such as a branch name, are ignored, and a repeated key keeps its last line.
      r.lines[w[0]] = t;
    }
    grandNext = false;
  }
  return r;
}

}  // namespace Fixture
