#include "Qrddlgs.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QTimeZone>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "Connection.h"
#include "DefValue.h"
#include "Dialogs.h"
#include "QrExport.h"
#include "QrOutput.h"
#include "QrPaint.h"
#include "QrPreview.h"
#include "QrPrint.h"
#include "QrSpool.h"
#include "Qrreport.h"
#include "Reader.h"
#include "Sysutils.h"

namespace fs = std::filesystem;
using Sysutils::SameText;

// ---------------------------------------------------------------- unit state

namespace Qrddlgs {
Rtl::TScoped<std::string>& ReportDirSetting() {
  static Rtl::TScoped<std::string> s;
  return s;
}
Rtl::TScoped<std::string>& PrintTargetSetting() {
  static Rtl::TScoped<std::string> s;
  return s;
}
Rtl::TScoped<TPrintedHook>& PrintedSetting() {
  static Rtl::TScoped<TPrintedHook> s;
  return s;
}
Rtl::TScoped<std::string>& PreviewToFileSetting() {
  static Rtl::TScoped<std::string> s;
  return s;
}
Rtl::TScoped<bool>& CsvInternationalSetting() {
  static Rtl::TScoped<bool> s;
  return s;
}
Rtl::TScoped<TProgressHook>& ProgressSetting() {
  static Rtl::TScoped<TProgressHook> s;
  return s;
}
Rtl::TScoped<TNoteHook>& NoteSetting() {
  static Rtl::TScoped<TNoteHook> s;
  return s;
}

bool ExistParam(const TParams& List, const std::string& Name) { return List.FindParam(Name) != nullptr; }

std::string ReportDir() { return ReportDirSetting().Get().empty() ? std::string("reports") : ReportDirSetting().Get(); }
const std::string& PrintTarget() { return PrintTargetSetting().Get(); }
const std::string& PreviewToFile() { return PreviewToFileSetting().Get(); }

std::string PrintedMessage(const TPrintJob& job) {
  return "Pedido " + job.name + " enviado para a impressora '" + job.printer + "'";
}

std::string DefaultPrinter() { return Qrspool::DefaultDestination(); }

bool WaitForPrintJob(const TPrintJob& job, std::optional<std::chrono::seconds> limit, std::string& message) {
  const Qrspool::TJobEnd end = Qrspool::WaitForJob(
      job.printer, job.id, limit ? std::optional<std::chrono::milliseconds>(*limit) : std::nullopt);
  const std::string reason = end.reason.empty() ? "" : " (" + end.reason + ")";
  if (end.completed)
    message = "Pedido " + job.name + " concluído na impressora '" + job.printer + "'";
  else if (end.timedOut)
    message = "Pedido " + job.name + " não concluído em " + std::to_string(limit ? limit->count() : 0) +
              " s; situação: " + end.state + reason;
  else
    message = "Pedido " + job.name + " não foi impresso; situação: " + end.state + reason;
  return end.completed;
}

namespace {
bool IsDefinitionOf(const fs::path& p, const std::string& code) {
  if (!SameText(p.extension().string(), ".rpt")) return false;
  std::string stem = p.stem().string();
  if (SameText(stem, code)) return true;
  // For the code FAT, "fat-2" matches; "FAT2" does not, lacking the dash, nor does "FAT-", since
  // something must follow the dash.
  return stem.size() > code.size() + 1 && SameText(stem.substr(0, code.size()), code) && stem[code.size()] == '-';
}

// Binary mode keeps the bytes as they are on disk, so offsets computed on the text are exact and a
// copy keeps its line endings.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("Não foi possível ler o arquivo '" + path + "'");
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Byte offset of a 1-based line and code-point column.
size_t OffsetOf(const std::string& text, int line, int col) {
  size_t p = 0;
  for (int l = 1; l < line && p < text.size(); ++p)
    if (text[p] == '\n') ++l;
  // A UTF-8 character counts as one column however many bytes it has: on a first line starting
  // with "éa", column 3 is byte offset 3. A position past the end stops at the text's size.
  for (int c = 1; c < col && p < text.size(); ++c) {
    ++p;
    while (p < text.size() && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) ++p;
  }
  return p;
}

// Writes a literal that the scan in SaveReportCopy can step over: a quote or backslash inside gets
// a backslash before it, and a line break becomes an escape, so the title stays on one line.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') out += "\\n";
    else out += c;
  }
  return out + "\"";
}
}  // namespace

