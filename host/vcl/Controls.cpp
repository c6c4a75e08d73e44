/*
 * Keeps a tree of controls in step with the Qt widgets behind them. Setters record a value in the
 * control first and pass it to the widget if there is one, and SetHandle replays the recorded
 * state onto a new widget, so properties can be set before the widget exists. Font and hint
 * changes run down the tree, each child deciding whether it follows its parent, while changes of
 * bounds, alignment or visibility make the container lay out its aligned children again. Qt events
 * come back through ControlEvents, which turns them into OnEnter, OnExit, a new layout or the
 * pop-up menu.
 */
#include "Controls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QHash>
#include <QWidget>

#include <algorithm>

#include "DefValue.h"
#include "Forms.h"
#include "Sysutils.h"
#include "VclQt.h"

namespace {
// SetHandle adds the entries; they go when the widget is replaced, when its control is destroyed
// or when Qt deletes the widget, so a lookup does not yield a control through a widget that is
// gone.
QHash<const QWidget*, TControl*>& widgetMap() {
  static QHash<const QWidget*, TControl*> m;
  return m;
}

// Relays the widget's events to the control. It is the control's first
// member to go, so no event reaches a control that is half destroyed.
class ControlEvents : public QObject {
public:
  explicit ControlEvents(TControl* c) : c_(c) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    // A control without a widget has a null Handle, which never equals the sender, so its events
    // pass through untouched. Returning false leaves the event to Qt's normal handling.
    if (o != c_->Handle()) return false;
    switch (e->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut: {
        auto* wc = dynamic_cast<TWinControl*>(c_);
        if (!wc || Vcl::EventsBlocked(c_)) break;
        auto reason = static_cast<QFocusEvent*>(e)->reason();
        // Switching windows or opening a menu leaves the control current.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
        // A form that is closing or hiding takes its focus away with it: the
        // user did not leave the control, so it is not checked again.
        if (e->type() == QEvent::FocusOut && !c_->Handle()->isVisible()) break;
        if (e->type() == QEvent::FocusIn) {
          // Dispatch runs the handler at once and ends its exceptions there, so none unwinds
          // through Qt's event delivery.
          if (wc->OnEnter) Forms::Dispatch([wc] { wc->OnEnter(wc); });
        } else {
          if (wc->OnExit) Forms::Dispatch([wc] { wc->OnExit(wc); });
        }
        break;
      }
      case QEvent::Resize:
        if (auto* wc = dynamic_cast<TWinControl*>(c_)) wc->AlignControls();
        break;
      case QEvent::ContextMenu:
        if (c_->PopupMenu() && Vcl::PopupAlive(c_->PopupMenu()) && !Vcl::EventsBlocked(c_)) {
          auto pos = static_cast<QContextMenuEvent*>(e)->globalPos();
          TComponent* m = c_->PopupMenu();
          Forms::Dispatch([m, pos] { Vcl::PopupMenuAt(m, pos.x(), pos.y()); });
          // Consumes the event once the menu has been shown. Without a usable menu the event goes
          // on to Qt, which can offer it to the parent widget.
          return true;
        }
        break;
      default:
        break;
    }
    return false;
  }

private:
  TControl* c_;
};

// Keeps the part before the first bar: "Save|Saves the file" gives "Save", a text without a bar
// comes back whole, and one that starts with a bar gives an empty string.
std::string ShortHint(const std::string& h) {
  auto bar = h.find('|');
  return bar == std::string::npos ? h : h.substr(0, bar);
}

// A part of the control's font as a property of its own ("Font.Name").
template <class V>
auto FontGet(V TFont::*part) {
  return [part](const TControl& c) { return c.Font().*part; };
}
template <class V>
auto FontSet(V TFont::*part) {
  // Changes one field on a copy and goes through SetFont, so writing a single part such as
  // Font.Name also turns ParentFont off and hands the whole font to the children that follow it.
  return [part](TControl& c, V v) {
    TFont f = c.Font();
    f.*part = std::move(v);
    c.SetFont(f);
  };
}
}  // namespace

