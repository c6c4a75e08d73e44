// The host's SQL routines on the server engines. Every text here states the
// same rules as SqliteFunctions.cpp and Listas.cpp.
#include "HostRoutines.h"

namespace Db {

namespace {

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

const std::vector<const char*>& FirebirdRoutines() {
  static const std::vector<const char*> r = {kFbParam, kFbNvlStr, kFbKeyList};
  return r;
}

const std::vector<const char*>& PostgresRoutines() {
  static const std::vector<const char*> r = {kPgNvl, kPgParam, kPgNvlStr, kPgKeyList};
  return r;
}

const char* DropPostgresRoutines() {
  return "DROP FUNCTION IF EXISTS NVL(anycompatible, anycompatible), PARAM(VARCHAR), NVLSTR(VARCHAR, VARCHAR), "
         "KEYLIST(VARCHAR)";
}

}  // namespace Db
