#include "Schema.h"

#include <string>
#include <vector>

namespace Schema {

namespace {
void Run(TCustomConnection& c, const std::vector<std::string>& stmts) {
  for (const auto& s : stmts) c.ExecSQL(s);
}

// The code check differs only in dialect: 1 to 4 upper-case letters or digits.
std::string CodeCheck(TDbDriver d) {
  if (d == TDbDriver::SQLite)
    return "CHECK (CDFILIAL <> '' AND CDFILIAL NOT GLOB '*[^A-Z0-9]*')";
  return "CHECK (CDFILIAL SIMILAR TO '[A-Z0-9]{1,4}')";
}

const char* kFbParam =
    "CREATE OR ALTER PROCEDURE PARAM (VALOR VARCHAR(8191))\n"
    "RETURNS (PARAM VARCHAR(8191))\n"
    "AS\n"
    "BEGIN\n"
    "  PARAM = VALOR;\n"
    "  SUSPEND;\n"
    "END";

const char* kFbNvlStr =
    "CREATE OR ALTER FUNCTION NVLSTR (A VARCHAR(8191), B VARCHAR(8191))\n"
    "RETURNS VARCHAR(8191)\n"
    "AS\n"
    "BEGIN\n"
    "  RETURN COALESCE(A, B);\n"
    "END";

// Splits a branch-list string ("|k1|k2|", keys escaped %25 and %7C) exactly
// as Listas::DecodeKeyList does. Once the outer separators are off, the end
// of the string counts as one more separator, so that every key, the last
// one too, is cut and decoded by the same statement. The list is a text
// BLOB, so that any number of branches is still one bound value; it is read
// a piece at a time into S, which holds what is read and not yet cut.
const char* kFbKeyList =
    "CREATE OR ALTER PROCEDURE KEYLIST (LISTA BLOB SUB_TYPE TEXT CHARACTER SET UTF8)\n"
    "RETURNS (KEY VARCHAR(255))\n"
    "AS\n"
    "DECLARE I INTEGER;\n"
    "DECLARE P INTEGER;\n"
    "DECLARE N INTEGER;\n"
    "DECLARE S VARCHAR(8191);\n"
    "BEGIN\n"
    "  IF (LISTA IS NULL) THEN EXIT;\n"
    "  N = CHAR_LENGTH(LISTA);\n"
    "  IF (N = 0) THEN EXIT;\n"
    "  P = 1;\n"
    "  IF (SUBSTRING(LISTA FROM 1 FOR 1) = '|') THEN P = 2;\n"
    "  IF (N >= P AND SUBSTRING(LISTA FROM N FOR 1) = '|') THEN N = N - 1;\n"
    "  S = '';\n"
    "  WHILE (1 = 1) DO\n"
    "  BEGIN\n"
    "    WHILE (POSITION('|' IN S) = 0 AND P <= N) DO\n"
    "    BEGIN\n"
    "      S = S || CAST(SUBSTRING(LISTA FROM P FOR MINVALUE(4096, N - P + 1)) AS VARCHAR(4096));\n"
    "      P = P + 4096;\n"
    "    END\n"
    "    I = POSITION('|' IN S);\n"
    "    IF (I = 0) THEN I = CHAR_LENGTH(S) + 1;\n"
    "    KEY = REPLACE(REPLACE(REPLACE(LEFT(S, I - 1), '%7C', '|'), '%7c', '|'), '%25', '%');\n"
    "    SUSPEND;\n"
    "    IF (I > CHAR_LENGTH(S)) THEN EXIT;\n"
    "    S = SUBSTRING(S FROM I + 1);\n"
    "  END\n"
    "END";
// PostgreSQL. NVL takes any two values of one type family and keeps the
// wider type, so that NVL(:P, column) with a null parameter resolves to the
// column's type.
const char* kPgNvl =
    "CREATE OR REPLACE FUNCTION NVL(A anycompatible, B anycompatible)\n"
    "RETURNS anycompatible LANGUAGE sql IMMUTABLE AS 'SELECT COALESCE(A, B)'";

const char* kPgParam =
    "CREATE OR REPLACE FUNCTION PARAM(VALOR VARCHAR)\n"
    "RETURNS TABLE (PARAM VARCHAR) LANGUAGE sql IMMUTABLE AS 'SELECT VALOR'";

const char* kPgNvlStr =
    "CREATE OR REPLACE FUNCTION NVLSTR(A VARCHAR, B VARCHAR)\n"
    "RETURNS VARCHAR LANGUAGE sql IMMUTABLE AS 'SELECT COALESCE(A, B)'";

// The branch-list split of kFbKeyList: one outer separator off each end,
// then every piece between separators (an empty one too) is a key.
const char* kPgKeyList =
    "CREATE OR REPLACE FUNCTION KEYLIST(LISTA VARCHAR)\n"
    "RETURNS TABLE (KEY VARCHAR) LANGUAGE sql IMMUTABLE AS $$\n"
    "  SELECT REPLACE(REPLACE(REPLACE(P, '%7C', '|'), '%7c', '|'), '%25', '%')::VARCHAR\n"
    "  FROM (SELECT CASE WHEN S <> '' AND RIGHT(S, 1) = '|' THEN LEFT(S, -1) ELSE S END AS S\n"
    "        FROM (SELECT CASE WHEN LEFT(LISTA, 1) = '|' THEN SUBSTRING(LISTA FROM 2) ELSE LISTA END AS S) A) B,\n"
    "       REGEXP_SPLIT_TO_TABLE(B.S, '\\|') WITH ORDINALITY AS K (P, N)\n"
    "  WHERE LISTA <> ''\n"
    "  ORDER BY K.N\n"
    "$$";
}  // namespace

void CreateTables(TCustomConnection& c) {
  TDbDriver d = c.Driver();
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
  if (d == TDbDriver::Firebird) Run(c, {kFbParam, kFbNvlStr, kFbKeyList});
  if (d == TDbDriver::PostgreSQL) Run(c, {kPgNvl, kPgParam, kPgNvlStr, kPgKeyList});
}

bool Exists(TCustomConnection& c) {
  if (c.Driver() != TDbDriver::PostgreSQL) throw EDatabaseError("Só um servidor PostgreSQL é examinado assim");
  TSQLDataSet q(nullptr);
  q.SetConnection(&c);
  q.SetSQL(TStringList{"SELECT COUNT(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema()"
                        " AND tablename IN ('filial', 'cliente', 'notafiscal')"});
  q.Open();
  return q.Cell(0, 0).AsInteger() > 0;
}

void Drop(TCustomConnection& c) {
  if (c.Driver() != TDbDriver::PostgreSQL) throw EDatabaseError("Só um servidor PostgreSQL é limpo assim");
  Run(c, {"DROP TABLE IF EXISTS NOTAFISCAL, CLIENTE, FILIAL CASCADE",
          "DROP FUNCTION IF EXISTS NVL(anycompatible, anycompatible), PARAM(VARCHAR), NVLSTR(VARCHAR, VARCHAR), "
          "KEYLIST(VARCHAR)"});
}

void CreateIndexes(TCustomConnection& c) {
  Run(c, {
             "CREATE INDEX IX_NOTAFISCAL_EMISSAO ON NOTAFISCAL (DTEMISSAO, CDFILIAL)",
             "CREATE INDEX IX_NOTAFISCAL_FILIAL ON NOTAFISCAL (CDFILIAL, DTEMISSAO)",
             "CREATE INDEX IX_NOTAFISCAL_CLIENTE ON NOTAFISCAL (CDCLIENTE)",
         });
  if (c.Driver() != TDbDriver::Firebird) c.ExecSQL("ANALYZE");
}

}  // namespace Schema
