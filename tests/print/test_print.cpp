// Printing to the spooler's queues from a headless run, as a user prints:
// the job a queue receives, the id the run reports, each refusal with its
// message and no job behind it, and --wait following the job to its end.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "../HostProcess.h"
#include "Issued.h"
#include "ReportFixture.h"
#include "Spooler.h"

namespace fs = std::filesystem;

namespace {

const std::string kSource = TEST_SOURCE_DIR;

struct TRun {
  int rc = -1;
  std::string out, err;
};

class Print : public ::testing::Test {
protected:
  void SetUp() override {
    NEED_SPOOLER();
    db_ = (tmp_.path() + "/notas.db").toStdString();
    Fixture::Create(TDbDriver::SQLite, db_, Fixture::Invoices({{2026, 11}}));
  }

  // The billing summary of November 2026, all branches, with these options;
  // the spooler is the run's unless socket names another. env: more of the
  // run's environment ("" removes the variable).
  TRun Run(const QStringList& options, const std::string& socket = Spooler::Socket(),
           const std::vector<std::pair<QString, QString>>& env = {}, const std::string& reports = "") {
    QProcessEnvironment e = HostEnvironment(tmp_.path().toStdString());
    e.insert("CUPS_SERVER", QString::fromStdString(socket));
    // Only the test says what the default destination is.
    e.remove("LPDEST");
    e.remove("PRINTER");
    for (const auto& [k, v] : env) v.isEmpty() ? e.remove(k) : e.insert(k, v);
    QProcess p;
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(FATURAMENTO_EXE),
            QStringList{"run", "FAI13000", "--database", QString::fromStdString(db_), "--reports",
                        QString::fromStdString(reports.empty() ? kSource + "/reports" : reports), "--report",
                        "Resumo de faturamento por filial", "--month", "11/2026", "--todas"} +
                options);
    TRun r;
    if (!p.waitForFinished(120000)) {
      p.kill();
      p.waitForFinished();
      return r;
    }
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
  }

  std::string Path(const char* name) const { return (tmp_.path() + "/" + name).toStdString(); }

  QTemporaryDir tmp_;
  std::string db_;
};

// The job a queue gets holds the pages the preview shows, in the report's
// orientation, once; the id the run prints is the spooler's own.
TEST_F(Print, TheQueueGetsThePreviewedPagesAndTheRunSaysWhichJob) {
  // The same report turned: a wide report is laid out landscape.
  const std::string turned = Path("turned");
  fs::create_directories(turned);
  {
    std::string def = Spooler::ReadFile(kSource + "/reports/fai13000-01-filial.rpt");
    const size_t title = def.find("  Title = ");
    ASSERT_NE(title, std::string::npos);
    def.insert(title, "  Orientation = poLandscape\n");
    std::ofstream(turned + "/fai13000-01-filial.rpt", std::ios::binary) << def;
  }
  struct Case {
    const char* what;
    std::string reports;
    const char* orientation;  // the job's orientation-requested
    const char* pageSize;     // as pdfinfo gives it
  } cases[] = {{"portrait", kSource + "/reports", "orientation-requested=3", "595 x 842 pts (A4)"},
               {"landscape", turned, "orientation-requested=4", "842 x 595 pts (A4)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Spooler::TQueue queue(std::string("fila-") + c.what);
    const std::string preview = Path("preview.pdf");
    ASSERT_EQ(Run({"--preview", QString::fromStdString(preview)}, Spooler::Socket(), {}, c.reports).rc, 0);
    const TRun r = Run({"--print", queue.Name()}, Spooler::Socket(), {}, c.reports);
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::vector<int> jobs = queue.Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    const std::string job = queue.name() + "-" + std::to_string(jobs[0]);
    EXPECT_EQ(r.out, "Pedido " + job + " enviado para a impressora '" + queue.name() + "'\n");
    ASSERT_FALSE(queue.Document(jobs[0]).empty());
    EXPECT_EQ(queue.Document(jobs[0]).rfind("%PDF-", 0), 0u);
    EXPECT_EQ(WithoutIssueMoment(Spooler::PdfText(queue.DocumentPath(jobs[0]))),
              WithoutIssueMoment(Spooler::PdfText(preview)));
    EXPECT_NE(Spooler::PdfText(preview).find("Total geral"), std::string::npos);
    EXPECT_NE(Spooler::PdfInfo(queue.DocumentPath(jobs[0])).find(c.pageSize), std::string::npos)
        << Spooler::PdfInfo(queue.DocumentPath(jobs[0]));
    const std::vector<std::string> args = queue.Arguments(jobs[0]);
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[2], "Resumo de faturamento por filial");  // the job's name
    EXPECT_EQ(args[3], "1");                                 // copies
    EXPECT_NE(args[4].find(c.orientation), std::string::npos) << args[4];
    EXPECT_TRUE(queue.Completed(jobs[0]));
  }
}

// --print alone prints on the default destination, the user's choice
// (LPDEST) here.
TEST_F(Print, PrintAloneUsesTheDefaultDestination) {
  const Spooler::TQueue queue("padrao");
  const TRun r = Run({"--print"}, Spooler::Socket(), {{"LPDEST", queue.Name()}});
  ASSERT_EQ(r.rc, 0) << r.err;
  ASSERT_EQ(queue.Jobs().size(), 1u);
  EXPECT_NE(r.out.find("enviado para a impressora '" + queue.name() + "'"), std::string::npos) << r.out;
}

