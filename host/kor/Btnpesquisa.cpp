#include "Btnpesquisa.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "DefValue.h"
#include "Forms.h"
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
}  // namespace

const TClassInfo& TBtnPesquisa::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TBtnPesquisa", &TSpeedButton::StaticClassInfo(), make);
    using C = TBtnPesquisa;
    i.Prop<C>("Associate", &C::Associate, &C::SetAssociate, RefType<TControl>{"um controle"})
        .Prop<C>("Title", &C::Title, &C::SetTitle)
        .Prop<C>("EmptyError", &C::EmptyError, &C::SetEmptyError)
        .Event<C>("OnBeforePesq", &C::OnBeforePesq, "TBeforePesqEvent");
    return i;
  }();
  return info;
}

namespace {
const Classes::ClassRegistration reg(&TBtnPesquisa::StaticClassInfo());
}

TBtnPesquisa::TBtnPesquisa(TComponent* AOwner) : TSpeedButton(AOwner) {
  if (QWidget* w = Handle()) {
    // Like every speed button it takes no focus, by click or by Tab: a click
    // leaves the field being typed in current (its exit check comes when the
    // user leaves it). Space/Enter reach it only when code gives it the focus.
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
