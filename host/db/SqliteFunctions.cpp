// Functions the host registers on every SQLite connection, so that both SQL
// dialects of the host's queries run on the embedded default:
//   NVL(a, b), NVLSTR(a, b)   a unless it is null, else b
//   PARAM(x)                  one row, column PARAM = x (the InterBase
//                             dialect's selectable procedure)
//   KEYLIST(list)             one row per key of a branch-list string,
//                             column KEY (see Listas.h)
//   SUM_CENTS(x)              the exact sum of the amounts x, each rounded
//                             to the cent, as decimal text ("1234.50"); null
//                             when there is none (as SUM)
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "Listas.h"
#include "SqlEngine.h"

namespace {

void Nvl(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) != SQLITE_NULL ? argv[0] : argv[1]);
}

// NUMERIC columns keep REAL (or whatever another program wrote), so SUM
// would add doubles and lose cents past 10^12. Each value counts as its
// 15-digit decimal rounded to the cent; the 128-bit accumulator cannot
// overflow, and a total past the int64 range reaches the reader, which
// names the column.
__extension__ typedef __int128 TSum128;

// SQLite aligns an aggregate's context to 8 bytes only: the 128-bit total
// is copied in and out, never used in place.
struct SumCents {
  unsigned char total[sizeof(TSum128)];
  bool any;
};

void SumCentsStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* acc = static_cast<SumCents*>(sqlite3_aggregate_context(ctx, sizeof(SumCents)));
  if (!acc) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  int64_t cents = 0;
  Money::TParse r = Money::TParse::Ok;
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return;
    case SQLITE_INTEGER: r = Money::ToCents(Variant(static_cast<int64_t>(sqlite3_value_int64(argv[0]))), cents); break;
    case SQLITE_FLOAT: r = Money::CentsOfDouble(sqlite3_value_double(argv[0]), cents); break;
    default: {
      const char* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
      r = Money::ParseCents(t ? t : "", cents);
    }
  }
  if (r != Money::TParse::Ok) {
    const char* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::string msg = std::string(r == Money::TParse::TooLarge ? "valor grande demais para somar: '" : "valor não numérico: '") +
                      (t ? t : "") + "'";
    sqlite3_result_error(ctx, msg.c_str(), -1);
    return;
  }
  TSum128 t;
  std::memcpy(&t, acc->total, sizeof t);
  t += cents;
  std::memcpy(acc->total, &t, sizeof t);
  acc->any = true;
}

void SumCentsFinal(sqlite3_context* ctx) {
  auto* acc = static_cast<SumCents*>(sqlite3_aggregate_context(ctx, 0));
  if (!acc || !acc->any) {
    sqlite3_result_null(ctx);
    return;
  }
  TSum128 t;
  std::memcpy(&t, acc->total, sizeof t);
  bool neg = t < 0;
  __extension__ unsigned __int128 m = neg ? static_cast<unsigned __int128>(-t) : static_cast<unsigned __int128>(t);
  std::string digits;
  for (int i = 0; m > 0 || i < 3; ++i) {
    if (i == 2) digits.insert(digits.begin(), '.');
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  }
  if (neg) digits.insert(digits.begin(), '-');
  sqlite3_result_text(ctx, digits.data(), static_cast<int>(digits.size()), SQLITE_TRANSIENT);
}

// A table-valued function with one hidden argument column (column 1).
struct TvfTable {
  sqlite3_vtab base{};
  bool keyList = false;
};

struct TvfCursor {
  sqlite3_vtab_cursor base{};
  sqlite3_value* arg = nullptr;  // PARAM: the argument itself
  std::vector<std::string> keys;  // KEYLIST: the decoded keys
  sqlite3_int64 row = 0;
  sqlite3_int64 count = 0;
};

template <bool KeyList>
int TvfConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
  int rc = sqlite3_declare_vtab(db, KeyList ? "CREATE TABLE x(KEY TEXT, LISTA HIDDEN)" : "CREATE TABLE x(PARAM, ARG HIDDEN)");
  if (rc != SQLITE_OK) return rc;
  auto* t = new TvfTable;
  t->keyList = KeyList;
  *out = &t->base;
  return SQLITE_OK;
}

int TvfDisconnect(sqlite3_vtab* v) {
  delete reinterpret_cast<TvfTable*>(v);
  return SQLITE_OK;
}

