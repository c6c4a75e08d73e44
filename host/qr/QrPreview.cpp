#include "QrPreview.h"

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "QrPaint.h"
#include "QrPrint.h"
#include "System.h"

namespace {

// Qt's preview widget shows the pages as the printer would get them (the
// report painter paints them onto the widget's printer); the toolbar above
// it keeps the captions and keys users know.
class PreviewWindow : public QDialog {
public:
  PreviewWindow(std::shared_ptr<const Qrreport::TLayout> layout, const std::string& title, QWidget* parent,
                Qrpreview::TSheetWriter exportSheet)
      : QDialog(parent),
        layout_(std::move(layout)),
        title_(title),
        exportSheet_(std::move(exportSheet)),
        printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName("ReportPreview");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString("Visualização - " + title));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* bar = new QToolBar(this);
    v->addWidget(bar);
    printer_->setDocName(QString::fromStdString(title_));
    view_ = new QPrintPreviewWidget(printer_.get(), this);
    view_->setObjectName("pageView");
    connect(view_, &QPrintPreviewWidget::paintRequested, this, &PreviewWindow::Paint);
    connect(view_, &QPrintPreviewWidget::previewChanged, this, &PreviewWindow::Refresh);

    // Every action has a key, told in its tooltip, and its button takes
    // the focus from Tab like any other control.
    // what: the tooltip's words where the caption is a sign.
    auto add = [&](const char* text, const char* name, QList<QKeySequence> keys, auto fn, const char* what = nullptr) {
      QAction* a = bar->addAction(QString::fromUtf8(text), this, fn);
      a->setObjectName(name);
      a->setShortcuts(keys);
      QString tip = what ? QString::fromUtf8(what) : a->text();
      if (!keys.isEmpty()) tip += " (" + keys.front().toString(QKeySequence::NativeText) + ")";
      a->setToolTip(tip);
      if (QWidget* b = bar->widgetForAction(a)) b->setFocusPolicy(Qt::StrongFocus);
      return a;
    };
    first_ = add("|<", "first", {QKeySequence(Qt::CTRL | Qt::Key_Home)}, [this] { Go(1); }, "Primeira página");
    prior_ = add("<", "prior", {QKeySequence(Qt::Key_PageUp)}, [this] { Go(view_->currentPage() - 1); },
                 "Página anterior");
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName("pageLabel");
    pageLabel_->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(pageLabel_);
    next_ = add(">", "next", {QKeySequence(Qt::Key_PageDown)}, [this] { Go(view_->currentPage() + 1); },
                "Próxima página");
    last_ = add(">|", "last", {QKeySequence(Qt::CTRL | Qt::Key_End)}, [this] { Go(view_->pageCount()); },
                "Última página");
    bar->addSeparator();
    zoomOut_ = add("−", "zoomOut", {QKeySequence(Qt::CTRL | Qt::Key_Minus)},
                   [this] { SetZoom(view_->zoomFactor() / kZoomStep); }, "Reduzir");
    // Ctrl+= too: on most keyboards "+" is the shifted "=".
    zoomIn_ = add("+", "zoomIn", {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
                  [this] { SetZoom(view_->zoomFactor() * kZoomStep); }, "Ampliar");
    // Qt's fit modes follow the viewport on every resize, including the
    // first one once the dialog is laid out.
    add("Largura", "fitWidth", {QKeySequence(Qt::CTRL | Qt::Key_1)}, [this] { view_->fitToWidth(); Refresh(); });
    add("Página inteira", "fitPage", {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { view_->fitInView(); Refresh(); });
    bar->addSeparator();
    add("Imprimir…", "print", {QKeySequence(Qt::CTRL | Qt::Key_P)}, [this] { Print(); });
    add("Exportar PDF…", "exportPdf", {QKeySequence(Qt::CTRL | Qt::Key_E)}, [this] { Export(); });
    if (exportSheet_)
      add("Exportar planilha…", "exportSheet", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)}, [this] { ExportSheet(); });
    bar->addSeparator();
    add("Fechar", "close", {QKeySequence(Qt::Key_Escape)}, [this] { close(); });

    v->addWidget(view_, 1);
    view_->fitToWidth();
    QSize want(820, 900);
    if (QScreen* s = screen()) want = want.boundedTo(s->availableGeometry().size() * 0.9);
    resize(want);
    Refresh();
  }
  ~PreviewWindow() override { delete view_; }