namespace Vcl {
// Matches the control's own widget exactly. A widget nested inside it gives nullptr, so a caller
// that starts from the focused widget has to climb through the parent widgets.
TControl* ControlOfWidget(const QWidget* w) { return widgetMap().value(w, nullptr); }
}  // namespace Vcl

// ---------------------------------------------------------------- TControl

const TClassInfo& TControl::StaticClassInfo() {
  // Built once, on the first call; asking for the parent's table builds that one first. Setters
  // that are virtual, such as SetCaption, are reached through member pointers, so the override of
  // the object's real class runs.
  static TClassInfo info = [] {
    TClassInfo i("TControl", &TComponent::StaticClassInfo());
    using C = TControl;
    i.Prop<C>("Left", &C::Left, &C::SetLeft)
        .Prop<C>("Top", &C::Top, &C::SetTop)
        .Prop<C>("Width", &C::Width, &C::SetWidth)
        .Prop<C>("Height", &C::Height, &C::SetHeight)
        .Prop<C>("Align", &C::Align, &C::SetAlign, EnumType({"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"}))
        .Prop<C>("Enabled", &C::Enabled, &C::SetEnabled)
        .Prop<C>("Visible", &C::Visible, &C::SetVisible)
        .Prop<C>("Hint", &C::Hint, &C::SetHint)
        .Prop<C>("ShowHint", &C::ShowHint, &C::SetShowHint)
        .Prop<C>("ParentShowHint", &C::ParentShowHint, &C::SetParentShowHint)
        .Prop<C>("Color", &C::Color, &C::SetColor, ColorType())
        .Prop<C>("Font.Name", FontGet(&TFont::Name), FontSet(&TFont::Name))
        .Prop<C>("Font.Height", FontGet(&TFont::Height), FontSet(&TFont::Height))
        .Prop<C>("Font.Color", FontGet(&TFont::Color), FontSet(&TFont::Color), ColorType())
        .Prop<C>("Font.Charset", FontGet(&TFont::Charset), FontSet(&TFont::Charset), CharsetType())
        .Prop<C>("Font.Style", [](const C& c) { return FontStyleBits(c.Font()); },
                 [](C& c, unsigned bits) {
                   TFont f = c.Font();
                   SetFontStyleBits(f, bits);
                   c.SetFont(f);
                 },
                 FontStyleType())
        .Prop<C>("ParentFont", &C::ParentFont, &C::SetParentFont)
        .Prop<C>("Caption", &C::Caption, &C::SetCaption)
        .Prop<C>("PopupMenu", &C::PopupMenu, &C::SetPopupMenu, RefType<TComponent>())
        .Event<C>("OnClick", &C::OnClick);
    // Looks the definitions carry that this toolkit draws one way only.
    for (const char* n : {"ParentColor", "Ctl3D", "ParentCtl3D", "Cursor", "HelpContext", "DragMode",
                          "DragCursor", "ParentBiDiMode", "BiDiMode", "Constraints.MinWidth",
                          "Constraints.MinHeight", "Constraints.MaxWidth", "Constraints.MaxHeight",
                          "Anchors", "Transparent", "Layout", "WordWrap", "Alignment"})
      i.Ignored(n);
    return i;
  }();
  return info;
}

// The event object exists before a derived constructor calls SetHandle, which needs it as event
// filter and as connection context.
TControl::TControl(TComponent* AOwner) : TComponent(AOwner), events_(new ControlEvents(this)) {}

TControl::~TControl() {
  Vcl::MarkDying(this);
  // Takes the event filter and the connections made in its context along, including the destroyed
  // handler of SetHandle. That is why the map entry is removed by hand below.
  delete events_;
  events_ = nullptr;
  if (parent_) parent_->RemoveControl(this);
  parent_ = nullptr;
  if (widget_) {
    widgetMap().remove(widget_);
    QWidget* w = widget_;
    // Cleared before the deletion, so whatever runs while the widget goes finds a control without
    // a Handle.
    widget_ = nullptr;
    delete w;
  }
  Vcl::UnmarkDying(this);
}

