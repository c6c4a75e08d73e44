// The billing summary reports' plans on the server engines at the scale of a
// large company: a month of 2,000,000 invoices over 436 branches. The rows
// are made by the server itself (PostgreSQL's generate_series, a Firebird
// EXECUTE BLOCK) into the host's own tables, the indexes are made after them
// as a bulk load makes them, and each report's text is planned as the host
// sends it: every "T" arm reads the month through IX_NOTAFISCAL_EMISSAO,
// every list arm the listed branches through IX_NOTAFISCAL_FILIAL, and no
// arm reads the whole table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Connection.h"
#include "PgServer.h"
#include "Qrreport.h"
#include "Schema.h"

namespace {

const std::string kSource = TEST_SOURCE_DIR;
const std::string kReports[] = {kSource + "/reports/fai13000-01-filial.rpt", kSource + "/reports/fai13000-02-dia.rpt"};

QTemporaryDir& Tmp() {
  static QTemporaryDir d;
  return d;
}

class Env : public ::testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_report_plans";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    unsetenv("FIREBIRD");
    unsetenv("FIREBIRD_LOCK");
    Db::PrepareFirebird((Tmp().path() + "/firebird").toStdString());
  }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);

std::string EnvOr(const char* name, const std::string& otherwise = "") {
  const char* v = std::getenv(name);
  return v && *v ? v : otherwise;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

struct TTool {
  int rc = -1;
  std::string out;
};
// A client tool on a script file (named after the option fileOption); its
// output and errors together.
TTool RunTool(const QString& program, QStringList args, const char* fileOption, const std::string& script) {
  const std::string file = (Tmp().path() + "/plan.sql").toStdString();
  std::ofstream(file, std::ios::binary) << script;
  args << fileOption << QString::fromStdString(file);
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  TTool t;
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
  } else if (p.exitStatus() == QProcess::NormalExit) {
    t.rc = p.exitCode();
  }
  t.out = p.readAll().toStdString();
  return t;
}

// The indexes of NOTAFISCAL that a plan reads, in PostgreSQL's EXPLAIN text.
std::set<std::string> PgIndexes(const std::string& plan) {
  std::set<std::string> out;
  const std::regex use(R"((?:Index Scan|Index Only Scan|Bitmap Index Scan) (?:using|on) ((?:ix_)?notafiscal_\w+))");
  for (auto it = std::sregex_iterator(plan.begin(), plan.end(), use); it != std::sregex_iterator(); ++it)
    out.insert((*it)[1]);
  return out;
}

// ---------------------------------------------------------------- PostgreSQL

