/*
 * Gives tests their PostgreSQL databases and clusters by two routes: SQL sent over a short-lived
 * connection, and a shell script whose printed output is parsed for the connection string. Objects
 * own what they create and remove it when destroyed, so a database on a private cluster must go
 * before that cluster. Failures in setup or cleanup mostly become test failures instead of
 * exceptions.
 */
#include "PgServer.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace PgTest {

namespace {
// Captures stdout only, so callers add 2>&1 to see errors. rc is a wait status, not an exit code:
// exit 1 arrives as 256, so compare it only with 0.
std::string Run(const std::string& cmd, int& rc) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    rc = -1;
    return out;
  }
  std::array<char, 512> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  rc = pclose(p);
  return out;
}

const std::string kScript = std::string(TEST_SOURCE_DIR) + "/scripts/pg-server.sh";
}  // namespace

std::unique_ptr<TADOConnection> Pg(const std::string& conninfo) {
  auto c = std::make_unique<TADOConnection>(nullptr);
  c->SetDriver(TDbDriver::PostgreSQL);
  c->SetDatabaseName(conninfo);
  return c;
}

std::string ServerConnInfo() {
  const char* e = std::getenv("FATURAMENTO_TEST_PG");
  return e ? e : "";
}

bool ServersRequired() {
  const char* e = std::getenv("FATURAMENTO_TEST_SERVERS");
  return e && std::string(e) == "required";
}

bool Installed() {
  for (const char* tool : {"initdb", "pg_ctl", "pg_basebackup"})
    if (!std::filesystem::exists(std::string("/usr/lib/postgresql/15/bin/") + tool)) return false;
  return true;
}

void Exec(const std::string& conninfo, const std::string& sql) {
  TADOConnection c(nullptr);
  c.SetDriver(TDbDriver::PostgreSQL);
  c.SetDatabaseName(conninfo);
  c.ExecSQL(sql);
}

TDatabase::TDatabase(std::string serverConnInfo) : server_(std::move(serverConnInfo)) {
  static std::atomic<int> seq{0};
  // The process id separates parallel test processes and the counter separates databases within
  // one: fat_t4242_1, then fat_t4242_2.
  name_ = "fat_t" + std::to_string(getpid()) + "_" + std::to_string(++seq);
  Exec(server_, "CREATE DATABASE " + name_);
  // libpq takes the last of a repeated keyword.
  conninfo_ = server_ + " dbname=" + name_;
}

TDatabase::~TDatabase() {
  try {
    // FORCE ends sessions still connected, which would otherwise block the drop.
    Exec(server_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const std::exception& e) {
    ADD_FAILURE() << "dropping " << name_ << ": " << e.what();
  }
}

TCluster::TCluster(int primaryPort) {
  char tmpl[] = "/tmp/fat-pgtest.XXXXXX";
  if (!mkdtemp(tmpl)) return;
  dir_ = tmpl;
  // mkdtemp creates the folder with mode 0700; 0755 lets other accounts reach the cluster inside.
  std::filesystem::permissions(dir_, std::filesystem::perms(0755));
  Launch(primaryPort > 0 ? "standby '" + (dir_ / "pg").string() + "' " + std::to_string(primaryPort)
                         : "start '" + (dir_ / "pg").string() + "'");
}

TCluster::~TCluster() {
  if (dir_.empty()) return;
  int rc;
  Run(kScript + " stop '" + (dir_ / "pg").string() + "' 2>&1", rc);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void TCluster::Start() { Launch("start '" + (dir_ / "pg").string() + "'"); }

void TCluster::Launch(const std::string& verb) {
  int rc;
  std::string out = Run(kScript + " " + verb + " 2>&1", rc);
  std::smatch m;
  if (rc != 0 || !std::regex_search(out, m, std::regex("FATURAMENTO_TEST_PG=([^\n]*)"))) {
    ADD_FAILURE() << "the test's own cluster did not start: " << out;
    return;
  }
  conninfo_ = m[1];
  // Without a port in the string, port_ keeps its previous value.
  if (std::regex_search(conninfo_, m, std::regex("port=([0-9]+)"))) port_ = std::stoi(m[1]);
}

void TCluster::Stop() {
  int rc;
  std::string out = Run(kScript + " stop '" + (dir_ / "pg").string() + "' 2>&1", rc);
  if (rc != 0) ADD_FAILURE() << "the test's own cluster did not stop: " << out;
}

}  // namespace PgTest