// Takes ownership of the widget and deletes the one it replaces. Null leaves the control without a
// widget; its recorded properties stay and are applied to the next one.
void TControl::SetHandle(QWidget* w) {
  if (widget_) {
    widgetMap().remove(widget_);
    delete widget_;
  }
  widget_ = w;
  if (!w) return;
  widgetMap().insert(w, this);
  // Qt may delete the widget on its own (its parent going first); the
  // control then simply has none.
  QObject::connect(w, &QObject::destroyed, events_, [this, w] {
    // The widget is already being torn down here, so its address serves just as a key. The
    // comparison keeps a newer widget in place if the one that went is no longer the current one.
    widgetMap().remove(w);
    if (widget_ == w) widget_ = nullptr;
  });
  w->installEventFilter(events_);
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  w->setContextMenuPolicy(Qt::DefaultContextMenu);
  if (!w->parentWidget()) w->hide();
  w->setGeometry(left_, top_, width_, height_);
  w->setEnabled(enabled_);
  // These two are virtual. When SetHandle is called from a constructor, they reach the version of
  // the class under construction, not that of a class derived further.
  FontChanged();
  ColorChanged();
  UpdateHint();
  UpdateAccessibleName();
}

// Climbs to the topmost control: a form yields itself, and a tree whose top is not a form yields
// nullptr.
TCustomForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

void TControl::SetParent(TWinControl* p) {
  if (p == parent_) return;
  // Climbs from the new parent before anything is changed, so neither the control itself nor one
  // of its descendants can become its parent, and a refusal leaves the tree as it was.
  for (TControl* a = p; a; a = a->parent_)
    if (a == this) throw Exception("Um controle não pode ser pai de si mesmo.");
  if (parent_) parent_->RemoveControl(this);
  parent_ = p;
  if (p) p->InsertControl(this);
  if (widget_) {
    QWidget* pw = p ? p->ClientHandle() : nullptr;
    widget_->setParent(pw);
    // Qt hides a widget and moves it to the origin when its parent changes, so bounds and
    // visibility are set again. With no parent it stays hidden, as showing it would open a
    // separate window.
    widget_->setGeometry(left_, top_, width_, height_);
    if (pw) widget_->setVisible(visible_);
  }
  if (p && parentFont_) ParentFontChanged(p->Font());
  ParentShowHintChanged();
  if (p) {
    if (align_ != alNone) p->AlignControls();
    // Skipped while events are blocked, as the walk covers the whole tree; a form rebuilds the
    // chain once in its Loaded.
    if (!Vcl::EventsBlocked(this)) p->UpdateTabChain();
  }
}

void TControl::SetParentComponent(TComponent* p) {
  if (!p) {
    SetParent(nullptr);
    return;
  }
  auto* wc = dynamic_cast<TWinControl*>(p);
  if (!wc)
    throw EReadError("O controle '" + Name() + "' não pode ficar dentro de '" + p->Name() + "' (" + p->ClassName() + ")");
  SetParent(wc);
}

TComponent* TControl::GetParentComponent() const { return parent_; }

void TControl::SetBounds(int l, int t, int w, int h) {
  left_ = l;
  top_ = t;
  width_ = w < 0 ? 0 : w;
  height_ = h < 0 ? 0 : h;
  if (widget_) widget_->setGeometry(left_, top_, width_, height_);
  // An aligned control that is moved goes back to its place, and a new height of an alTop control
  // shifts its neighbours. AlignControls itself calls SetBounds on the children; its aligning_
  // flag ends that recursion.
  if (parent_ && align_ != alNone) parent_->AlignControls();
  if (auto* wc = dynamic_cast<TWinControl*>(this)) wc->AlignControls();
}

void TControl::SetAlign(TAlign a) {
  align_ = a;
  if (parent_) parent_->AlignControls();
}

