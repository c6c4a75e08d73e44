#pragma once
// Unit Qrddlgs: the report designer dialog that screens drop on their form,
// and the routines of the report package that screens call. A report is a
// definition file in the host's report directory (docs/reports.md); the
// dialog reads it, asks its owner for the query parameters, runs the queries
// on the host's engine and renders the pages for preview, print or PDF.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes.h"
#include "Db.h"
#include "Scoped.h"

class TADOConnection;
class TIBDatabase;

// Raised before a report's queries run, with every ":NAME" parameter of its
// queries in the list, each once, null. The handler gives them values; what
// it leaves is what the engine binds. Setting Cancel to true ends the report
// without output (as a silent abort); an exception from the handler ends it
// and passes on.
using TBeforeGetQueryParamsEvent = std::function<void(TParams& Params, bool& Cancel)>;

class TReportDesignerDialog : public TComponent {
  DECLARE_CLASSINFO(TReportDesignerDialog)
public:
  explicit TReportDesignerDialog(TComponent* AOwner);
  ~TReportDesignerDialog() override;

  TBeforeGetQueryParamsEvent BeforeGetQueryParams;

  // The connections the queries run on. When not set, the host data module's
  // (dtmDBGeral.adcGeral for the ADO engine, dtmDBGeral.dtbGeral for the
  // InterBase engine) are used; which of the two comes from
  // Db::Engine().
  TADOConnection* ADOConnection() const { return ado_; }
  void SetADOConnection(TADOConnection* c) { ado_ = c; }
  TIBDatabase* DataBase() const { return ib_; }
  void SetDataBase(TIBDatabase* d) { ib_ = d; }

  // Each runs the whole report: read the definition, raise
  // BeforeGetQueryParams, run the queries, lay out the pages. A definition
  // that cannot be read raises EReadError with the file, line and column; an
  // engine failure raises EDatabaseError; a cancelled run raises EAbort and
  // writes nothing.
  //
  // Preview opens the preview window (or, within a
  // Qrddlgs::TPreviewToFileScope, writes that PDF or text file instead, for
  // headless runs). A request while the dialog's previous preview is still
  // being built (the progress lets the screen answer meanwhile) is ignored;
  // once shown, any number of previews stay open side by side.
  void Preview(const std::string& defPath);
  // target empty: the print dialog; a name ending in ".pdf": that PDF file,
  // no dialog; anything else: the spooler's queue of that name, no dialog,
  // checked before the report runs. A print to a queue is one job of the
  // pages as a PDF document; it succeeds only when the spooler accepts the
  // job (Qrddlgs::TPrintedScope hears of it), and raises Exception, saying
  // why, when the queue does not exist, is stopped or rejects jobs, or the
  // spooler does not answer.
  void Print(const std::string& defPath, const std::string& target = "");
  // Writes the pages as PDF. The file appears only once complete.
  void ExportPdf(const std::string& defPath, const std::string& pdfFile);
  // The report's table as a spreadsheet: XLSX or CSV by the file's extension
  // (Qrexport::TSheetExport). The file appears only once complete.
  void ExportSheet(const std::string& defPath, const std::string& file);
  // The pages as plain text, one block per page, for checks and golden files.
  std::string RenderText(const std::string& defPath);

  // The parameters as the handler left them in the last run.
  const TParams& LastParams() const { return lastParams_; }
  int LastPageCount() const { return lastPages_; }

  // Definitions are applied through the class registry.
  void SetParentComponent(TComponent* p) override {}

private:
  struct Run;
  // prepare, when given, is called once the parameters are known (the run's
  // definition and header lines set) and may give the run a sink for the
  // table's lines as the layout makes them.
  std::shared_ptr<Run> Execute(const std::string& defPath, const std::function<void(Run&)>& prepare = {});
  TADOConnection* ado_ = nullptr;
  TIBDatabase* ib_ = nullptr;
  TParams lastParams_;
  int lastPages_ = 0;
  bool previewing_ = false;
};

