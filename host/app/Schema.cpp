/*
 * Creates, looks for and drops the host's three tables through a TCustomConnection. Tables come
 * first and the helper routines after them, with the indexes in a call of their own. Exists and
 * Drop are written for PostgreSQL and throw EDatabaseError on another driver before they touch the
 * database.
 */
#include "Schema.h"

#include <string>
#include <vector>

#include "HostRoutines.h"

namespace Schema {

namespace {
void Run(TCustomConnection& c, const std::vector<std::string>& stmts) {
  for (const auto& s : stmts) c.ExecSQL(s);
}

// The code check differs only in dialect: 1 to 4 upper-case letters or digits.
std::string CodeCheck(TDbDriver d) {
  // GLOB looks for one character outside A-Z and 0-9: 'a1' holds one and fails, 'A1' holds none
  // and passes. The empty text holds none either, hence the test for '' beside it.
  if (d == TDbDriver::SQLite)
    return "CHECK (CDFILIAL <> '' AND CDFILIAL NOT GLOB '*[^A-Z0-9]*')";
  return "CHECK (CDFILIAL SIMILAR TO '[A-Z0-9]{1,4}')";
}

}  // namespace

void CreateTables(TCustomConnection& c) {
  TDbDriver d = c.Driver();
  // FILIAL and CLIENTE must precede NOTAFISCAL, whose foreign keys name both.
  Run(c, {
             "CREATE TABLE FILIAL (\n"
             "  CDFILIAL VARCHAR(4) NOT NULL PRIMARY KEY " + CodeCheck(d) + ",\n"
             "  NMFILIAL VARCHAR(30) NOT NULL,\n"
             "  NMCIDADE VARCHAR(40),\n"
             "  SGUF CHAR(2)\n"
             ")",
             "CREATE TABLE CLIENTE (\n"
             "  CDCLIENTE INTEGER NOT NULL PRIMARY KEY,\n"
             "  NMCLIENTE VARCHAR(60) NOT NULL,\n"
             "  TPPESSOA CHAR(1) NOT NULL CHECK (TPPESSOA IN ('F', 'J')),\n"
             "  NRCPFCNPJ VARCHAR(14),\n"
             "  NMCIDADE VARCHAR(40),\n"
             "  SGUF CHAR(2)\n"
             ")",
             "CREATE TABLE NOTAFISCAL (\n"
             "  CDFILIAL VARCHAR(4) NOT NULL REFERENCES FILIAL (CDFILIAL),\n"
             "  NRNOTA INTEGER NOT NULL,\n"
             "  DTEMISSAO TIMESTAMP NOT NULL,\n"
             "  CDCLIENTE INTEGER NOT NULL REFERENCES CLIENTE (CDCLIENTE),\n"
             "  VLBRUTO NUMERIC(15, 2) NOT NULL,\n"
             "  VLDESCONTO NUMERIC(15, 2) NOT NULL,\n"
             "  VLIMPOSTOS NUMERIC(15, 2) NOT NULL,\n"
             "  VLLIQUIDO NUMERIC(15, 2) NOT NULL,\n"
             "  STNOTA CHAR(1) DEFAULT 'N' NOT NULL CHECK (STNOTA IN ('N', 'C')),\n"
             "  PRIMARY KEY (CDFILIAL, NRNOTA)\n"
             ")",
         });
  Db::CreateHostRoutines(c);
}

bool Exists(TCustomConnection& c) {
  if (c.Driver() != TDbDriver::PostgreSQL) throw EDatabaseError("Só um servidor PostgreSQL é examinado assim");
  TSQLDataSet q(nullptr);
  q.SetConnection(&c);
  // PostgreSQL folds unquoted names to lower case, so the catalog has 'filial' for FILIAL. One
  // table of the three is enough for true.
  q.SetSQL(TStringList{"SELECT COUNT(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema()"
                        " AND tablename IN ('filial', 'cliente', 'notafiscal')"});
  q.Open();
  return q.Cell(0, 0).AsInteger() > 0;
}

void Drop(TCustomConnection& c) {
  if (c.Driver() != TDbDriver::PostgreSQL) throw EDatabaseError("Só um servidor PostgreSQL é limpo assim");
  Run(c, {"DROP TABLE IF EXISTS NOTAFISCAL, CLIENTE, FILIAL CASCADE",
          Db::DropPostgresRoutines()});
}

void CreateIndexes(TCustomConnection& c) {
  Run(c, {
             "CREATE INDEX IX_NOTAFISCAL_EMISSAO ON NOTAFISCAL (DTEMISSAO, CDFILIAL)",
             "CREATE INDEX IX_NOTAFISCAL_FILIAL ON NOTAFISCAL (CDFILIAL, DTEMISSAO)",
             "CREATE INDEX IX_NOTAFISCAL_CLIENTE ON NOTAFISCAL (CDCLIENTE)",
         });
  // Firebird has no ANALYZE statement; the other two gather planner statistics with it, here once
  // the indexes exist.
  if (c.Driver() != TDbDriver::Firebird) c.ExecSQL("ANALYZE");
}

}  // namespace Schema