void TControl::SetEnabled(bool b) {
  // Records the control's own state alone. Qt also disables the widgets inside, but the children's
  // flags stay as they are, so CanFocus has to look at every ancestor.
  enabled_ = b;
  if (widget_) widget_->setEnabled(b);
}

void TControl::SetVisible(bool b) {
  visible_ = b;
  if (widget_ && widget_->parentWidget()) widget_->setVisible(b);
  if (parent_ && align_ != alNone) parent_->AlignControls();
}

void TControl::SetHint(const std::string& h) {
  hint_ = h;
  UpdateHint();
  UpdateAccessibleName();
}

void TControl::SetShowHint(bool b) {
  showHint_ = b;
  // An explicit value detaches the control from its parent, so setting ShowHint after
  // ParentShowHint undoes the latter.
  parentShowHint_ = false;
  ParentShowHintChanged();
}

void TControl::SetParentShowHint(bool b) {
  parentShowHint_ = b;
  ParentShowHintChanged();
}

bool TControl::EffectiveShowHint() const {
  if (parentShowHint_ && parent_) return parent_->EffectiveShowHint();
  return showHint_;
}

void TControl::UpdateHint() {
  if (widget_) widget_->setToolTip(EffectiveShowHint() ? Vcl::Q(ShortHint(hint_)) : QString());
}

void TControl::ParentShowHintChanged() {
  // Visits the whole subtree, including children with a setting of their own: for those
  // EffectiveShowHint gives the same answer and the tooltip is merely set again.
  UpdateHint();
  if (auto* wc = dynamic_cast<TWinControl*>(this))
    for (int i = 0; i < wc->ControlCount(); ++i) wc->Controls(i)->ParentShowHintChanged();
}

void TControl::SetColor(TColor c) {
  color_ = c;
  ColorChanged();
}

void TControl::ColorChanged() {
  if (!widget_) return;
  const QColor c = Vcl::ToQColor(color_);
  Vcl::SetPaletteColors(widget_, {{QPalette::Window, c}, {QPalette::Button, c}});
}

void TControl::SetFont(const TFont& f) {
  font_ = f;
  // Must be off before later changes of the parent's font arrive, or they would overwrite this
  // one.
  parentFont_ = false;
  FontChanged();
  if (auto* wc = dynamic_cast<TWinControl*>(this))
    for (int i = 0; i < wc->ControlCount(); ++i) wc->Controls(i)->ParentFontChanged(font_);
}

void TControl::SetParentFont(bool b) {
  // Turning it off keeps the font the control has now. Turning it on without a parent changes
  // nothing yet; SetParent brings the font later.
  parentFont_ = b;
  if (b && parent_) ParentFontChanged(parent_->Font());
}

void TControl::ParentFontChanged(const TFont& f) {
  // A control with its own font ends the walk here, so its children keep following it and not the
  // outer container.
  if (!parentFont_) return;
  font_ = f;
  FontChanged();
  if (auto* wc = dynamic_cast<TWinControl*>(this))
    for (int i = 0; i < wc->ControlCount(); ++i) wc->Controls(i)->ParentFontChanged(font_);
}

void TControl::FontChanged() {
  if (!widget_) return;
  widget_->setFont(Vcl::ToQFont(font_));
  const QColor fc = Vcl::ToQColor(font_.Color);
  Vcl::SetPaletteColors(widget_, {{QPalette::WindowText, fc}, {QPalette::Text, fc}, {QPalette::ButtonText, fc}});
}

void TControl::SetCaption(const std::string& c) {
  caption_ = c;
  UpdateAccessibleName();
}

std::string TControl::AccessibleName() const {
  std::string s = Vcl::StripAccel(caption_);
  if (!s.empty()) return s;
  s = Vcl::StripAccel(accessibleLabel_);
  if (!s.empty()) return s;
  return ShortHint(hint_);
}

void TControl::SetAccessibleLabel(const std::string& labelCaption) {
  accessibleLabel_ = labelCaption;
  UpdateAccessibleName();
}

