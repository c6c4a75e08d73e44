#pragma once
// Rows written straight through the Firebird client, for loading a new
// database in bulk (host code only). Qt's driver pays per executed INSERT for
// closing a cursor the INSERT never opened: the client raises an error for it
// and looks its message up, which at a million rows is most of a load. Here
// one statement is prepared once and run per row from fixed buffers.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Db {

class TFbBulkLoad {
public:
  // Attaches a connection of its own to the database (a file of the embedded
  // engine or "server:path"), with a large page cache and the file's forced
  // writes off while it loads; Finish puts them back.
  explicit TFbBulkLoad(const std::string& database);
  // Rolls back what is not committed.
  ~TFbBulkLoad();
  TFbBulkLoad(const TFbBulkLoad&) = delete;
  TFbBulkLoad& operator=(const TFbBulkLoad&) = delete;

  // The INSERT that the setters fill and Insert runs, its parameters "?"
  // numbered from 0; replaces the one before.
  void Prepare(const std::string& insertSql);
  void SetText(int param, std::string_view utf8);
  // value × 10^scale: cents into NUMERIC(15, 2) with scale -2, exactly.
  void SetInt(int param, int64_t value, int scale = 0);
  void SetTimestamp(int param, int y, int mo, int d, int h, int mi, int s);
  void Insert();
  // Commits what was inserted so far and goes on in a new transaction.
  void Commit();
  // Commits, restores forced writes and detaches.
  void Finish();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Db
