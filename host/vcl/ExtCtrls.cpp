/*
 * Draws bevels and panels with two private Qt widgets and ties them to the TBevel and TPanel
 * controls. The controls hold the property values; each setter stores the value, copies it into
 * the widget and asks for a repaint, and paintEvent reads only the widget's copy. A panel's edges
 * also take room from its children, so its bevel and border setters lay the children out again
 * through AlignControls, with AdjustClientRect giving the inset.
 */
#include "ExtCtrls.h"

#include <QPainter>
#include <QWidget>

#include "DefValue.h"
#include "VclQt.h"

using namespace Vcl;

namespace {
QColor Shadow() { return ToQColor(clSystemColor | 16); }
QColor Light() { return ToQColor(clSystemColor | 20); }

// Two-colour frame: top and left in one colour, bottom and right in the other.
void Frame3D(QPainter& p, QRect& r, const QColor& topLeft, const QColor& bottomRight, int width) {
  // Each pass draws one ring and shrinks the caller's rectangle by a pixel on every side, so r
  // ends as the area inside the frame: 10 by 10 with width 2 leaves 6 by 6 at (2, 2). The bottom
  // and right lines come second and so own the corners they share with the others. A width of 0
  // draws nothing and leaves r alone.
  for (int i = 0; i < width; ++i) {
    p.setPen(topLeft);
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p.setPen(bottomRight);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    r.adjust(1, 1, -1, -1);
  }
}

// The fields are copies that TBevel's setters keep current; their defaults must equal those of
// TBevel, as its constructor copies nothing over.
class BevelWidget : public QWidget {
public:
  TBevelShape shape = bsBox;
  TBevelStyle style = bsLowered;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The first colour, a, goes to the top and left edges, or to the upper or left line of a pair.
    // Raised swaps the two colours.
    QColor a = style == bsLowered ? Shadow() : Light(), b = style == bsLowered ? Light() : Shadow();
    QRect r = rect();
    switch (shape) {
      case bsBox: Frame3D(p, r, a, b, 1); break;
      case bsFrame: {
        // Two single-colour frames, one pixel apart diagonally, look like a groove or a ridge. In
        // a 50 by 50 widget the outer one spans 0 to 48 and the inner one 1 to 49; where they
        // cross, the inner one wins because it is drawn last.
        QRect outer = r.adjusted(0, 0, -1, -1), inner = r.adjusted(1, 1, 0, 0);
        Frame3D(p, outer, a, a, 1);
        Frame3D(p, inner, b, b, 1);
        break;
      }
      case bsTopLine:
        p.setPen(a); p.drawLine(0, 0, width() - 1, 0);
        p.setPen(b); p.drawLine(0, 1, width() - 1, 1);
        break;
      case bsBottomLine:
        // The pair fills the last two rows: 48 and 49 at a height of 50.
        p.setPen(a); p.drawLine(0, height() - 2, width() - 1, height() - 2);
        p.setPen(b); p.drawLine(0, height() - 1, width() - 1, height() - 1);
        break;
      case bsLeftLine:
        p.setPen(a); p.drawLine(0, 0, 0, height() - 1);
        p.setPen(b); p.drawLine(1, 0, 1, height() - 1);
        break;
      case bsRightLine:
        p.setPen(a); p.drawLine(width() - 2, 0, width() - 2, height() - 1);
        p.setPen(b); p.drawLine(width() - 1, 0, width() - 1, height() - 1);
        break;
      // Takes up its place in the layout but paints nothing.
      case bsSpacer: break;
    }
  }
};

class PanelWidget : public QWidget {
public:
  TPanelBevel outer = bvRaised, inner = bvNone;
  int bevelWidth = 1, borderWidth = 0;
  TAlignment alignment = taCenter;
  QString caption;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QRect r = rect();
    // Captures r by reference, so each call narrows what is left for the next step: outer bevel,
    // border, inner bevel, then the caption. AdjustClientRect adds up the same widths and has to
    // change along with this.
    auto bevel = [&](TPanelBevel b) {
      if (b == bvNone) return;
      if (b == bvSpace) {
        // Takes the same room as a drawn bevel, without any lines.
        r.adjust(bevelWidth, bevelWidth, -bevelWidth, -bevelWidth);
        return;
      }
      Frame3D(p, r, b == bvLowered ? Shadow() : Light(), b == bvLowered ? Light() : Shadow(), bevelWidth);
    };
    bevel(outer);
    r.adjust(borderWidth, borderWidth, -borderWidth, -borderWidth);
    bevel(inner);
    if (!caption.isEmpty()) {
      // An enabled panel uses the active colours even when its window is not the active one.
      p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
      int h = alignment == taCenter ? Qt::AlignHCenter : alignment == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
      // With TextShowMnemonic an ampersand underlines the letter after it, and a doubled one shows
      // as a single ampersand.
      p.drawText(r, h | Qt::AlignVCenter | Qt::TextShowMnemonic, caption);
    }
  }
};
}  // namespace