// Three months before it hold twice the month's invoices, so that the month
// is a third of the table, in the order of their stamps as a desk writes
// them: with the month the whole table, reading it all is the better plan.
TEST(PgReportPlans, MonthAndBranchIndexesAtTwoMillionInvoices) {
  NEED_PG_SERVER();
  PgTest::TDatabase db;
  {
    TADOConnection c(nullptr);
    c.SetDriver(TDbDriver::PostgreSQL);
    c.SetDatabaseName(db.ConnInfo());
    Schema::CreateTables(c);
    // The rows are made to fit the foreign keys, whose row-by-row triggers
    // would only slow the load (50 s in place of 20; the test server's role
    // owns the cluster, and may skip them).
    c.ExecSQL("SET session_replication_role = replica");
    c.ExecSQL("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) SELECT LPAD(I::TEXT, 4, '0'), 'Filial ' || I "
              "FROM generate_series(1, 436) I");
    c.ExecSQL("INSERT INTO CLIENTE (CDCLIENTE, NMCLIENTE, TPPESSOA) SELECT I, 'Cliente ' || I, 'J' "
              "FROM generate_series(1, 1000) I");
    auto invoices = [&](int first, int count, const std::string& from, int days) {
      c.ExecSQL("INSERT INTO NOTAFISCAL (CDFILIAL, NRNOTA, DTEMISSAO, CDCLIENTE, VLBRUTO, VLDESCONTO, VLIMPOSTOS, "
                "VLLIQUIDO, STNOTA) "
                "SELECT LPAD((1 + I % 436)::TEXT, 4, '0'), I, TIMESTAMP '" + from + "' + (I - " + std::to_string(first) +
                ") * (INTERVAL '" + std::to_string(days) + " days' / " + std::to_string(count) + "), 1 + I % 1000, "
                "100 + I % 977, I % 7, I % 13, 100 + I % 977 - I % 7 - I % 13, CASE WHEN I % 50 = 0 THEN 'C' ELSE 'N' END "
                "FROM generate_series(" + std::to_string(first) + ", " + std::to_string(first + count - 1) + ") I");
    };
    invoices(0, 4000000, "2026-08-01", 92);
    invoices(4000000, 2000000, "2026-11-01", 30);
    Schema::CreateIndexes(c);  // and ANALYZE
  }

  struct TChoice {
    const char* name;
    const char *todos, *lista;
  };
  const TChoice choices[] = {{"Todas", "T", ""}, {"Lista", "", "|0007|0123|0400|"}};
  for (const std::string& def : kReports) {
    // The text as the host sends it: each placeholder a parameter of its
    // own, strings as text, dates as time stamps.
    Db::TParsedSQL parsed = Db::ParseSQL(Joined(Qrreport::Load(def).queries.at(0).sqlPG));
    std::string text, types;
    size_t n = 0;
    for (char ch : parsed.text) {
      if (ch != '?') {
        text += ch;
        continue;
      }
      const std::string& name = parsed.names.at(n++);
      text += "$" + std::to_string(n);
      types += std::string(types.empty() ? "" : ", ") + (name.rfind("P_DT", 0) == 0 ? "TIMESTAMP" : "VARCHAR");
    }
    ASSERT_EQ(n, parsed.names.size());
    // A plan made for the values (a statement run once) and the plan a
    // prepared statement keeps for any values.
    for (const char* mode : {"force_custom_plan", "force_generic_plan"})
      for (const TChoice& ch : choices) {
        SCOPED_TRACE(def + " " + ch.name + " " + mode);
        std::string values;
        for (const std::string& name : parsed.names) {
          const std::string v = name == "P_TODOS"      ? ch.todos
                                : name == "P_CDFILIAL" ? ch.lista
                                : name == "P_DTINICIAL" ? "2026-11-01 00:00:00"
                                                        : "2026-11-30 00:00:00";
          values += std::string(values.empty() ? "" : ", ") + "'" + v + "'";
        }
        const TTool psql = RunTool(QString::fromStdString(EnvOr("FATURAMENTO_TEST_PG_BIN", "/usr/lib/postgresql/15/bin") + "/psql"),
                                   {"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-d", QString::fromStdString(db.ConnInfo())}, "-f",
                                   "SET plan_cache_mode = " + std::string(mode) + ";\nPREPARE R (" + types + ") AS\n" +
                                       text + ";\nEXPLAIN EXECUTE R (" + values + ");\n");
        ASSERT_EQ(psql.rc, 0) << psql.out;
        const std::string& plan = psql.out;
        EXPECT_EQ(plan.find("Seq Scan on notafiscal"), std::string::npos) << plan;
        const bool generic = std::string(mode) == "force_generic_plan";
        const bool todas = *ch.todos != 0;
        // A plan for the values keeps only the arm they choose.
        std::set<std::string> want;
        if (generic || todas) want.insert("ix_notafiscal_emissao");
        if (generic || !todas) want.insert("ix_notafiscal_filial");
        EXPECT_EQ(PgIndexes(plan), want) << plan;
        if (generic || !todas) {
          // The listed branches are the index's own condition, not a join.
          EXPECT_TRUE(std::regex_search(plan, std::regex(R"(Index Cond: \(\(\(cdfilial\)::text = ANY )")))
              << plan;
          EXPECT_FALSE(std::regex_search(plan, std::regex(R"((Hash Cond|Merge Cond|Join Filter): [^\n]*keylist)")))
              << plan;
        }
      }
  }
}

