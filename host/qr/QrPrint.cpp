/*
 * Turns a rendered layout into a print job or a PDF file. AskPrint fills a request from the system
 * print dialog, RequestFor fills one from a plain target string, and Print carries either out. A
 * request names a PDF file or a printer destination, and Print looks at the file first. The
 * spooler gets the same kind of PDF, built in memory.
 */
#include "QrPrint.h"

#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>

#include "Dialogs.h"
#include "Qrddlgs.h"
#include "Sysutils.h"

namespace Qrprint {

namespace {
bool IsPdfFile(const std::string& s) {
  // The size test comes first because size() - 4 would wrap on a shorter string and make substr
  // throw.
  return s.size() >= 4 && Sysutils::SameText(s.substr(s.size() - 4), ".pdf");
}
bool Landscape(const Qrreport::TLayout& layout) { return layout.width > layout.height; }
}  // namespace

std::optional<TPrintRequest> AskPrint(const Qrreport::TLayout& layout, const std::string& title, QWidget* parent) {
  const int pages = static_cast<int>(layout.pages.size());
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QString::fromStdString(title));
  printer.setPageLayout(Qrpaint::PageLayoutOf(layout));
  QPrintDialog dlg(&printer, parent);
  // An empty layout still gives the dialog a valid range, 1 to 1.
  dlg.setMinMax(1, std::max(1, pages));
  dlg.setOption(QAbstractPrintDialog::PrintToFile, true);
  dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
  dlg.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
  {
    const Dialogs::TFocusKeeper keep;
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  }
  TPrintRequest r;
  if (printer.outputFormat() == QPrinter::PdfFormat) {
    r.pdfFile = printer.outputFileName().toStdString();
    if (r.pdfFile.empty()) throw Exception("Informe o arquivo PDF em que imprimir");
  } else {
    r.destination = printer.printerName().toStdString();
    if (r.destination.empty()) throw Exception("Não há impressora para imprimir: escolha uma no diálogo de impressão");
  }
  // Without a chosen range, from and to keep the request's defaults. A last page of 0 means up to
  // the end.
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    r.from = printer.fromPage();
    r.to = printer.toPage() > 0 ? printer.toPage() : pages;
  }
  r.job.title = title;
  r.job.copies = std::max(1, printer.copyCount());
  r.job.collate = printer.collateCopies();
  r.job.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
  using S = Qrspool::TJobOptions::TSides;
  switch (printer.duplex()) {
    case QPrinter::DuplexNone: r.job.sides = S::OneSided; break;
    case QPrinter::DuplexLongSide: r.job.sides = S::LongEdge; break;
    case QPrinter::DuplexShortSide: r.job.sides = S::ShortEdge; break;
    // Default sends no sides option, so the destination's saved choice stands.
    case QPrinter::DuplexAuto: r.job.sides = S::Default; break;
  }
  return r;
}

TPrintRequest RequestFor(const std::string& target, const Qrreport::TLayout& layout, const std::string& title) {
  TPrintRequest r;
  if (IsPdfFile(target)) {
    r.pdfFile = target;
  } else {
    r.destination = target;
  }
  r.job.title = title;
  r.job.landscape = Landscape(layout);
  return r;
}

void Print(const Qrreport::TLayout& layout, const TPrintRequest& request, const Qrpaint::PageHook& hook) {
  const int pages = static_cast<int>(layout.pages.size());
  // With 5 pages, from 9 becomes 5 and to 0 becomes 5, so the last page prints; from 4 with to 2
  // is left as an empty range, refused below for a printer.
  const int from = std::clamp(request.from, 1, std::max(1, pages));
  const int to = std::min(request.to > 0 ? request.to : pages, pages);
  if (!request.pdfFile.empty()) {
    Qrpaint::WritePdf(layout, request.pdfFile, request.job.title, from, to, hook);
    return;
  }
  if (to < from) throw Exception("Não há páginas a imprimir");
  const std::string pdf = Qrpaint::PdfBytes(layout, request.job.title, from, to, hook);
  Qrddlgs::TPrintJob job;
  job.printer = request.destination;
  // SubmitPdf throws on failure, so the notice below is reached only for a job the spooler took.
  job.id = Qrspool::SubmitPdf(request.destination, pdf, request.job);
  job.name = Qrspool::JobName(request.destination, job.id);
  if (const auto& printed = Qrddlgs::PrintedSetting().Get(); printed)
    printed(job);
  else
    Dialogs::ShowInformation(Qrddlgs::PrintedMessage(job));
}

}  // namespace Qrprint
