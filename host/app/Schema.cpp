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
}

void CreateIndexes(TCustomConnection& c) {
  Run(c, {
             "CREATE INDEX IX_NOTAFISCAL_EMISSAO ON NOTAFISCAL (DTEMISSAO, CDFILIAL)",
             "CREATE INDEX IX_NOTAFISCAL_FILIAL ON NOTAFISCAL (CDFILIAL, DTEMISSAO)",
             "CREATE INDEX IX_NOTAFISCAL_CLIENTE ON NOTAFISCAL (CDCLIENTE)",
         });
  if (c.Driver() == TDbDriver::SQLite) c.ExecSQL("ANALYZE");
}

}  // namespace Schema