// ---------------------------------------------------------------- Firebird

// Firebird plans a statement once for every value, so one plan shows both
// arms. It keeps no histograms: the month's share of the table does not
// move the plan, and the table holds only the month; the branch index's
// selectivity (436 branches) is what the scale brings.
TEST(FbReportPlans, MonthAndBranchIndexesAtTwoMillionInvoices) {
  const std::string server = EnvOr("FATURAMENTO_TEST_FB"), dir = EnvOr("FATURAMENTO_TEST_FB_DIR");
  if (server.empty() || dir.empty()) {
    if (PgTest::ServersRequired()) FAIL() << "no Firebird server was started";
    GTEST_SKIP() << "no Firebird server (FATURAMENTO_TEST_FB unset): run through scripts/with-servers.sh";
  }
  const std::string name = server + ":" + dir + "/report-plans-" + std::to_string(getpid()) + ".fdb";
  Db::DropDatabase(TDbDriver::Firebird, name);  // a leftover of a run that crashed
  struct TDrop {
    const std::string& name;
    ~TDrop() {
      try {
        Db::DropDatabase(TDbDriver::Firebird, name);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "dropping " << name << ": " << e.what();
      }
    }
  } drop{name};
  Db::CreateDatabase(TDbDriver::Firebird, name);
  {
    TIBDatabase c(nullptr);
    c.SetDatabaseName(name);
    Schema::CreateTables(c);
    c.ExecSQL("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
              "  WHILE (I <= 436) DO BEGIN\n"
              "    INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES (LPAD(:I, 4, '0'), 'Filial ' || :I); I = I + 1;\n"
              "  END\n"
              "  I = 1;\n"
              "  WHILE (I <= 1000) DO BEGIN\n"
              "    INSERT INTO CLIENTE (CDCLIENTE, NMCLIENTE, TPPESSOA) VALUES (:I, 'Cliente ' || :I, 'J'); I = I + 1;\n"
              "  END\n"
              "END");
    // 1,296 ms apart: the month's 30 days.
    c.ExecSQL("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
              "  WHILE (I < 2000000) DO BEGIN\n"
              "    INSERT INTO NOTAFISCAL (CDFILIAL, NRNOTA, DTEMISSAO, CDCLIENTE, VLBRUTO, VLDESCONTO, VLIMPOSTOS,\n"
              "                            VLLIQUIDO, STNOTA)\n"
              "    VALUES (LPAD(1 + MOD(:I, 436), 4, '0'), :I, DATEADD(:I * 1296 MILLISECOND TO TIMESTAMP '2026-11-01'),\n"
              "            1 + MOD(:I, 1000), 100 + MOD(:I, 977), MOD(:I, 7), MOD(:I, 13),\n"
              "            100 + MOD(:I, 977) - MOD(:I, 7) - MOD(:I, 13), IIF(MOD(:I, 50) = 0, 'C', 'N'));\n"
              "    I = I + 1;\n"
              "  END\n"
              "END");
    Schema::CreateIndexes(c);
  }
  for (const std::string& def : kReports) {
    SCOPED_TRACE(def);
    const TTool isql = RunTool("isql-fb", {"-q", QString::fromStdString(name)}, "-i",
                               "SET PLANONLY ON;\n" + Db::ParseSQL(Joined(Qrreport::Load(def).queries.at(0).sqlIB)).text +
                                   ";\n");
    ASSERT_EQ(isql.rc, 0) << isql.out;
    const std::string& plan = isql.out;
    EXPECT_NE(plan.find("N INDEX (IX_NOTAFISCAL_EMISSAO)"), std::string::npos) << plan;
    EXPECT_NE(plan.find("N INDEX (IX_NOTAFISCAL_FILIAL)"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("N NATURAL"), std::string::npos) << plan;
    EXPECT_EQ(plan.find(" ORDER "), std::string::npos) << plan;
  }
}

}  // namespace