namespace {
// A definition's title by file, with the time stamp and size it was read at:
// a screen lists its reports on creation and on every activation, and only
// a file that changed is read again.
std::string TitleOf(const fs::path& f) {
  struct Entry {
    fs::file_time_type time;
    std::uintmax_t size;
    std::string title;
  };
  static std::mutex m;
  static std::map<std::string, Entry> cache;
  std::error_code ec;
  const fs::file_time_type time = fs::last_write_time(f, ec);
  const std::uintmax_t size = ec ? 0 : fs::file_size(f, ec);
  // When the time or the size cannot be read, the cache is neither consulted nor filled, and the
  // title is loaded anew.
  const bool stamped = !ec;
  if (stamped) {
    // The lock is let go before the file is loaded, so a slow read holds up no other caller; two
    // threads may load the same file, and the later one's entry stays.
    std::lock_guard g(m);
    auto it = cache.find(f.string());
    if (it != cache.end() && it->second.time == time && it->second.size == size) return it->second.title;
  }
  // A definition that cannot be read still shows, by its file name, so
  // that choosing it reports where it is wrong.
  std::string title;
  try {
    title = Qrreport::Load(f.string()).title;
  } catch (const std::exception&) {
    title = f.filename().string();
  }
  std::lock_guard g(m);
  // The file name standing in for an unreadable definition is cached too; the file is tried again
  // once its time or size changes.
  if (stamped) cache[f.string()] = Entry{time, size, title};
  return title;
}
}  // namespace

std::vector<TReportEntry> FindReports(const std::string& dir, const std::string& code) {
  std::vector<TReportEntry> out;
  std::error_code ec;
  // An empty code or a missing directory gives an empty list, not an error.
  if (code.empty() || !fs::is_directory(dir, ec)) return out;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file(ec) && IsDefinitionOf(e.path(), code)) files.push_back(e.path());
  // The names compare as text, not as numbers: FAT-10.rpt comes before FAT-2.rpt, and both before
  // FAT.rpt, since the dash sorts before the dot.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return Sysutils::LowerCase(a.filename().string()) < Sysutils::LowerCase(b.filename().string());
  });
  for (const fs::path& f : files) {
    TReportEntry r;
    r.path = f.string();
    r.title = TitleOf(f);
    out.push_back(std::move(r));
  }
  return out;
}

std::string SaveReportCopy(const std::string& defPath, const std::string& code, const std::string& newTitle) {
  std::string text = ReadAll(defPath);
  TDefComponent root = Reader::Parse(text);
  const TDefProperty* title = nullptr;
  for (const TDefProperty& p : root.props)
    if (SameText(p.name, "Title")) title = &p;
  std::string copy;
  if (title && title->value.kind == TDefValue::Kind::String) {
    size_t start = OffsetOf(text, title->value.line, title->value.col);
    // The literal ends at the first quote not escaped.
    size_t end = start + 1;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    copy = text.substr(0, start) + Quoted(newTitle) + text.substr(end + 1);
  } else {
    size_t eol = text.find('\n', OffsetOf(text, root.line, root.col));
    copy = text.substr(0, eol + 1) + "  Title = " + Quoted(newTitle) + "\n" + text.substr(eol + 1);
  }
  Qrreport::Parse(copy, defPath);  // the copy must read back

  fs::path dir = fs::path(defPath).parent_path();
  fs::path target;
  for (int n = 1;; ++n) {
    target = dir / (code + "-" + std::to_string(n) + ".rpt");
    std::error_code ec;
    if (!fs::exists(target, ec)) break;
  }
  Qroutput::TOutputFile out(target.string());
  out.write(copy.data(), static_cast<qint64>(copy.size()));
  out.Commit();
  return target.string();
}

}  // namespace Qrddlgs

