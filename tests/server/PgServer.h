#pragma once
// The PostgreSQL servers of the server tests: the one the test run started
// (scripts/with-servers.sh, FATURAMENTO_TEST_PG), a database of its own per
// test on it, and private clusters that a test stops and starts itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Connection.h"

namespace PgTest {

// The run's server; empty when none was started.
std::string ServerConnInfo();
// Skips the test with one line when there is no server, unless the run
// requires its servers (FATURAMENTO_TEST_SERVERS=required): then it fails.
#define NEED_PG_SERVER()                                                                           \
  do {                                                                                             \
    if (PgTest::ServerConnInfo().empty()) {                                                        \
      if (PgTest::ServersRequired()) FAIL() << "FATURAMENTO_TEST_PG is not set, and servers are required"; \
      GTEST_SKIP() << "No PostgreSQL server for this run (FATURAMENTO_TEST_PG not set)";            \
    }                                                                                              \
  } while (0)
bool ServersRequired();
// The same for the tests that start clusters of their own: skips only where
// PostgreSQL is not installed.
#define NEED_PG_INSTALLED()                                                                        \
  do {                                                                                             \
    if (!PgTest::Installed()) {                                                                    \
      if (PgTest::ServersRequired()) FAIL() << "PostgreSQL is not installed, and servers are required"; \
      GTEST_SKIP() << "PostgreSQL is not installed";                                               \
    }                                                                                              \
  } while (0)
bool Installed();

// A connection of the host's to conninfo, not yet open.
std::unique_ptr<TADOConnection> Pg(const std::string& conninfo);

// Runs one statement (no rows) through a connection of its own.
void Exec(const std::string& conninfo, const std::string& sql);

// A new database on a server, with a unique name, dropped at the end.
class TDatabase {
public:
  explicit TDatabase(std::string serverConnInfo = ServerConnInfo());
  ~TDatabase();
  const std::string& ConnInfo() const { return conninfo_; }
  const std::string& Name() const { return name_; }

private:
  std::string server_, name_, conninfo_;
};

// A cluster of the test's own (scripts/pg-server.sh in a folder of its own),
// for the tests that stop and start their server.
class TCluster {
public:
  // primaryPort > 0: a hot standby of the cluster on that port.
  explicit TCluster(int primaryPort = 0);
  ~TCluster();
  bool Started() const { return !conninfo_.empty(); }
  const std::string& ConnInfo() const { return conninfo_; }
  int Port() const { return port_; }
  void Stop();
  void Start();

private:
  void Launch(const std::string& verb);
  std::filesystem::path dir_;
  std::string conninfo_;
  int port_ = 0;
};

}  // namespace PgTest
