/*
 * Shows a speed button through a QToolButton, with its properties registered by name in a class
 * table. The caption and the glyph together decide the button style, so a new glyph also reapplies
 * the caption. Icons come from one cache shared by the buttons. A mouse click and Press both end
 * in Click, but only the mouse path checks EventsBlocked and goes through Forms::Dispatch.
 */
#include "Buttons.h"

#include <QCoreApplication>
#include <QHash>
#include <QIcon>
#include <QToolButton>

#include "DefValue.h"
#include "Forms.h"
#include "VclQt.h"

using namespace Vcl;

const TClassInfo& TSpeedButton::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TSpeedButton", &TGraphicControl::StaticClassInfo(), [](TComponent* o) { return new TSpeedButton(o); });
    using C = TSpeedButton;
    i.Prop<C>("Glyph", &C::Glyph, &C::SetGlyph, BitmapType())
        .Prop<C>("Glyph.Data", &C::Glyph, &C::SetGlyph, BitmapType())
        .Prop<C>("NumGlyphs", &C::NumGlyphs, &C::SetNumGlyphs)
        .Prop<C>("Flat", &C::Flat, &C::SetFlat);
    for (const char* n : {"Layout", "Margin", "Spacing", "GroupIndex", "Down", "AllowAllUp", "Transparent"})
      i.Ignored(n);
    return i;
  }();
  return info;
}
static Classes::ClassRegistration regSpeedButton(&TSpeedButton::StaticClassInfo());

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  auto* b = new QToolButton;
  // Clicking must not take the keyboard focus from the control being edited.
  b->setFocusPolicy(Qt::NoFocus);
  b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  SetHandle(b);
  SetBounds(0, 0, 25, 25);
  QObject::connect(b, &QToolButton::clicked, EventContext(), [this] {
    if (!EventsBlocked(this)) Forms::Dispatch([this] { Click(); });
  });
}

void TSpeedButton::SetCaption(const std::string& c) {
  TControl::SetCaption(c);
  auto* b = static_cast<QToolButton*>(Handle());
  if (!b) return;
  b->setText(Q(c));
  // No caption shows the icon alone, a caption without a glyph shows text alone, and both together
  // sit side by side.
  b->setToolButtonStyle(c.empty() ? Qt::ToolButtonIconOnly : glyph_.Empty() ? Qt::ToolButtonTextOnly
                                                                            : Qt::ToolButtonTextBesideIcon);
}

void TSpeedButton::SetGlyph(const TBitmap& g) {
  glyph_ = g;
  UpdateGlyph();
  SetCaption(caption_);
}

bool TSpeedButton::Flat() const {
  auto* b = static_cast<QToolButton*>(Handle());
  // The widget's auto-raise flag is the only store of this property; without a widget it reads
  // false.
  return b && b->autoRaise();
}

void TSpeedButton::SetFlat(bool f) {
  if (auto* b = static_cast<QToolButton*>(Handle())) b->setAutoRaise(f);
}

void TSpeedButton::SetNumGlyphs(int n) {
  numGlyphs_ = n < 1 ? 1 : (n > 4 ? 4 : n);
  UpdateGlyph();
}

void TSpeedButton::SetEnabled(bool b) {
  TControl::SetEnabled(b);
  UpdateGlyph();
}

// The strip holds the enabled look first and the disabled look second;
// Qt picks the disabled one by itself when the button is disabled.
void TSpeedButton::UpdateGlyph() {
  auto* b = static_cast<QToolButton*>(Handle());
  if (!b) return;
  if (glyph_.Empty()) {
    b->setIcon(QIcon());
    return;
  }
  // One icon per glyph strip, whichever button and screen shows it: a new
  // icon per open would key new pixmaps in the style's cache every time.
  static QHash<QByteArray, QIcon>* icons = nullptr;
  if (!icons) {
    icons = new QHash<QByteArray, QIcon>;
    // Pixmaps must not outlive the application object, so the cache is freed as that goes. The
    // null pointer lets a later call build a new one.
    qAddPostRoutine([] {
      delete icons;
      icons = nullptr;
    });
  }
  // The count is part of the key because the same strip cut into one or two glyphs gives different
  // icons.
  QByteArray key = QByteArray::number(numGlyphs_) + ':';
  key.append(reinterpret_cast<const char*>(glyph_.Data().data()), static_cast<qsizetype>(glyph_.Data().size()));
  auto it = icons->find(key);
  if (it == icons->end()) {
    QIcon icon;
    QPixmap normal = GlyphPixmap(glyph_, 0, numGlyphs_);
    icon.addPixmap(normal, QIcon::Normal);
    // A single glyph is registered for the disabled state too, which keeps Qt from generating a
    // greyed version of it.
    icon.addPixmap(numGlyphs_ >= 2 ? GlyphPixmap(glyph_, 1, numGlyphs_) : normal, QIcon::Disabled);
    it = icons->insert(key, icon);
  }
  b->setIcon(*it);
  // Uses the glyph's own size instead of the style's default icon size.
  b->setIconSize(it->availableSizes(QIcon::Normal).value(0));
}

void TSpeedButton::Press() {
  if (!Enabled()) return;
  // A disabled ancestor blocks the press as well, even when the button itself is enabled.
  for (const TControl* c = Parent(); c; c = c->Parent())
    if (!c->Enabled()) return;
  Click();
}