// ---------------------------------------------------------------- progress

namespace {

// Progress of one report run: the hook when one is set; otherwise a progress
// dialog that shows itself only when the run takes more than a moment, and
// only where there is a screen to show it on.
class Progress {
public:
  explicit Progress(const std::string& title) : title_(title) {}
  ~Progress() { delete dlg_; }

  // Reports one step and is also the point where a run can be cancelled: a hook answering false
  // and the dialog's Cancel button both leave as EAbort, unwinding the caller. With neither a hook
  // nor a screen it does nothing.
  void Step(int done, int total, const std::string& stage) {
    if (const auto& hook = Qrddlgs::ProgressSetting().Get(); hook) {
      if (!hook(done, total, stage)) throw EAbort();
      return;
    }
    if (!dlg_ && Interactive()) {
      dlg_ = new QProgressDialog(QString::fromStdString(title_), "Cancelar", 0, 100);
      dlg_->setWindowTitle("Relatório");
      dlg_->setWindowModality(Qt::ApplicationModal);
      dlg_->setMinimumDuration(600);
    }
    if (!dlg_) return;
    dlg_->setLabelText(QString::fromStdString(stage));
    // The maximum is kept at 1 or more, because Qt shows a range of 0 to 0 as a busy indicator;
    // the value is capped to it as well.
    dlg_->setMaximum(std::max(total, 1));
    dlg_->setValue(std::min(done, std::max(total, 1)));
    // Lets Qt repaint and deliver the click on Cancel. Other events are handled here too, so code
    // of the screen may run in the middle of a report; this is why Preview guards against being
    // entered twice.
    QCoreApplication::processEvents();
    if (dlg_->wasCanceled()) throw EAbort();
  }

private:
  static bool Interactive() {
    // A program with only a QCoreApplication fails the cast, and the two platform names are Qt's
    // back ends without a visible screen.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() != "offscreen" && QGuiApplication::platformName() != "minimal";
  }
  std::string title_;
  QProgressDialog* dlg_ = nullptr;
};

}  // namespace

// ---------------------------------------------------------------- dialog

struct TReportDesignerDialog::Run {
  Qrreport::TReportDef def;
  std::vector<std::string> header;  // the definition's, parameters put in
  Qrreport::TRowSink sink;
  bool keepPages = true;  // false: only the sink wants the run
  std::shared_ptr<Qrreport::TLayout> layout;
};

