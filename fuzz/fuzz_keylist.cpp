// The branch-list string both ways: the keys that the list search encodes
// decode to themselves, and the SQLite function KEYLIST reads any string
// exactly as the decoder does.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Listas.h"

// The host's registration of its SQLite functions (host/db/private).
namespace Db {
void RegisterSqliteFunctions(void* sqliteHandle);
}

namespace {
sqlite3* Db() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    if (sqlite3_open(":memory:", &d) != SQLITE_OK) std::abort();
    Db::RegisterSqliteFunctions(d);
    return d;
  }();
  return db;
}

std::vector<std::string> ThroughSqlite(const std::string& list) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(Db(), "SELECT KEY FROM KEYLIST(?1)", -1, &st, nullptr) != SQLITE_OK) std::abort();
  sqlite3_bind_text(st, 1, list.data(), static_cast<int>(list.size()), SQLITE_TRANSIENT);
  std::vector<std::string> keys;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    keys.emplace_back(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(st, 0)));
  }
  if (rc != SQLITE_DONE) std::abort();
  sqlite3_finalize(st);
  return keys;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // As a list string that came from anywhere.
  std::vector<std::string> decoded = Listas::DecodeKeyList(input);
  if (ThroughSqlite(input) != decoded) std::abort();
  // As keys, one a line, that the list search writes.
  std::vector<std::string> keys;
  for (size_t at = 0; at < size;) {
    size_t nl = input.find('\n', at);
    if (nl == std::string::npos) nl = size;
    keys.push_back(input.substr(at, nl - at));
    at = nl + 1;
  }
  const std::string list = Listas::EncodeKeyList(keys);
  if (Listas::DecodeKeyList(list) != keys) std::abort();
  if (ThroughSqlite(list) != keys) std::abort();
  for (const std::string& k : keys)
    if (Listas::DecodeKey(Listas::EncodeKey(k)) != k) std::abort();
  return 0;
}
