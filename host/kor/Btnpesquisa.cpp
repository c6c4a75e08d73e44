#include "Btnpesquisa.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "DefValue.h"
#include "Forms.h"
#include "KorQt.h"
#include "Sysutils.h"

// Presses the button from the keyboard: F2 on the associate control, Space or
// Enter on the button itself.
class TBtnPesquisa::KeyFilter : public QObject {
public:
  KeyFilter(TBtnPesquisa& b, QObject* parent) : QObject(parent), button_(b) {}
  void Watch(QWidget* associate) {
    if (associate_) associate_->removeEventFilter(this);
    associate_ = associate;
    if (associate_) associate_->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->modifiers() != Qt::NoModifier && k->modifiers() != Qt::KeypadModifier) return false;
    bool onButton = o == button_.Handle();
    bool hit = onButton ? (k->key() == Qt::Key_Space || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
                        : (o == associate_.data() && k->key() == Qt::Key_F2);
    if (!hit) return false;
    Forms::Dispatch([this] { button_.Press(); });
    return true;
  }

private:
  TBtnPesquisa& button_;
  QPointer<QWidget> associate_;
};

namespace {
TComponent* make(TComponent* owner) { return new TBtnPesquisa(owner); }
TBtnPesquisa& self(TComponent& c) { return static_cast<TBtnPesquisa&>(c); }
}  // namespace

const TClassInfo& TBtnPesquisa::StaticClassInfo() {
  using P = TPropInfo::Phase;
  static TClassInfo info = [] {
    const TClassInfo& parent = TSpeedButton::StaticClassInfo();
    TClassInfo i("TBtnPesquisa", &parent, make);
    i.Prop({"Associate", P::Reference, [](TComponent& c, const TDefValue& v, TReadContext& ctx) {
              TComponent* target = ctx.ResolveReference(v.AsIdent());
              auto* ctl = dynamic_cast<TControl*>(target);
              if (!ctl) throw EReadError("Associate deve ser um controle: '" + v.AsIdent() + "'");
              self(c).SetAssociate(ctl);
            }});
    i.Prop({"Title", P::Value, [](TComponent& c, const TDefValue& v, TReadContext&) { self(c).SetTitle(v.AsString()); }});
    i.Prop({"EmptyError", P::Value, [](TComponent& c, const TDefValue& v, TReadContext&) {
              self(c).SetEmptyError(v.AsString());
            }});
    i.Prop({"OnBeforePesq", P::Reference, [](TComponent& c, const TDefValue& v, TReadContext& ctx) {
              self(c).OnBeforePesq = ctx.Bind<TBeforePesqEvent>(v.AsIdent(), "TBeforePesqEvent");
            }});
    // The toolkit registers these for speed buttons and controls; only fill in
    // what it lacks.
    auto missing = [&](const char* n) { return !parent.FindProp(n); };
    if (missing("Enabled"))
      i.Prop({"Enabled", P::Value, [](TComponent& c, const TDefValue& v, TReadContext&) { self(c).SetEnabled(v.AsBoolean()); }});
    if (missing("Hint"))
      i.Prop({"Hint", P::Value, [](TComponent& c, const TDefValue& v, TReadContext&) { self(c).SetHint(v.AsString()); }});
    if (missing("ParentShowHint"))
      i.Prop({"ParentShowHint", P::Value, [](TComponent& c, const TDefValue& v, TReadContext&) {
                self(c).SetParentShowHint(v.AsBoolean());
              }});
    if (missing("Glyph"))
      i.Prop({"Glyph", P::Value, [](TComponent& c, const TDefValue& v, TReadContext&) {
                TBitmap b;
                b.LoadFromBmpData(v.AsBinary());
                self(c).SetGlyph(b);
              }});
    if (missing("NumGlyphs"))
      i.Prop({"NumGlyphs", P::Value, [](TComponent& c, const TDefValue& v, TReadContext&) {
                self(c).SetNumGlyphs(static_cast<int>(v.AsInteger()));
              }});
    if (missing("OnClick"))
      i.Prop({"OnClick", P::Reference, [](TComponent& c, const TDefValue& v, TReadContext& ctx) {
                self(c).OnClick = ctx.Bind<TNotifyEvent>(v.AsIdent(), "TNotifyEvent");
              }});
    return i;
  }();
  return info;
}

namespace {
const Classes::ClassRegistration reg(&TBtnPesquisa::StaticClassInfo());
}

TBtnPesquisa::TBtnPesquisa(TComponent* AOwner) : TSpeedButton(AOwner) {
  if (QWidget* w = Handle()) {
    // Reachable by click (and then Space/Enter), never by Tab: the tab order
    // belongs to the fields.
    w->setFocusPolicy(Qt::ClickFocus);
    filter_ = new KeyFilter(*this, w);
    w->installEventFilter(filter_);
  }
}

// The filter is a child of the button's widget and goes with it.
TBtnPesquisa::~TBtnPesquisa() = default;

void TBtnPesquisa::SetAssociate(TControl* c) {
  associate_ = c;
  if (filter_) filter_->Watch(c ? c->Handle() : nullptr);
}

void TBtnPesquisa::Click() {
  if (Loading() || !Enabled()) return;
  bool go = true;
  if (OnBeforePesq) OnBeforePesq(this, go);
  if (go) TSpeedButton::Click();
}
