#include "SharedPaletteStyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <deque>

namespace {
// A standard icon of the base style, made when it is first drawn or asked
// about. The base style reads its icons from image files as it makes them,
// and the first image read without a given format loads every image-format
// plugin to ask which reads it; widgets ask for icons they may never show
// (the menu bar's extension arrow, a sub-window's menu), so the start paid
// for those plugins before anything was on screen.
class DeferredStandardIcon : public QIconEngine {
public:
  DeferredStandardIcon(const QStyle* base, QStyle::StandardPixmap which, const QWidget* widget)
      : base_(base), which_(which), widget_(const_cast<QWidget*>(widget)) {}

  void paint(QPainter* p, const QRect& r, QIcon::Mode mode, QIcon::State state) override {
    Real().paint(p, r, Qt::AlignCenter, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Real().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return Real().pixmap(size, scale, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Real().actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Real().availableSizes(mode, state);
  }
  QString iconName() override { return Real().name(); }
  bool isNull() override { return Real().isNull(); }
  QString key() const override { return QStringLiteral("DeferredStandardIcon"); }
  QIconEngine* clone() const override {
    auto* c = new DeferredStandardIcon(base_, which_, widget_);
    c->real_ = real_;
    c->made_ = made_;
    return c;
  }

private:
  const QIcon& Real() {
    if (!made_) {
      // The base style outlives its icons as the application's style does;
      // the widget asked for may be gone by then.
      real_ = base_ ? base_->standardIcon(which_, nullptr, widget_.data()) : QIcon();
      made_ = true;
    }
    return real_;
  }

  QPointer<const QStyle> base_;
  QStyle::StandardPixmap which_;
  QPointer<QWidget> widget_;
  QIcon real_;
  bool made_ = false;
};

// Fusion keys the pixmaps it caches by the option palette's cache key, and
// Qt gives every widget's palette a key of its own (each widget's copy is
// detached as it resolves against its parent, and every setPalette makes a
// new one). Keyed like that, each screen opened again draws its buttons,
// arrows and combo boxes into new cache entries, and the cache fills with
// pixmaps no one asks for again. Drawing with one palette per distinct set
// of colours keeps the keys the same from one open to the next; the colours,
// and so what is drawn, stay the same.
class SharedPaletteStyle : public QProxyStyle {
public:
  using QProxyStyle::QProxyStyle;

  void drawPrimitive(PrimitiveElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override {
    Shared s(*this, o);
    QProxyStyle::drawPrimitive(e, o, p, w);
  }
  void drawControl(ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override {
    Shared s(*this, o);
    QProxyStyle::drawControl(e, o, p, w);
  }
  void drawComplexControl(ComplexControl c, const QStyleOptionComplex* o, QPainter* p,
                          const QWidget* w) const override {
    Shared s(*this, o);
    QProxyStyle::drawComplexControl(c, o, p, w);
  }
  QIcon standardIcon(StandardPixmap sp, const QStyleOption* o, const QWidget* w) const override {
    // An option can carry what the icon depends on (its direction); such
    // requests are answered at once.
    if (o) return QProxyStyle::standardIcon(sp, o, w);
    return QIcon(new DeferredStandardIcon(baseStyle(), sp, w));
  }

private:
  // The option is the painting widget's own (a local it filled in); its
  // palette is swapped for the shared one with the same colours while it is
  // drawn, and given back after.
  class Shared {
  public:
    Shared(const SharedPaletteStyle& style, const QStyleOption* o) : o_(const_cast<QStyleOption*>(o)) {
      if (!o_) return;
      const QPalette& shared = style.SharedPalette(o_->palette);
      if (shared.isCopyOf(o_->palette)) {
        o_ = nullptr;
        return;
      }
      own_ = o_->palette;
      o_->palette = shared;
    }
    ~Shared() {
      if (o_) o_->palette = own_;
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

  private:
    QStyleOption* o_;
    QPalette own_;
  };

  const QPalette& SharedPalette(const QPalette& p) const {
    for (const QPalette& s : palettes_)
      if (s.isCopyOf(p)) return s;
    for (const QPalette& s : palettes_)
      if (s == p) return s;
    // Screens use a handful of colour sets; a program that made colours up
    // without end would only lose the sharing of the oldest.
    if (palettes_.size() >= kMaxPalettes) palettes_.pop_front();
    palettes_.push_back(p);
    return palettes_.back();
  }

  static constexpr size_t kMaxPalettes = 64;
  mutable std::deque<QPalette> palettes_;
};
}  // namespace

namespace Vcl {
QStyle* NewSharedPaletteStyle(QStyle* base) { return new SharedPaletteStyle(base); }
QStyle* NewSharedPaletteStyle(const QString& baseName) { return NewSharedPaletteStyle(QStyleFactory::create(baseName)); }
}  // namespace Vcl
