#pragma once
// Shared by the report tests: temporary databases with the host schema on
// SQLite and Firebird embedded, hand-placed invoices around month
// boundaries, the totals of a month computed independently (C++ and plain
// SQL with literal bounds), and the totals read back from a rendered report.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Connection.h"

namespace Fixture {

// Amounts in cents so that sums compare exactly.
struct TTotals {
  long notas = 0;
  long long bruto = 0, desconto = 0, impostos = 0, liquido = 0;
  bool operator==(const TTotals&) const = default;
  TTotals& operator+=(const TTotals& o);
};
std::string ToString(const TTotals& t);

struct TInvoice {
  std::string filial;
  int nr;
  int y, mo, d, h, mi, s;
  long long bruto, desconto, impostos;  // cents
  char status;                          // 'N' or 'C'
  long long Liquido() const { return bruto - desconto - impostos; }
  TDateTime Stamp() const;
};

struct TMonth {
  int y, mo;
};
int DaysIn(int y, int mo);

// The branches of the fixture: 0001..0003 with invoices, 0004 without.
const std::vector<std::pair<std::string, std::string>>& Branches();
// For every month of the list: the first and last second of the month, the
// last day at 00:00, a few days in between, a cancelled invoice, and the
// seconds just outside (the last of the month before, the first of the next).
std::vector<TInvoice> Invoices(const std::vector<TMonth>& months);

// A new database file with the host schema, the branches, one customer and
// the invoices, each stamp bound as a date (the engine stores it its own way).
// On PostgreSQL path is the connection string of an empty database.
void Create(TDbDriver d, const std::string& path, const std::vector<TInvoice>& invoices);
std::unique_ptr<TCustomConnection> Open(TDbDriver d, const std::string& path);
// The invoices into a database with the schema (their branches there first),
// in one transaction.
void InsertInvoices(TCustomConnection& c, const std::vector<TInvoice>& invoices);

// The month's totals of normal invoices by branch, from the rows themselves.
std::map<std::string, TTotals> Expected(const std::vector<TInvoice>& invoices, TMonth m,
                                        const std::vector<std::string>* codes);
// The same by plain SUM/COUNT with the month's bounds written as literals and
// the branches (trusted test constants) as a literal IN list; codes null: all.
std::map<std::string, TTotals> Independent(TCustomConnection& c, TMonth m, const std::vector<std::string>* codes);

// A rendered summary: the detail lines keyed by their first column (branch
// code or day) and the grand total line (the one starting with grandCaption).
struct TRendered {
  std::map<std::string, TTotals> lines;
  TTotals grand;
  bool hasGrand = false;
};
TRendered Parse(const std::string& text, const std::string& grandCaption);

}  // namespace Fixture