protected:
  // A fit follows the window; the zoom it gives shows once the view has
  // taken its new size.
  void resizeEvent(QResizeEvent* e) override {
    QDialog::resizeEvent(e);
    QTimer::singleShot(0, this, [this] { Refresh(); });
  }

private:
  static constexpr double kZoomStep = 1.25, kMinZoom = 0.2, kMaxZoom = 5.0;
  std::shared_ptr<const Qrreport::TLayout> layout_;
  std::string title_;
  Qrpreview::TSheetWriter exportSheet_;
  std::unique_ptr<QPrinter> printer_;  // outlives view_, which only borrows it
  QPrintPreviewWidget* view_;
  QLabel* pageLabel_;
  QAction *first_ = nullptr, *prior_ = nullptr, *next_ = nullptr, *last_ = nullptr, *zoomIn_ = nullptr,
          *zoomOut_ = nullptr;

  void Go(int page) {
    // Qt ignores a page out of range, so the ends stay where they are.
    view_->setCurrentPage(std::clamp(page, 1, std::max(1, view_->pageCount())));
    Refresh();
  }
  void SetZoom(double z) {
    view_->setZoomFactor(std::clamp(z, kMinZoom, kMaxZoom));
    Refresh();
  }
  // Actions that cannot act are disabled: no page before the first, none
  // after the last, no zoom past the ends.
  void Refresh() {
    const int page = view_->currentPage(), pages = view_->pageCount();
    first_->setEnabled(page > 1);
    prior_->setEnabled(page > 1);
    next_->setEnabled(page < pages);
    last_->setEnabled(page < pages);
    zoomOut_->setEnabled(view_->zoomFactor() > kMinZoom * 1.0001);
    zoomIn_->setEnabled(view_->zoomFactor() < kMaxZoom / 1.0001);
    pageLabel_->setText(QString("Página %1 de %2 · %3%")
                            .arg(view_->pageCount() ? view_->currentPage() : 0)
                            .arg(view_->pageCount())
                            .arg(qRound(view_->zoomFactor() * 100)));
  }
  // Errors of the printer or the file are shown here: this runs inside
  // Qt's event loop, where nothing may escape.
  void Paint(QPrinter* printer) {
    try {
      Qrpaint::PrintPages(*printer, *layout_);
    } catch (const std::exception& e) {
      QMessageBox::critical(this, "Erro", QString::fromStdString(e.what()));
    }
  }
  // The same print as the screens': the pages shown here become the job.
  void Print() {
    try {
      if (auto request = Qrprint::AskPrint(*layout_, title_, this)) Qrprint::Print(*layout_, *request);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
      QMessageBox::critical(this, "Erro", QString::fromStdString(e.what()));
    }
  }
  void Export() {
    QString f = QFileDialog::getSaveFileName(this, "Exportar PDF", QString::fromStdString(title_) + ".pdf",
                                             "Arquivos PDF (*.pdf)");
    if (f.isEmpty()) return;
    try {
      Qrpaint::WritePdf(*layout_, f.toStdString(), title_);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
      QMessageBox::critical(this, "Erro", QString::fromStdString(e.what()));
    }
  }
  void ExportSheet() {
    const QString xlsx = "Planilha XLSX (*.xlsx)", csv = "Texto CSV (*.csv)";
    QString chosen = xlsx;
    QString f = QFileDialog::getSaveFileName(this, QString::fromUtf8("Exportar planilha"),
                                             QString::fromStdString(title_) + ".xlsx", xlsx + ";;" + csv, &chosen);
    if (f.isEmpty()) return;
    // The kind is the file's extension; a name without one takes the filter's.
    if (!f.endsWith(".xlsx", Qt::CaseInsensitive) && !f.endsWith(".csv", Qt::CaseInsensitive))
      f += chosen == csv ? ".csv" : ".xlsx";
    try {
      exportSheet_(f.toStdString());
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
      QMessageBox::critical(this, "Erro", QString::fromStdString(e.what()));
    }
  }
};

}  // namespace

namespace Qrpreview {
QDialog* Show(std::shared_ptr<const Qrreport::TLayout> layout, const std::string& title, QWidget* parent,
              TSheetWriter exportSheet) {
  auto* w = new PreviewWindow(std::move(layout), title, parent, std::move(exportSheet));
  w->show();
  return w;
}
}  // namespace Qrpreview
