// Functions the host registers on every SQLite connection, so that both SQL
// dialects of the host's queries run on the embedded default:
//   NVL(a, b), NVLSTR(a, b)   a unless it is null, else b
//   PARAM(x)                  one row, column PARAM = x (the InterBase
//                             dialect's selectable procedure)
//   KEYLIST(list)             one row per key of a branch-list string,
//                             column KEY (see Listas.h)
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
  sqlite3_create_module_v2(db, "PARAM", &kParamModule, nullptr, nullptr);
  sqlite3_create_module_v2(db, "KEYLIST", &kKeyListModule, nullptr, nullptr);
}