void TControl::UpdateAccessibleName() {
  if (!widget_) return;
  widget_->setAccessibleName(Vcl::Q(AccessibleName()));
  widget_->setAccessibleDescription(Vcl::Q(ShortHint(hint_)));
}

void TControl::Click() {
  if (Vcl::EventsBlocked(this) || !OnClick) return;
  OnClick(this);
}

void TControl::SetPopupMenu(TComponent* m) { popupMenu_ = m; }

// ------------------------------------------------------------- TWinControl

const TClassInfo& TWinControl::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TWinControl", &TControl::StaticClassInfo());
    using C = TWinControl;
    i.Prop<C>("TabOrder", &C::TabOrder, &C::SetTabOrder)
        .Prop<C>("TabStop", &C::TabStop, &C::SetTabStop)
        .Event<C>("OnEnter", &C::OnEnter)
        .Event<C>("OnExit", &C::OnExit);
    return i;
  }();
  return info;
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

void TWinControl::Loaded() {
  TControl::Loaded();
  AlignControls();
}

TWinControl::~TWinControl() {
  // Marked here as well as in the base destructor, because the children are freed before that one
  // runs.
  Vcl::MarkDying(this);
  DestroyControls();
}

void TWinControl::DestroyControls() {
  while (!controls_.empty()) {
    TControl* c = controls_.back();
    controls_.pop_back();
    // The child is unlinked before it is deleted, so its destructor finds no parent and does not
    // search this list again. The count is corrected here in place of RemoveControl.
    if (c->winChild_) --winControls_;
    c->winChild_ = false;
    c->parent_ = nullptr;
    delete c;
  }
}

// A control comes here from SetParent, which takes it from its earlier
// parent first: it is never in the list already. The children that take
// part in the tab order are counted as they come and go, so that a form of
// many controls is built in time proportional to their number.
void TWinControl::InsertControl(TControl* c) {
  controls_.push_back(c);
  if (auto* wc = dynamic_cast<TWinControl*>(c)) {
    // A child without a tab order goes last: with two window children present it gets 2. An order
    // that was set before insertion is kept.
    if (wc->tabOrder_ < 0) wc->tabOrder_ = winControls_;
    ++winControls_;
    c->winChild_ = true;
  }
}

void TWinControl::RemoveControl(TControl* c) {
  // The last inserted goes first, as the destructor frees them.
  auto it = std::find(controls_.rbegin(), controls_.rend(), c);
  if (it == controls_.rend()) return;
  // Turns the reverse iterator into a forward one at the same element; base() alone would point
  // one past it. In [a, b, c] with b found, it.base() is c and next(it).base() is b.
  controls_.erase(std::next(it).base());
  if (c->winChild_) --winControls_;
  c->winChild_ = false;
}

void TWinControl::SetChildOrder(TComponent* child, int order) {
  auto* c = dynamic_cast<TControl*>(child);
  if (!c) return;
  auto it = std::find(controls_.begin(), controls_.end(), c);
  if (it == controls_.end()) return;
  controls_.erase(it);
  if (order < 0) order = 0;
  // Checked after the removal, so the size itself means the end: in [a, b, c], moving a to 5 is
  // cut to 2 and gives [b, c, a].
  if (order > static_cast<int>(controls_.size())) order = static_cast<int>(controls_.size());
  controls_.insert(controls_.begin() + order, c);
  // Later children paint over earlier ones.
  for (TControl* o : controls_)
    if (o->Handle()) o->Handle()->raise();
}

std::vector<TWinControl*> TWinControl::TabList() const {
  std::vector<TWinControl*> out;
  for (TControl* c : controls_)
    if (auto* wc = dynamic_cast<TWinControl*>(c)) out.push_back(wc);
  std::stable_sort(out.begin(), out.end(), [](TWinControl* a, TWinControl* b) {
    // As unsigned, -1 becomes the largest value, so children without an order come last. Equal
    // orders keep the order of the child list.
    unsigned ka = static_cast<unsigned>(a->tabOrder_), kb = static_cast<unsigned>(b->tabOrder_);
    return ka < kb;
  });
  return out;
}

