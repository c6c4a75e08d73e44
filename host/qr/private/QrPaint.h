#pragma once
// Painting laid-out report pages with Qt: on screen images, PDF files and
// printers.
#include <functional>
#include <string>

#include <QImage>
#include <QPageLayout>

#include "Qrreport.h"

class QPainter;
class QPrinter;

namespace Qrpaint {

// Called before each page is painted; false cancels.
using PageHook = std::function<bool(int page, int pages)>;

// Paints one page with the painter's device at dotsPerMm device pixels per
// millimetre.
void PaintPage(QPainter& p, const Qrreport::TLayout& layout, int page, double dotsPerMm);
// The page as an image at the given resolution (dots per inch).
QImage RenderPage(const Qrreport::TLayout& layout, int page, double dpi);
// Writes a PDF through Qroutput::TOutputFile: committed only when every page
// and every byte is written; a cancel (EAbort) or a failure (Exception naming
// the file and the reason) leaves no file behind.
void WritePdf(const Qrreport::TLayout& layout, const std::string& file, const std::string& title,
              const PageHook& hook = nullptr);
// Pages from..to only (1-based, both included), as a print chosen them.
void WritePdf(const Qrreport::TLayout& layout, const std::string& file, const std::string& title, int from, int to,
              const PageHook& hook = nullptr);
// The same pages as a PDF document in memory, for a print job.
std::string PdfBytes(const Qrreport::TLayout& layout, const std::string& title, int from, int to,
                     const PageHook& hook = nullptr);
// A4, turned for a report laid out wider than high.
QPageLayout PageLayoutOf(const Qrreport::TLayout& layout);
// Prints the pages in the printer's page range onto a printer that is set up.
void PrintPages(QPrinter& printer, const Qrreport::TLayout& layout, const PageHook& hook = nullptr);

}  // namespace Qrpaint
