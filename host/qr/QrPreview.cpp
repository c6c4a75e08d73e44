#include "QrPreview.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "QrPaint.h"
#include "System.h"

namespace {

class PreviewWindow : public QDialog {
public:
  PreviewWindow(std::shared_ptr<const Qrreport::TLayout> layout, const std::string& title, QWidget* parent)
      : QDialog(parent), layout_(std::move(layout)), title_(title) {
    setObjectName("ReportPreview");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString("Visualização - " + title));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* bar = new QToolBar(this);
    v->addWidget(bar);
    auto add = [&](const char* text, const char* name, auto fn) {
      QAction* a = bar->addAction(QString::fromUtf8(text), this, fn);
      a->setObjectName(name);
      return a;
    };
    add("|<", "first", [this] { Go(0); });
    add("<", "prior", [this] { Go(page_ - 1); });
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName("pageLabel");
    pageLabel_->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(pageLabel_);
    add(">", "next", [this] { Go(page_ + 1); });
    add(">|", "last", [this] { Go(static_cast<int>(layout_->pages.size()) - 1); });
    bar->addSeparator();
    add("−", "zoomOut", [this] { SetZoom(zoom_ / 1.25); });
    add("+", "zoomIn", [this] { SetZoom(zoom_ * 1.25); });
    add("Largura", "fitWidth", [this] { Fit(FitMode::Width); });
    add("Página inteira", "fitPage", [this] { Fit(FitMode::Page); });
    bar->addSeparator();
    add("Imprimir...", "print", [this] { Print(); });
    add("Exportar PDF...", "exportPdf", [this] { Export(); });

    area_ = new QScrollArea(this);
    area_->setAlignment(Qt::AlignCenter);
    area_->setBackgroundRole(QPalette::Dark);
    view_ = new QLabel;
    view_->setObjectName("pageView");
    area_->setWidget(view_);
    v->addWidget(area_, 1);
    // The fit follows the viewport, whose size is only known once the
    // dialog's layout has run (after the dialog's own resize event).
    area_->viewport()->installEventFilter(this);
    QSize want(820, 900);
    if (QScreen* s = screen()) want = want.boundedTo(s->availableGeometry().size() * 0.9);
    resize(want);
    Refresh();
  }

  int Page() const { return page_; }
  double Zoom() const { return zoom_; }

protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == area_->viewport() && e->type() == QEvent::Resize && fit_ != FitMode::None) Fit(fit_);
    return QDialog::eventFilter(o, e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_PageDown) Go(page_ + 1);
    else if (e->key() == Qt::Key_PageUp) Go(page_ - 1);
    else if (e->key() == Qt::Key_Home && e->modifiers() & Qt::ControlModifier) Go(0);
    else if (e->key() == Qt::Key_End && e->modifiers() & Qt::ControlModifier) Go(static_cast<int>(layout_->pages.size()) - 1);
    else QDialog::keyPressEvent(e);
  }

private:
  enum class FitMode { None, Width, Page };
  std::shared_ptr<const Qrreport::TLayout> layout_;
  std::string title_;
  QScrollArea* area_;
  QLabel* view_;
  QLabel* pageLabel_;
  int page_ = 0;
  double zoom_ = 1.0;  // 1.0: the page at 96 dpi
  FitMode fit_ = FitMode::Width;

  void Go(int p) {
    int n = static_cast<int>(layout_->pages.size());
    page_ = std::clamp(p, 0, std::max(0, n - 1));
    Refresh();
  }
  void SetZoom(double z) {
    fit_ = FitMode::None;
    zoom_ = std::clamp(z, 0.2, 5.0);
    Refresh();
  }
  void Fit(FitMode m) {
    fit_ = m;
    QSize vp = area_->viewport()->size();
    double pw = layout_->width / 25.4 * 96, ph = layout_->height / 25.4 * 96;
    double zw = (vp.width() - 24) / pw, zh = (vp.height() - 24) / ph;
    zoom_ = std::clamp(m == FitMode::Width ? zw : std::min(zw, zh), 0.2, 5.0);
    Refresh();
  }
  void Refresh() {
    int n = static_cast<int>(layout_->pages.size());
    pageLabel_->setText(QString("Página %1 de %2 · %3%").arg(page_ + 1).arg(n).arg(qRound(zoom_ * 100)));
    if (n == 0) return;
    double dpr = devicePixelRatioF();
    QImage img = Qrpaint::RenderPage(*layout_, page_, 96 * zoom_ * dpr);
    QPixmap pm = QPixmap::fromImage(img);
    pm.setDevicePixelRatio(dpr);
    view_->setPixmap(pm);
    view_->resize(pm.deviceIndependentSize().toSize());
  }
  // Errors of the printer or the file are shown here: this runs inside
  // Qt's event loop, where nothing may escape.
  void Print() {
    try {
      QPrinter printer(QPrinter::HighResolution);
      printer.setDocName(QString::fromStdString(title_));
      QPrintDialog dlg(&printer, this);
      dlg.setMinMax(1, static_cast<int>(layout_->pages.size()));
      if (dlg.exec() != QDialog::Accepted) return;
      Qrpaint::PrintPages(printer, *layout_);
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
};

}  // namespace

namespace Qrpreview {
QDialog* Show(std::shared_ptr<const Qrreport::TLayout> layout, const std::string& title, QWidget* parent) {
  auto* w = new PreviewWindow(std::move(layout), title, parent);
  w->show();
  return w;
}
}  // namespace Qrpreview