void TWinControl::SetTabOrder(int v) {
  TWinControl* p = Parent();
  // While a form is read the values arrive in any order; the list sorts
  // them once every sibling is there.
  if (!p || Vcl::EventsBlocked(this)) {
    tabOrder_ = v;
    return;
  }
  std::vector<TWinControl*> list = p->TabList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // Negative or too large positions mean the end. With A, B, C at 0, 1, 2, setting C to 0 gives C,
  // A, B, and the renumbering below leaves the siblings with consecutive orders without
  // duplicates.
  size_t at = v < 0 || static_cast<size_t>(v) > list.size() ? list.size() : static_cast<size_t>(v);
  list.insert(list.begin() + static_cast<long>(at), this);
  for (size_t i = 0; i < list.size(); ++i) list[i]->tabOrder_ = static_cast<int>(i);
  p->UpdateTabChain();
}

void TWinControl::SetTabStop(bool b) {
  tabStop_ = b;
  if (QWidget* w = Handle()) {
    if (b) w->setFocusPolicy(Qt::StrongFocus);
    else if (w->focusPolicy() != Qt::NoFocus) w->setFocusPolicy(Qt::ClickFocus);
  }
  if (!Vcl::EventsBlocked(this)) UpdateTabChain();
}

void TWinControl::CollectTabChain(std::vector<QWidget*>& out) const {
  for (TWinControl* c : TabList()) {
    // Depth first: a container comes before its children, and one that is no tab stop still
    // contributes them. Hidden and disabled controls are included, so the chain need not change
    // when they are shown or enabled.
    if (c->tabStop_ && c->Handle()) out.push_back(c->Handle());
    c->CollectTabChain(out);
  }
}

TWinControl* TWinControl::FirstTabStop() const {
  std::vector<QWidget*> chain;
  CollectTabChain(chain);
  for (QWidget* w : chain)
    if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
      if (auto* c = dynamic_cast<TWinControl*>(Vcl::ControlOfWidget(w)); c && c->CanFocus()) return c;
  return nullptr;
}