// ------------------------------------------------------------------ TBevel

const TClassInfo& TBevel::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TBevel", &TGraphicControl::StaticClassInfo(), [](TComponent* o) { return new TBevel(o); });
    // The names follow the order of the values in TBevelShape; keep the two lists in step.
    i.Prop<TBevel>("Shape", &TBevel::Shape, &TBevel::SetShape,
                   EnumType({"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"}))
        .Prop<TBevel>("Style", &TBevel::Style, &TBevel::SetStyle, EnumType({"bsLowered", "bsRaised"}));
    return i;
  }();
  return info;
}
static Classes::ClassRegistration regBevel(&TBevel::StaticClassInfo());

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
  auto* w = new BevelWidget;
  w->setFocusPolicy(Qt::NoFocus);
  // A bevel only draws; clicks and the pointer go to what lies under it.
  w->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The setters cast Handle() to BevelWidget without a check, so no other kind of widget may be
  // passed here.
  SetHandle(w);
  SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape s) {
  shape_ = s;
  if (auto* w = static_cast<BevelWidget*>(Handle())) {
    w->shape = s;
    w->update();
  }
}

void TBevel::SetStyle(TBevelStyle s) {
  style_ = s;
  if (auto* w = static_cast<BevelWidget*>(Handle())) {
    w->style = s;
    w->update();
  }
}

// ------------------------------------------------------------------ TPanel

const TClassInfo& TPanel::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TPanel", &TWinControl::StaticClassInfo(), [](TComponent* o) { return new TPanel(o); });
    using C = TPanel;
    const EnumType bevel({"bvNone", "bvLowered", "bvRaised", "bvSpace"});
    i.Prop<C>("BevelOuter", &C::BevelOuter, &C::SetBevelOuter, bevel)
        .Prop<C>("BevelInner", &C::BevelInner, &C::SetBevelInner, bevel)
        .Prop<C>("BevelWidth", &C::BevelWidth, &C::SetBevelWidth)
        .Prop<C>("BorderWidth", &C::BorderWidth, &C::SetBorderWidth)
        .Prop<C>("Alignment", &C::Alignment, &C::SetAlignment, EnumType({"taLeftJustify", "taRightJustify", "taCenter"}));
    for (const char* n : {"BorderStyle", "FullRepaint", "Locked", "UseDockManager", "DockSite"}) i.Ignored(n);
    return i;
  }();
  return info;
}
static Classes::ClassRegistration regPanel(&TPanel::StaticClassInfo());

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) {
  auto* w = new PanelWidget;
  w->setFocusPolicy(Qt::NoFocus);
  // paintEvent draws only edges and text, so Qt has to fill the background.
  w->setAutoFillBackground(true);
  SetHandle(w);
  // TWinControl starts as a tab stop; a panel is only a container.
  SetTabStop(false);
  SetBounds(0, 0, 185, 41);
}

void TPanel::SetCaption(const std::string& c) {
  TControl::SetCaption(c);
  if (auto* w = static_cast<PanelWidget*>(Handle())) {
    // PanelWidget paints the caption itself, so it needs its own copy besides the one the base
    // class handles.
    w->caption = Q(c);
    w->update();
  }
}

// Makes a setter that stores v in the control's member, mirrors it in the widget's field and
// repaints. AlignControls comes last, as AdjustClientRect reads the members just stored.
#define PANEL_SETTER(Fn, member, field, T)                              \
  void TPanel::Fn(T v) {                                                \
    member = v;                                                         \
    if (auto* w = static_cast<PanelWidget*>(Handle())) {                \
      w->field = v;                                                     \
      w->update();                                                      \
    }                                                                   \
    AlignControls();                                                    \
  }
PANEL_SETTER(SetBevelOuter, outer_, outer, TPanelBevel)
PANEL_SETTER(SetBevelInner, inner_, inner, TPanelBevel)
PANEL_SETTER(SetBevelWidth, bevelWidth_, bevelWidth, int)
PANEL_SETTER(SetBorderWidth, borderWidth_, borderWidth, int)
PANEL_SETTER(SetAlignment, alignment_, alignment, TAlignment)
#undef PANEL_SETTER

void TPanel::AdjustClientRect(int& l, int& t, int& r, int& b) const {
  // A bevel counts unless it is bvNone, so bvSpace counts too. With both bevels on, BevelWidth 2
  // and BorderWidth 3, the inset is 3 + 2 + 2 = 7 pixels on each side.
  int inset = borderWidth_ + (outer_ != bvNone ? bevelWidth_ : 0) + (inner_ != bvNone ? bevelWidth_ : 0);
  l += inset;
  t += inset;
  r -= inset;
  b -= inset;
}