namespace {
// Looks in the host's data module. A missing module or a component of another type gives null, so
// the caller can try its next choice.
template <class T>
T* GlobalConnection(const char* name) {
  TComponent* dm = Classes::FindGlobalComponent("dtmDBGeral");
  return dm ? dynamic_cast<T*>(dm->FindComponent(name)) : nullptr;
}

// Case does not matter: "Saida.PDF" ends with ".pdf". The length test comes first, as a shorter
// name would make the substr start wrap round.
bool EndsWith(const std::string& s, const char* ext) {
  const size_t n = std::char_traits<char>::length(ext);
  return s.size() >= n && SameText(s.substr(s.size() - n), ext);
}
bool EndsWithPdf(const std::string& s) { return EndsWith(s, ".pdf"); }

// The pages as plain text, through the same writer as the PDF.
void WriteText(const Qrreport::TLayout& layout, const std::string& file) {
  Qroutput::TOutputFile out(file);
  const std::string text = Qrreport::ToText(layout);
  // A short write keeps its reason for Commit.
  out.write(text.data(), static_cast<qint64>(text.size()));
  out.Commit();
}

// A standby shows what it has replayed: the report says up to when. Read
// before the queries, so that every transaction committed up to that moment
// is in the figures. A primary answers no row, and the report says nothing.
std::vector<std::string> DataNotes(TCustomConnection& conn) {
  if (conn.Driver() != TDbDriver::PostgreSQL) return {};
  TSQLDataSet ds(nullptr);
  ds.SetName("qryReplica");
  ds.SetConnection(&conn);
  // As UTC text whatever the session's time zone; the desk's own zone is
  // applied here.
  ds.SetSQL(TStringList{"SELECT TO_CHAR(pg_last_xact_replay_timestamp() AT TIME ZONE 'UTC', "
                        "'YYYY-MM-DD HH24:MI:SS') WHERE pg_is_in_recovery()"});
  ds.Open();
  if (ds.RowCount() == 0) return {};
  const Variant v = ds.Cell(0, 0);
  // Nothing replayed since the standby started: its data are of an unknown
  // moment, which is said rather than left out.
  if (v.IsNull() || v.AsString().empty()) return {"Dados até data desconhecida (réplica em recuperação)"};
  QDateTime at = QDateTime::fromString(QString::fromStdString(v.AsString()), "yyyy-MM-dd hh:mm:ss");
  at.setTimeZone(QTimeZone::utc());
  return {"Dados até " + at.toLocalTime().toString("dd/MM/yyyy hh:mm:ss").toStdString()};
}
}  // namespace

const TClassInfo& TReportDesignerDialog::StaticClassInfo() {
  // Filled once, on first use. The quoted names are what the class registry knows the event and
  // the two connections by, so changing one cuts off the forms that set it.
  static TClassInfo info = [] {
    using T = TReportDesignerDialog;
    TClassInfo i("TReportDesignerDialog", &TComponent::StaticClassInfo(),
                 [](TComponent* o) { return new TReportDesignerDialog(o); });
    // Left and Top, the design position, are TComponent's (16-bit on the
    // form: 65483 stands for -53).
    i.Event<T>("BeforeGetQueryParams", &T::BeforeGetQueryParams, "TBeforeGetQueryParamsEvent")
        .Prop<T>("ADOConnection", &T::ADOConnection, &T::SetADOConnection, RefType<TADOConnection>{"uma conexão ADO"})
        .Prop<T>("DataBase", &T::DataBase, &T::SetDataBase, RefType<TIBDatabase>{"um banco InterBase"});
    return i;
  }();
  return info;
}

namespace {
const Classes::ClassRegistration regDialog(&TReportDesignerDialog::StaticClassInfo());
}

TReportDesignerDialog::TReportDesignerDialog(TComponent* AOwner) : TComponent(AOwner) {}
TReportDesignerDialog::~TReportDesignerDialog() = default;