void TWinControl::UpdateTabChain() {
  const TWinControl* root = this;
  while (root->Parent()) root = root->Parent();
  std::vector<QWidget*> chain;
  root->CollectTabChain(chain);
  for (size_t i = 1; i < chain.size(); ++i)
    if (chain[i - 1]->window() == chain[i]->window()) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

bool TWinControl::CanFocus() const {
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return ParentForm() != nullptr && Handle() != nullptr;
}

bool TWinControl::Focused() const { return Handle() && Handle()->hasFocus(); }

void TWinControl::SetFocus() {
  if (!CanFocus()) throw Exception("Não é possível dar o foco a um controle desabilitado ou invisível.");
  // Activation comes before the focus moves: an OnActivate handler may run inside this call, and a
  // focus it sets is replaced by the one requested here.
  if (TCustomForm* f = ParentForm()) Vcl::ActivateFormWindow(f);
  Handle()->setFocus(Qt::OtherFocusReason);
}

void TWinControl::AdjustClientRect(int&, int&, int&, int&) const {}

void TWinControl::AlignControls() {
  QWidget* cw = ClientHandle();
  // aligning_ is set while the passes run, since each SetBounds below asks for a new layout of
  // this same container.
  if (aligning_ || !cw || Loading()) return;
  bool any = false;
  for (TControl* c : controls_) any = any || c->Align() != alNone;
  if (!any) return;
  aligning_ = true;
  // The free rectangle, which each placed child cuts down. In 300 by 200, an alTop child 30 high
  // gets (0, 0, 300, 30), an alLeft child 50 wide then gets (0, 30, 50, 170), and alClient is left
  // with (50, 30, 250, 170).
  int l = 0, t = 0, r = cw->width(), b = cw->height();
  AdjustClientRect(l, t, r, b);
  auto pass = [&](TAlign a, auto less) {
    std::vector<TControl*> list;
    for (TControl* c : controls_)
      if (c->Align() == a && c->Visible()) list.push_back(c);
    std::stable_sort(list.begin(), list.end(), less);
    for (TControl* c : list) {
      switch (a) {
        case alTop: c->SetBounds(l, t, r - l, c->Height()); t += c->Height(); break;
        case alBottom: c->SetBounds(l, b - c->Height(), r - l, c->Height()); b -= c->Height(); break;
        case alLeft: c->SetBounds(l, t, c->Width(), b - t); l += c->Width(); break;
        case alRight: c->SetBounds(r - c->Width(), t, c->Width(), b - t); r -= c->Width(); break;
        case alClient: c->SetBounds(l, t, r - l, b - t); break;
        default: break;
      }
    }
  };
  // The present positions decide the stacking from each edge inwards, so repeated layouts keep the
  // order; ties keep the child order. alClient comes last because it takes what the others leave,
  // and several such children share one rectangle.
  pass(alTop, [](TControl* x, TControl* y) { return x->Top() < y->Top(); });
  pass(alBottom, [](TControl* x, TControl* y) { return x->Top() > y->Top(); });
  pass(alLeft, [](TControl* x, TControl* y) { return x->Left() < y->Left(); });
  pass(alRight, [](TControl* x, TControl* y) { return x->Left() > y->Left(); });
  pass(alClient, [](TControl*, TControl*) { return false; });
  aligning_ = false;
}

// ---------------------------------------------------------- TGraphicControl

const TClassInfo& TGraphicControl::StaticClassInfo() {
  static TClassInfo info("TGraphicControl", &TControl::StaticClassInfo());
  return info;
}

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}

namespace Vcl {
QPalette ClassicPalette() {
  QPalette p = QApplication::palette();
  const QColor face = ToQColor(clBtnFace), text = ToQColor(TFont().Color);
  // Without a group, setColor writes the active, inactive and disabled colours alike, so the grey
  // for disabled text has to be set after these.
  p.setColor(QPalette::Window, face);
  p.setColor(QPalette::Button, face);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Base, ToQColor(clWindow));
  // Disabled entries and controls read grey, as they always did.
  for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, r, ToQColor(clGrayText));
  return p;
}

void SetPaletteColors(QWidget* w, std::initializer_list<std::pair<QPalette::ColorRole, QColor>> colors) {
  // Starts from the widget's present palette, so roles that are not listed keep their colours:
  // FontChanged and ColorChanged each set their own without undoing the other's.
  QPalette p = w->palette();
  // A control's own text colour is that of its enabled states: disabled,
  // its text is the grey of every disabled control.
  const auto groups = [](QPalette::ColorRole role) {
    const bool text = role == QPalette::WindowText || role == QPalette::Text || role == QPalette::ButtonText;
    return text ? std::vector<QPalette::ColorGroup>{QPalette::Active, QPalette::Inactive}
                : std::vector<QPalette::ColorGroup>{QPalette::Active, QPalette::Inactive, QPalette::Disabled};
  };
  bool same = true;
  for (const auto& [role, c] : colors)
    for (QPalette::ColorGroup g : groups(role)) same = same && p.color(g, role) == c;
  // Nothing to change, so the widget is spared a palette assignment and the change events that go
  // with it.
  if (same) return;
  for (const auto& [role, c] : colors)
    for (QPalette::ColorGroup g : groups(role)) p.setColor(g, role, c);
  // Colours that come back to the classic ones (a control's class default
  // set after its first colours) give the palette up again.
  if (p == QApplication::palette(w)) {
    // An empty palette makes the widget inherit again. Qt sets the attribute when a widget is
    // given a palette of its own; without it there is nothing to give up.
    if (w->testAttribute(Qt::WA_SetPalette)) w->setPalette(QPalette());
    return;
  }
  w->setPalette(p);
}
}  // namespace Vcl
