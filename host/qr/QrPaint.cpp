/*
 * Paints the pages of a finished layout as PDF, as an image or on a printer, all through
 * PaintPage, which turns millimetres into device units by a factor k, the dots per millimetre. The
 * PDF and print loops call the optional hook before each page, and a false answer ends the run
 * with EAbort. Page numbers in ranges count from 1, while PaintPage, RenderPage and the hook count
 * from 0.
 */
#include "QrPaint.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include "QrOutput.h"
#include "System.h"

namespace Qrpaint {

// The layout's size only picks the orientation, since the paper is A4 in any case; equal sides
// give portrait.
QPageLayout PageLayoutOf(const Qrreport::TLayout& layout) {
  return QPageLayout(QPageSize(QPageSize::A4),
                     layout.width > layout.height ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

namespace {
// Pages from..to (1-based, both included) into the device as PDF.
void PaintPdf(QIODevice& device, const Qrreport::TLayout& layout, const std::string& title, int from, int to,
              const PageHook& hook) {
  QPdfWriter writer(&device);
  writer.setTitle(QString::fromStdString(title));
  writer.setCreator("Faturamento");
  writer.setResolution(Qrreport::kTextDpi);
  writer.setPageLayout(PageLayoutOf(layout));
  QPainter p(&writer);
  double k = writer.resolution() / 25.4;
  const int n = static_cast<int>(layout.pages.size());
  for (int i = from; i <= to; ++i) {
    // The count is that of the whole layout even for a partial range: pages 3 to 4 of 10 reach the
    // hook as (2, 10) and (3, 10).
    if (hook && !hook(i - 1, n)) {
      p.end();
      throw EAbort();
    }
    // The writer starts out on its first page, so a break here for the first one would leave a
    // blank sheet.
    if (i > from) writer.newPage();
    PaintPage(p, layout, i - 1, k);
  }
  p.end();
}
}  // namespace

void PaintPage(QPainter& p, const Qrreport::TLayout& layout, int page, double k) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  for (const Qrreport::TItem& it : layout.pages.at(static_cast<size_t>(page)).items) {
    if (it.kind == Qrreport::TItem::Kind::Line) {
      QPen pen(QColor(it.grey, it.grey, it.grey));
      pen.setWidthF(it.pen * k);
      // Dashes in millimetres, whatever the pen: Qt counts them in pen widths.
      if (it.dashed) pen.setDashPattern({2.0 / it.pen, 1.2 / it.pen});
      // Qt's default square cap would lengthen each dash by a pen width and eat into the gaps.
      pen.setCapStyle(Qt::FlatCap);
      p.setPen(pen);
      p.drawLine(QPointF(it.x * k, it.y * k), QPointF((it.x + it.w) * k, (it.y + it.h) * k));
      continue;
    }
    if (it.kind == Qrreport::TItem::Kind::Box) {
      QPen pen(Qt::black);
      pen.setWidthF(it.pen * k);
      pen.setJoinStyle(Qt::MiterJoin);
      p.setPen(pen);
      p.setBrush(QColor(it.grey, it.grey, it.grey));
      p.drawRect(QRectF(it.x * k, it.y * k, it.w * k, it.h * k));
      p.setBrush(Qt::NoBrush);
      continue;
    }
    QFont f("DejaVu Sans");
    f.setPointSizeF(it.pt);
    f.setBold(it.bold);
    // Ligatures ("fi") would break copying and searching the PDF text.
    f.setStyleStrategy(QFont::PreferNoShaping);
    p.setFont(f);
    p.setPen(Qt::black);
    QRectF r(it.x * k, it.y * k, it.w * k, it.h * k);
    QString text = QString::fromStdString(it.text);
    // Measured for the target device, because the same point size spans a different number of
    // units at another resolution.
    QFontMetricsF fm(f, p.device());
    if (fm.horizontalAdvance(text) > r.width()) text = fm.elidedText(text, Qt::ElideRight, r.width());
    int align = Qt::AlignVCenter | (it.align == Qrreport::TAlign::Left    ? Qt::AlignLeft
                                    : it.align == Qrreport::TAlign::Right ? Qt::AlignRight
                                                                          : Qt::AlignHCenter);
    p.drawText(r, align, text);
  }
  p.restore();
}

QImage RenderPage(const Qrreport::TLayout& layout, int page, double dpi) {
  double k = dpi / 25.4;
  QImage img(static_cast<int>(layout.width * k + 0.5), static_cast<int>(layout.height * k + 0.5),
             QImage::Format_RGB32);
  // Font sizes are in points, so the image must carry its resolution before the painter opens. At
  // 150 dpi a 210 mm side gets 1240 pixels, at 5906 dots per metre.
  img.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
  img.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
  img.fill(Qt::white);
  QPainter p(&img);
  PaintPage(p, layout, page, k);
  return img;
}

void WritePdf(const Qrreport::TLayout& layout, const std::string& file, const std::string& title, const PageHook& hook) {
  WritePdf(layout, file, title, 1, static_cast<int>(layout.pages.size()), hook);
}

void WritePdf(const Qrreport::TLayout& layout, const std::string& file, const std::string& title, int from, int to,
              const PageHook& hook) {
  // A failed write surfaces in Commit at the latest. If the hook cancels, Commit is never reached
  // and an existing regular file keeps its old content.
  Qroutput::TOutputFile out(file);
  PaintPdf(out, layout, title, from, to, hook);
  out.Commit();
}

std::string PdfBytes(const Qrreport::TLayout& layout, const std::string& title, int from, int to,
                     const PageHook& hook) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  PaintPdf(buffer, layout, title, from, to, hook);
  return buffer.data().toStdString();
}

void PrintPages(QPrinter& printer, const Qrreport::TLayout& layout, const PageHook& hook) {
  printer.setPageLayout(PageLayoutOf(layout));
  // Layout positions count from the paper's corner, not from that of the printable area.
  printer.setFullPage(true);
  const int n = static_cast<int>(layout.pages.size());
  int from = 1, to = n;
  // A range is cut to the pages there are: 3 to 9 of 5 prints 3 to 5. An end of 0 means up to the
  // last page.
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    from = std::max(1, printer.fromPage());
    to = std::min(n, printer.toPage() > 0 ? printer.toPage() : n);
  }
  QPainter p;
  if (!p.begin(&printer)) throw Exception("Não foi possível iniciar a impressão em '" + printer.printerName().toStdString() + "'");
  double k = printer.resolution() / 25.4;
  for (int i = from; i <= to; ++i) {
    if (hook && !hook(i - 1, n)) {
      printer.abort();
      throw EAbort();
    }
    if (i > from) printer.newPage();
    PaintPage(p, layout, i - 1, k);
  }
  p.end();
}

}  // namespace Qrpaint