// The argument arrives as an equality constraint on the hidden column. It
// must be marked omitted: otherwise SQLite re-checks "ARG = ?" on each row,
// and a null argument (ARG = NULL) would match nothing.
int TvfBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  int arg = -1;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.iColumn == 1 && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
      if (!c.usable) return SQLITE_CONSTRAINT;  // wait for a plan that has it
      arg = i;
    }
  }
  if (arg >= 0) {
    info->aConstraintUsage[arg].argvIndex = 1;
    info->aConstraintUsage[arg].omit = 1;
    info->idxNum = 1;
    info->estimatedCost = 1;
    info->estimatedRows = 10;
  } else {
    info->idxNum = 0;
    info->estimatedCost = 1e9;
  }
  return SQLITE_OK;
}

int TvfOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  auto* c = new TvfCursor;
  *out = &c->base;
  return SQLITE_OK;
}

int TvfClose(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<TvfCursor*>(cur);
  sqlite3_value_free(c->arg);
  delete c;
  return SQLITE_OK;
}

int TvfFilter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv) {
  auto* c = reinterpret_cast<TvfCursor*>(cur);
  auto* t = reinterpret_cast<TvfTable*>(cur->pVtab);
  sqlite3_value_free(c->arg);
  c->arg = nullptr;
  c->keys.clear();
  c->row = 0;
  if (idxNum == 1 && argc > 0) {
    c->arg = sqlite3_value_dup(argv[0]);
    if (!c->arg) return SQLITE_NOMEM;
  }
  if (t->keyList) {
    if (c->arg && sqlite3_value_type(c->arg) != SQLITE_NULL) {
      const unsigned char* txt = sqlite3_value_text(c->arg);
      int n = sqlite3_value_bytes(c->arg);
      c->keys = Listas::DecodeKeyList(std::string(reinterpret_cast<const char*>(txt), static_cast<size_t>(n)));
    }
    c->count = static_cast<sqlite3_int64>(c->keys.size());
  } else {
    c->count = 1;
  }
  return SQLITE_OK;
}

int TvfNext(sqlite3_vtab_cursor* cur) {
  ++reinterpret_cast<TvfCursor*>(cur)->row;
  return SQLITE_OK;
}

int TvfEof(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<TvfCursor*>(cur);
  return c->row >= c->count;
}

int TvfColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col) {
  auto* c = reinterpret_cast<TvfCursor*>(cur);
  auto* t = reinterpret_cast<TvfTable*>(cur->pVtab);
  if (t->keyList && col == 0) {
    const std::string& k = c->keys[static_cast<size_t>(c->row)];
    sqlite3_result_text(ctx, k.data(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
  } else if (c->arg) {
    sqlite3_result_value(ctx, c->arg);
  } else {
    sqlite3_result_null(ctx);
  }
  return SQLITE_OK;
}

int TvfRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid) {
  *rowid = reinterpret_cast<TvfCursor*>(cur)->row + 1;
  return SQLITE_OK;
}

template <bool KeyList>
sqlite3_module MakeModule() {
  sqlite3_module m;
  std::memset(&m, 0, sizeof m);
  m.iVersion = 0;
  m.xCreate = nullptr;  // eponymous only: no CREATE VIRTUAL TABLE
  m.xConnect = TvfConnect<KeyList>;
  m.xBestIndex = TvfBestIndex;
  m.xDisconnect = TvfDisconnect;
  m.xDestroy = TvfDisconnect;
  m.xOpen = TvfOpen;
  m.xClose = TvfClose;
  m.xFilter = TvfFilter;
  m.xNext = TvfNext;
  m.xEof = TvfEof;
  m.xColumn = TvfColumn;
  m.xRowid = TvfRowid;
  return m;
}

const sqlite3_module kParamModule = MakeModule<false>();
const sqlite3_module kKeyListModule = MakeModule<true>();

}  // namespace

void Db::RegisterSqliteFunctions(void* handle) {
  auto* db = static_cast<sqlite3*>(handle);
  if (!db) return;
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function_v2(db, "NVL", 2, flags, nullptr, Nvl, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "NVLSTR", 2, flags, nullptr, Nvl, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "SUM_CENTS", 1, flags, nullptr, nullptr, SumCentsStep, SumCentsFinal, nullptr);
  sqlite3_create_module_v2(db, "PARAM", &kParamModule, nullptr, nullptr);
  sqlite3_create_module_v2(db, "KEYLIST", &kKeyListModule, nullptr, nullptr);
}