std::shared_ptr<TReportDesignerDialog::Run> TReportDesignerDialog::Execute(const std::string& defPath,
                                                                           const std::function<void(Run&)>& prepare) {
  auto run = std::make_shared<Run>();
  run->def = Qrreport::Load(defPath);
  const Qrreport::TReportDef& def = run->def;

  TParams params;
  Qrreport::BuildParams(def, params);
  bool cancel = false;
  // The handler's own errors end the report here and pass on unchanged.
  if (BeforeGetQueryParams) BeforeGetQueryParams(params, cancel);
  lastParams_.Clear();
  for (int i = 0; i < params.Count(); ++i) {
    const TParam& p = params.Items(i);
    lastParams_.Add(p.Name(), p.DataType(), p.ParamType()).SetAsVariant(p.Value());
  }
  if (cancel) throw EAbort();

  const bool ib = Db::Engine() == Db::TDBEngine::IB;
  // The host may give the reports a connection of their own (a standby
  // that serves the reports while the screens write to the primary).
  TADOConnection* reports = GlobalConnection<TADOConnection>("adcRelatorios");
  if (reports && reports->DatabaseName().empty()) reports = nullptr;
  TCustomConnection* conn =
      ib ? static_cast<TCustomConnection*>(ib_ ? ib_ : GlobalConnection<TIBDatabase>("dtbGeral"))
         : static_cast<TCustomConnection*>(ado_ ? ado_ : reports ? reports : GlobalConnection<TADOConnection>("adcGeral"));
  if (!conn)
    throw EDatabaseError(std::string("O relatório não tem conexão com o banco de dados (") +
                         (ib ? "InterBase" : "ADO") + ")");

  run->def.notes = DataNotes(*conn);
  if (const Qrddlgs::TNoteHook& hook = Qrddlgs::NoteSetting().Get(); hook)
    for (const std::string& n : def.notes) hook(n);

  Progress progress(def.title);
  std::map<std::string, Qrreport::TResult> results;
  for (const Qrreport::TQueryDef& q : def.queries) {
    const bool pg = !ib && conn->Driver() == TDbDriver::PostgreSQL && !q.sqlPG.empty();
    const std::vector<std::string>& text = ib ? q.sqlIB : pg ? q.sqlPG : q.sql;
    if (text.empty())
      throw EReadError(std::string("A consulta '") + q.name + "' não tem texto para o motor " +
                           (ib ? "InterBase (SQL_IB)" : "ADO (SQL)") + " no relatório '" + def.file + "'",
                       q.line, q.col);
    progress.Step(0, 1, "Consultando " + q.name + "...");
    TSQLDataSet ds(nullptr);
    ds.SetName(q.name);  // an engine's error names the query
    ds.SetConnection(conn);
    ds.SetFetchMode(TFetchMode::All);
    ds.SetSQL(TStringList(text));
    // Values go to the engine as bound parameters, never into the text.
    for (int i = 0; i < ds.Params().Count(); ++i) {
      TParam& target = ds.Params().Items(i);
      const TParam& src = params.ParamByName(target.Name());
      target.SetDataType(src.DataType());
      target.SetAsVariant(src.Value());
    }
    ds.Open();
    Qrreport::TResult& res = results[q.name];
    // No persistent fields here: the fields are the result's columns, in
    // its order, and the fetched rows move over as they are.
    for (int c = 0; c < ds.FieldCount(); ++c) res.columns.push_back(ds.Field(c)->FieldName());
    res.rows = ds.TakeRows();
    for (std::vector<Variant>& row : res.rows) row.resize(res.columns.size());
    progress.Step(1, 1, "Lendo " + q.name + "...");
    ds.Close();
  }
  // Every report says when it was issued, on the page and in the sheet:
  // a note of the run, after what it says of its data.
  run->def.notes.push_back("Emitido em " + Qrreport::FormatValue(Variant::FromDateTime(Sysutils::Now()), "dd/mm/yyyy hh:nn"));
  run->header = Qrreport::HeaderLines(def, params);
  run->header.insert(run->header.end(), def.notes.begin(), def.notes.end());
  if (prepare) prepare(*run);
  run->layout = std::make_shared<Qrreport::TLayout>(Qrreport::Layout(
      def, results, params,
      [&](int done, int total) {
        const bool writing = !run->keepPages && done >= total / 2;
        progress.Step(done, total, writing ? "Gravando linhas..." : "Montando páginas...");
        return true;
      },
      run->sink, run->keepPages));
  lastPages_ = static_cast<int>(run->layout->pages.size());
  return run;
}