// Each way a print cannot happen says why, exits 2, claims no job and
// leaves none in the queue.
TEST_F(Print, EveryRefusalSaysWhyAndLeavesNoJob) {
  // A spooler of its own: one with a queue and no default destination,
  // then stopped.
  Spooler::TOwnSpooler stopped;
  ASSERT_TRUE(stopped.Started()) << stopped.Log();
  const Spooler::TQueue gone("parado", {}, stopped.Socket());
  {
    const TRun r = Run({"--print"}, stopped.Socket());
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("não há impressora padrão"), std::string::npos) << r.err;
    EXPECT_TRUE(gone.Jobs().empty());
  }
  stopped.Stop();

  const Spooler::TQueue rejecting("recusa"), disabled("desativada");
  ASSERT_EQ(rejecting.Run("cupsreject", {"-r", "Em manutenção", rejecting.Name()}).rc, 0);
  ASSERT_EQ(disabled.Run("cupsdisable", {"-r", "Trocando o toner", disabled.Name()}).rc, 0);
  const std::string unknown = "nenhuma-" + std::to_string(getpid());
  struct Case {
    const char* what;
    std::string queue;
    std::string socket;
    std::string message;
    const Spooler::TQueue* left;  // the queue that must hold no job
  } cases[] = {
      {"unknown queue", unknown, Spooler::Socket(), "Impressora '" + unknown + "' não encontrada", nullptr},
      {"rejecting", rejecting.name(), Spooler::Socket(),
       "A impressora '" + rejecting.name() + "' não está aceitando pedidos (Em manutenção)", &rejecting},
      {"disabled", disabled.name(), Spooler::Socket(),
       "A impressora '" + disabled.name() + "' está parada (Trocando o toner)", &disabled},
      {"spooler stopped", gone.name(), stopped.Socket(),
       "O serviço de impressão (CUPS) não responde em '" + stopped.Socket() + "'", nullptr},
      {"no spooler there", rejecting.name(), Path("nada.sock"),
       "O serviço de impressão (CUPS) não responde em '" + Path("nada.sock") + "': não há soquete nesse caminho",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TRun r = Run({"--print", QString::fromStdString(c.queue)}, c.socket);
    EXPECT_EQ(r.rc, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.left) {
      EXPECT_TRUE(c.left->Jobs().empty());
    }
  }
}

// --wait follows the job: 0 only once it is completed; a job the backend
// fails, a queue that stops on it, a wait that ends first: 2, with the
// job's state and the spooler's reason.
TEST_F(Print, WaitFollowsTheJobToItsEnd) {
  const Spooler::TQueue done("concluida"), aborts("aborta", {"-o", "printer-error-policy=abort-job"}),
      stops("para", {"-o", "printer-error-policy=stop-printer"}), slow("lenta");
  aborts.Fail("Papel preso na bandeja 2");
  stops.Fail("Tampa aberta");
  slow.Delay(10);
  struct Case {
    const Spooler::TQueue& queue;
    const char* wait;
    int rc;
    std::string said;    // after the job's name: on standard output when 0, standard error otherwise
    std::string reason;  // and later in the same message
  } cases[] = {
      {done, "--wait", 0, "concluído na impressora '" + done.name() + "'", ""},
      {done, "--wait=30", 0, "concluído na impressora '" + done.name() + "'", ""},
      {aborts, "--wait=30", 2, "não foi impresso; situação: abortado", "(Papel preso na bandeja 2)"},
      {stops, "--wait=30", 2, "não foi impresso; situação: parado", "(Tampa aberta)"},
      {slow, "--wait=1", 2, "não concluído em 1 s; situação: ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue.name() + " " + c.wait);
    const auto before = c.queue.Jobs().size();
    const TRun r = Run({"--print", c.queue.Name(), c.wait});
    EXPECT_EQ(r.rc, c.rc) << r.err;
    const std::vector<int> jobs = c.queue.Jobs();
    ASSERT_EQ(jobs.size(), before + 1);
    const std::string job = "Pedido " + c.queue.name() + "-" + std::to_string(jobs.back()) + " ";
    EXPECT_EQ(r.out.rfind(job + "enviado", 0), 0u) << r.out;
    const std::string& said = c.rc ? r.err : r.out;
    const size_t at = said.find(job + c.said);
    EXPECT_NE(at, std::string::npos) << r.out << r.err;
    if (at != std::string::npos) {
      EXPECT_NE(said.find(c.reason, at), std::string::npos) << said;
    }
  }
  // Nothing to follow, or no time to follow it for: usage errors.
  const QStringList usage[] = {{"--print", "x.pdf", "--wait"},
                               {"--preview", QString::fromStdString(Path("p.pdf")), "--wait"},
                               {"--print", done.Name(), "--wait=0"},
                               {"--print", done.Name(), "--wait=dez"},
                               {"--print", done.Name(), "--wait="}};
  for (const QStringList& args : usage) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const TRun r = Run(args);
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("--wait"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