namespace Qrddlgs {

// True when the list holds a parameter of that name (case-insensitive);
// false otherwise, never an error.
bool ExistParam(const TParams& List, const std::string& Name);

// The settings of a report run below are never assigned: the host's commands
// and the tests install each for a scope (Rtl::TScope, Scoped.h), which puts
// the value before back when it ends:
//   const Qrddlgs::TPreviewToFileScope preview("saida.pdf");

// The host's report directory (settings, --reports DIR). Empty: "reports"
// beside the working directory.
Rtl::TScoped<std::string>& ReportDirSetting();
using TReportDirScope = Rtl::TScope<std::string, &ReportDirSetting>;
std::string ReportDir();

// One definition of a report code: "<code>.rpt" or "<code>-<anything>.rpt"
// in the directory (names compared regardless of case).
struct TReportEntry {
  std::string path;   // full path of the file
  std::string title;  // the definition's Title
};
// The definitions of a code, ordered by file name. A file that cannot be
// read is listed under its file name, so that running it reports where it is
// wrong.
std::vector<TReportEntry> FindReports(const std::string& dir, const std::string& code);

// Saves a copy of a definition with a new title beside it and returns the
// new file's path ("<code>-<n>.rpt").
std::string SaveReportCopy(const std::string& defPath, const std::string& code, const std::string& newTitle);

// Where the screens' print goes: empty for the system's print dialog, a
// printer's name, or a PDF file ("--print" of a headless run).
Rtl::TScoped<std::string>& PrintTargetSetting();
using TPrintTargetScope = Rtl::TScope<std::string, &PrintTargetSetting>;
const std::string& PrintTarget();

// A job the spooler accepted from a print.
struct TPrintJob {
  std::string printer;  // the destination it went to
  int id = 0;           // the spooler's job id
  std::string name;     // "Fila-12", as the spooler's tools name it
};
// Hears of every job a print sends. Empty: the user is told in a message
// ("Pedido Fila-12 enviado para a impressora 'Fila'").
using TPrintedHook = std::function<void(const TPrintJob&)>;
Rtl::TScoped<TPrintedHook>& PrintedSetting();
using TPrintedScope = Rtl::TScope<TPrintedHook, &PrintedSetting>;
std::string PrintedMessage(const TPrintJob& job);

// The spooler's default destination; empty when there is none. Raises
// Exception when the spooler does not answer.
std::string DefaultPrinter();

// Follows a job until it is completed (true), fails or the time given runs
// out (false; none: until it ends). message says how it ended: the job's
// state and the spooler's reason.
bool WaitForPrintJob(const TPrintJob& job, std::optional<std::chrono::seconds> limit, std::string& message);

// Headless runs and tests: Preview writes this PDF file instead of opening a
// window; a name ending in ".txt" gets the pages as plain text (as
// RenderText gives them), ".xlsx" or ".csv" the table as a spreadsheet (as
// ExportSheet). Empty: the window.
Rtl::TScoped<std::string>& PreviewToFileSetting();
using TPreviewToFileScope = Rtl::TScope<std::string, &PreviewToFileSetting>;
const std::string& PreviewToFile();

// The form of the CSV files written: ";" and "," unless the international
// form ("," and ".") is asked for (--csv-format international).
Rtl::TScoped<bool>& CsvInternationalSetting();
using TCsvInternationalScope = Rtl::TScope<bool, &CsvInternationalSetting>;

// Progress of a running report: called while rows are read and pages are
// written; returning false cancels the report. Empty: a progress dialog with
// a cancel button when a report takes more than a moment (GUI only).
using TProgressHook = std::function<bool(int done, int total, const std::string& stage)>;
Rtl::TScoped<TProgressHook>& ProgressSetting();
using TProgressScope = Rtl::TScope<TProgressHook, &ProgressSetting>;

// What a report run says of its data, besides the pages, which carry the
// same lines under their header lines: on a PostgreSQL standby, "Dados até
// dd/mm/aaaa hh:mm:ss" (its last replayed transaction, in the desk's time
// zone). Called once per line, before the queries run; a headless run
// prints them on standard error. Empty: the pages alone.
using TNoteHook = std::function<void(const std::string& note)>;
Rtl::TScoped<TNoteHook>& NoteSetting();
using TNoteScope = Rtl::TScope<TNoteHook, &NoteSetting>;

}  // namespace Qrddlgs
