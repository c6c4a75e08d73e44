// The smallest program a headless report run is held against: it starts the
// offscreen platform and writes a one-page PDF with QPdfWriter.
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc < 2) return 2;
  QPdfWriter pdf(QString::fromLocal8Bit(argv[1]));
  pdf.setPageSize(QPageSize(QPageSize::A4));
  QPainter p(&pdf);
  p.drawText(QPointF(200, 200), QStringLiteral("Resumo de faturamento"));
  return p.end() ? 0 : 1;
}