namespace {
Qrexport::TCsvForm CsvForm() {
  return Qrddlgs::CsvInternationalSetting().Get() ? Qrexport::TCsvForm::International : Qrexport::TCsvForm::Brazil;
}

Qrpaint::PageHook PageProgress(const std::string& title) {
  // Shared, because a std::function must be copyable and copying a Progress would delete its
  // dialog twice. The dialog lives until the last copy of the hook goes.
  auto p = std::make_shared<Progress>(title);
  return [p](int page, int pages) {
    // Pages arrive counted from 0 and are shown from 1.
    p->Step(page, pages, "Gravando página " + std::to_string(page + 1) + " de " + std::to_string(pages) + "...");
    return true;
  };
}
}  // namespace

void TReportDesignerDialog::Preview(const std::string& defPath) {
  if (previewing_) return;
  previewing_ = true;
  const struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{previewing_};
  if (Qrexport::IsSheetFile(Qrddlgs::PreviewToFile())) {
    ExportSheet(defPath, Qrddlgs::PreviewToFile());
    return;
  }
  // The window's spreadsheet export takes the table's lines kept here: the
  // report is not run again.
  auto rows = std::make_shared<std::vector<Qrreport::TTableRow>>();
  auto run = Execute(defPath, [&](Run& r) {
    r.sink = [rows](const Qrreport::TTableRow& row) { rows->push_back(row); };
    // The text rendering is the table's: charts stay out of it.
    if (EndsWith(Qrddlgs::PreviewToFile(), ".txt")) r.def.chart.reset();
  });
  if (EndsWith(Qrddlgs::PreviewToFile(), ".txt")) {
    WriteText(*run->layout, Qrddlgs::PreviewToFile());
    return;
  }
  if (!Qrddlgs::PreviewToFile().empty()) {
    Qrpaint::WritePdf(*run->layout, Qrddlgs::PreviewToFile(), run->def.title, PageProgress(run->def.title));
    return;
  }
  Qrpreview::Show(run->layout, run->def.title, QApplication::activeWindow(),
                  [run, rows](const std::string& file) {
                    Progress progress(run->def.title);
                    Qrexport::TSheetExport out(run->def, run->header, file, CsvForm());
                    const int n = static_cast<int>(rows->size());
                    for (int i = 0; i < n; ++i) {
                      if (i % 500 == 0) progress.Step(i, n, "Gravando linhas...");
                      out.Row((*rows)[static_cast<size_t>(i)]);
                    }
                    if (run->layout->chart) out.Chart(*run->layout->chart);
                    out.Commit();
                  });
}

void TReportDesignerDialog::Print(const std::string& defPath, const std::string& target) {
  // A queue that cannot take the job is told before the report runs.
  if (!target.empty() && !EndsWithPdf(target)) Qrspool::CheckDestination(target);
  auto run = Execute(defPath);
  std::optional<Qrprint::TPrintRequest> request;
  if (target.empty())
    request = Qrprint::AskPrint(*run->layout, run->def.title, QApplication::activeWindow());
  else
    request = Qrprint::RequestFor(target, *run->layout, run->def.title);
  if (request) Qrprint::Print(*run->layout, *request, PageProgress(run->def.title));
}

void TReportDesignerDialog::ExportPdf(const std::string& defPath, const std::string& pdfFile) {
  auto run = Execute(defPath);
  Qrpaint::WritePdf(*run->layout, pdfFile, run->def.title, PageProgress(run->def.title));
}

void TReportDesignerDialog::ExportSheet(const std::string& defPath, const std::string& file) {
  std::unique_ptr<Qrexport::TSheetExport> out;
  auto run = Execute(defPath, [&](Run& r) {
    out = std::make_unique<Qrexport::TSheetExport>(r.def, r.header, file, CsvForm());
    r.sink = [&out](const Qrreport::TTableRow& row) { out->Row(row); };
    r.keepPages = false;
  });
  if (run->layout->chart) out->Chart(*run->layout->chart);
  out->Commit();
}

std::string TReportDesignerDialog::RenderText(const std::string& defPath) {
  auto run = Execute(defPath, [](Run& r) { r.def.chart.reset(); });
  return Qrreport::ToText(*run->layout);
}
