/*
 * Wraps Qt widgets as the toolkit's label, group box, radio button, edit and combo box. A
 * constructor makes the widget, hands it to SetHandle, then sets defaults and, where the user can
 * act on it, connects its signals. Text, selection and check state live in the widget: setters
 * write them there, getters read them back, and both cope with a null Handle(). The user's actions
 * reach the handlers through Forms::Dispatch unless EventsBlocked says no. StaticClassInfo lists
 * the properties that a form definition can set, and the static registrations enter the classes
 * before any form is read.
 */
#include "StdCtrls.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QRegularExpression>

#include "DefValue.h"
#include "Forms.h"
#include "VclQt.h"

using namespace Vcl;

namespace {
// A group box drawn as the screens were designed: an etched frame whose
// top line runs through the middle of the caption, in the box's own font.
class VclGroupBox : public QGroupBox {
public:
  using QGroupBox::QGroupBox;

protected:
  // The base paintEvent is not called, so the Qt style's own frame and title never appear. With a
  // font 13 pixels high, y is 6: the caption fills rows 0 to 12 and the frame's top line runs
  // along row 6.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QFontMetrics fm(font());
    int th = fm.height();
    int y = th / 2;
    QRect r = rect();
    QColor shadow = ToQColor(clSystemColor | 16), light = ToQColor(clSystemColor | 20);
    p.setPen(shadow);
    // drawRect with a one-pixel pen covers one pixel more than the given size. In a box 185 wide,
    // the dark frame takes columns 0 to 183 and the light one, shifted by one, columns 1 to 184,
    // so both stay inside the widget.
    p.drawRect(QRect(r.left(), y, r.width() - 2, r.height() - y - 2));
    p.setPen(light);
    p.drawRect(QRect(r.left() + 1, y + 1, r.width() - 2, r.height() - y - 2));
    QString t = title();
    if (!t.isEmpty()) {
      QString plain = t;
      // Measures what will be seen: a single '&' goes and a doubled one leaves one, so "&Dados"
      // becomes "Dados" and "A && B" becomes "A & B".
      plain.remove(QRegularExpression("&(?!&)"));
      int tw = fm.horizontalAdvance(plain);
      QRect tr(8, 0, tw + 2, th);
      // Erases the frame lines behind the caption, so it must come after both rectangles and
      // before the text. The two extra pixels leave a gap of one on either side.
      p.fillRect(tr, palette().color(QPalette::Window));
      p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
      p.drawText(tr.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, t);
    }
  }
};

// Qt refuses to clear the checked button of an exclusive set; the toolkit's
// Checked False does clear it, leaving none checked.
void ForceUnchecked(QRadioButton* b) {
  bool excl = b->autoExclusive();
  // Taking the button out of its set for one call lets Qt clear it. The old setting is put back so
  // that a later selection still clears the siblings.
  b->setAutoExclusive(false);
  b->setChecked(false);
  b->setAutoExclusive(excl);
}

}  // namespace

// ------------------------------------------------------------------ TLabel

const TClassInfo& TLabel::StaticClassInfo() {
  // Built on the first call, not at a fixed point of start-up, so the base class's info is ready
  // whichever registration runs first.
  static TClassInfo info = [] {
    TClassInfo i("TLabel", &TGraphicControl::StaticClassInfo(), [](TComponent* o) { return new TLabel(o); });
    using C = TLabel;
    i.Prop<C>("AutoSize", &C::AutoSize, &C::SetAutoSize)
        .Prop<C>("Alignment", &C::Alignment, &C::SetAlignment, EnumType({"taLeftJustify", "taRightJustify", "taCenter"}))
        .Prop<C>("FocusControl", &C::FocusControl, &C::SetFocusControl, RefType<TWinControl>{"um controle com janela"});
    return i;
  }();
  return info;
}
static Classes::ClassRegistration regLabel(&TLabel::StaticClassInfo());

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  auto* l = new QLabel;
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  l->setFocusPolicy(Qt::NoFocus);
  SetHandle(l);
  SetBounds(0, 0, 65, 13);
}

void TLabel::ApplyText() {
  auto* l = static_cast<QLabel*>(Handle());
  if (!l) return;
  // With a focus control the '&' marks the accelerator that moves to it;
  // without one it is only hidden, as the toolkit always did.
  if (focusControl_ && focusControl_->Handle()) {
    l->setText(Q(caption_));
    l->setBuddy(focusControl_->Handle());
  } else {
    l->setBuddy(nullptr);
    l->setText(Q(StripAccel(caption_)));
  }
}

void TLabel::FitToText() {
  auto* l = static_cast<QLabel*>(Handle());
  // The width comes from the caption without its accelerator mark, and an empty caption gives
  // width 0. Left and Top are kept, so even a right-aligned label grows to the right.
  if (!autoSize_ || !l) return;
  QFontMetrics fm(l->font());
  int w = fm.horizontalAdvance(Q(StripAccel(caption_)));
  SetBounds(Left(), Top(), w, fm.height());
}

void TLabel::SetCaption(const std::string& c) {
  // The base call comes first because ApplyText and FitToText work from caption_, not from the
  // argument.
  TControl::SetCaption(c);
  ApplyText();
  FitToText();
  if (focusControl_) focusControl_->SetAccessibleLabel(c);
}

void TLabel::FontChanged() {
  TControl::FontChanged();
  FitToText();
}

void TLabel::SetAutoSize(bool b) {
  // Turning it off keeps the present size, as FitToText then returns early.
  autoSize_ = b;
  FitToText();
}

void TLabel::SetAlignment(TAlignment a) {
  alignment_ = a;
  if (auto* l = static_cast<QLabel*>(Handle()))
    l->setAlignment(Qt::AlignTop | (a == taCenter ? Qt::AlignHCenter : a == taRightJustify ? Qt::AlignRight : Qt::AlignLeft));
}

void TLabel::SetFocusControl(TWinControl* c) {
  // Setting the same control again must not add another destroyed connection.
  if (focusControl_ == c) return;
  if (focusControl_) focusControl_->SetAccessibleLabel("");
  focusControl_ = c;
  if (c) {
    c->SetAccessibleLabel(caption_);
    // The label must not keep a control that is freed before it.
    if (c->Handle())
      QObject::connect(c->Handle(), &QObject::destroyed, EventContext(), [this, c] {
        // Connections to earlier controls stay in place, so the slot acts only if the dying
        // control is still the current one. The pointer is cleared before ApplyText, which would
        // otherwise ask that control for its handle.
        if (focusControl_ == c) {
          focusControl_ = nullptr;
          ApplyText();
        }
      });
  }
  ApplyText();
}

// --------------------------------------------------------------- TGroupBox

const TClassInfo& TGroupBox::StaticClassInfo() {
  static TClassInfo info("TGroupBox", &TWinControl::StaticClassInfo(), [](TComponent* o) { return new TGroupBox(o); });
  return info;
}
static Classes::ClassRegistration regGroupBox(&TGroupBox::StaticClassInfo());

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner) {
  auto* g = new VclGroupBox;
  g->setFocusPolicy(Qt::NoFocus);
  SetHandle(g);
  SetTabStop(false);
  SetBounds(0, 0, 185, 105);
}

void TGroupBox::SetCaption(const std::string& c) {
  TControl::SetCaption(c);
  if (auto* g = static_cast<QGroupBox*>(Handle())) {
    g->setTitle(Q(c));
    g->update();
  }
}

QWidget* TGroupBox::ClientHandle() const { return Handle(); }

void TGroupBox::AdjustClientRect(int& l, int& t, int& r, int& b) const {
  // Room for the caption at the top and for the two frame lines on the other sides. A rectangle of
  // 0, 0, 185, 105 with a 13-pixel font becomes 2, 13, 183, 103.
  int th = Handle() ? QFontMetrics(Handle()->font()).height() : 13;
  l += 2;
  t += th;
  r -= 2;
  b -= 2;
}

// ------------------------------------------------------------ TRadioButton

const TClassInfo& TRadioButton::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TRadioButton", &TWinControl::StaticClassInfo(), [](TComponent* o) { return new TRadioButton(o); });
    i.Prop<TRadioButton>("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked);
    return i;
  }();
  return info;
}
static Classes::ClassRegistration regRadio(&TRadioButton::StaticClassInfo());

TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner) {
  auto* b = new QRadioButton;
  b->setAutoExclusive(true);
  SetHandle(b);
  // Only the selected button of a set is a tab stop: Tab enters the set at
  // its selection and the arrow keys move within it.
  SetTabStop(false);
  SetBounds(0, 0, 113, 17);
  // Qt emits clicked for a user's click but not for setChecked, so SetChecked calls Click itself
  // and neither path raises it twice.
  QObject::connect(b, &QAbstractButton::clicked, EventContext(), [this](bool) {
    if (EventsBlocked(this)) return;
    SetTabStop(true);
    Forms::Dispatch([this] { Click(); });
  });
  // A sibling's selection clears this one; it stops being the tab stop.
  QObject::connect(b, &QAbstractButton::toggled, EventContext(), [this](bool on) {
    if (!on && TabStop()) SetTabStop(false);
  });
}

void TRadioButton::SetCaption(const std::string& c) {
  TControl::SetCaption(c);
  if (auto* b = static_cast<QRadioButton*>(Handle())) b->setText(Q(c));
}

bool TRadioButton::Checked() const {
  auto* b = static_cast<QRadioButton*>(Handle());
  return b && b->isChecked();
}

void TRadioButton::SetChecked(bool on) {
  auto* b = static_cast<QRadioButton*>(Handle());
  // Without a real change nothing is raised: setting True on a selected button does not call Click
  // again.
  if (!b || b->isChecked() == on) return;
  if (on) {
    // The state and the tab stop are set before Click, so that a handler finds the button already
    // selected.
    b->setChecked(true);
    SetTabStop(true);
    Click();
  } else {
    ForceUnchecked(b);
    SetTabStop(false);
  }
}

// ------------------------------------------------------------- TCustomEdit

const TClassInfo& TCustomEdit::StaticClassInfo() {
  static TClassInfo info = [] {
    // No creation function is given, unlike in the other classes here; TEdit supplies its own.
    TClassInfo i("TCustomEdit", &TWinControl::StaticClassInfo());
    using C = TCustomEdit;
    i.Prop<C>("Text", &C::Text, &C::SetText)
        .Prop<C>("ReadOnly", &C::ReadOnly, &C::SetReadOnly)
        .Prop<C>("MaxLength", &C::MaxLength, &C::SetMaxLength)
        .Event<C>("OnChange", &C::OnChange);
    for (const char* n : {"AutoSelect", "AutoSize", "BorderStyle", "CharCase", "HideSelection", "OEMConvert",
                          "PasswordChar", "ImeMode", "ImeName"})
      i.Ignored(n);
    return i;
  }();
  return info;
}

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  auto* e = new QLineEdit;
  SetHandle(e);
  // Must follow SetHandle, since ColorChanged does nothing without a widget.
  SetColor(clWindow);
  SetTabStop(true);
  SetBounds(0, 0, 121, 21);
  // textEdited reports only the user's editing, which is why SetText calls Change itself.
  QObject::connect(e, &QLineEdit::textEdited, EventContext(), [this](const QString&) {
    if (!EventsBlocked(this)) Forms::Dispatch([this] { Change(); });
  });
}

std::string TCustomEdit::Text() const {
  auto* e = static_cast<QLineEdit*>(Handle());
  return e ? S(e->text()) : std::string();
}

void TCustomEdit::SetText(const std::string& t) {
  auto* e = static_cast<QLineEdit*>(Handle());
  if (!e) return;
  // Compares what the widget holds, not the argument, because QLineEdit cuts text to its maximum
  // length. With a limit of 3, setting "abcd" over "abc" changes nothing and raises nothing.
  std::string before = Text();
  e->setText(Q(t));
  if (Text() != before) Change();
}

bool TCustomEdit::ReadOnly() const {
  auto* e = static_cast<QLineEdit*>(Handle());
  return e && e->isReadOnly();
}

void TCustomEdit::SetReadOnly(bool b) {
  if (auto* e = static_cast<QLineEdit*>(Handle())) e->setReadOnly(b);
}

int TCustomEdit::MaxLength() const {
  auto* e = static_cast<QLineEdit*>(Handle());
  // 32767 is QLineEdit's default limit and is reported as 0, meaning none. SetMaxLength turns zero
  // or a negative number back into it.
  return e && e->maxLength() != 32767 ? e->maxLength() : 0;
}

void TCustomEdit::SetMaxLength(int n) {
  if (auto* e = static_cast<QLineEdit*>(Handle())) e->setMaxLength(n > 0 ? n : 32767);
}

void TCustomEdit::SetColor(TColor c) { TControl::SetColor(c); }

void TCustomEdit::ColorChanged() {
  QWidget* w = Handle();
  if (!w) return;
  QColor c = ToQColor(Color());
  SetPaletteColors(w, {{QPalette::Base, c}, {QPalette::Window, c}});
}

void TCustomEdit::Change() {
  // SetText arrives here without a check of its own, so blocking is tested here too.
  if (EventsBlocked(this) || !OnChange) return;
  OnChange(this);
}

// ------------------------------------------------------------------- TEdit

const TClassInfo& TEdit::StaticClassInfo() {
  static TClassInfo info("TEdit", &TCustomEdit::StaticClassInfo(), [](TComponent* o) { return new TEdit(o); });
  return info;
}
static Classes::ClassRegistration regEdit(&TEdit::StaticClassInfo());

TEdit::TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}

// --------------------------------------------------------------- TComboBox

const TClassInfo& TComboBox::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TComboBox", &TWinControl::StaticClassInfo(), [](TComponent* o) { return new TComboBox(o); });
    using C = TComboBox;
    i.Prop<C>("Items", &C::Items, &C::SetItems)
        .Prop<C>("Items.Strings", &C::Items, &C::SetItems)
        .Prop<C>("ItemIndex", &C::ItemIndex, &C::SetItemIndex)
        .Prop<C>("Text", &C::Text, &C::SetText)
        .Prop<C>("Style", &C::Style, &C::SetStyle,
                 EnumType({"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"}))
        .Prop<C>("DropDownCount", &C::DropDownCount, &C::SetDropDownCount)
        .Event<C>("OnChange", &C::OnChange);
    for (const char* n : {"ItemHeight", "Sorted", "MaxLength", "CharCase"}) i.Ignored(n);
    return i;
  }();
  return info;
}
static Classes::ClassRegistration regCombo(&TComboBox::StaticClassInfo());

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  auto* b = new QComboBox;
  SetHandle(b);
  // Needed although style_ already has this value: a new QComboBox is not editable, and this call
  // makes it so and connects its line edit.
  SetStyle(csDropDown);
  SetColor(clWindow);
  SetTabStop(true);
  SetBounds(0, 0, 145, 21);
  QObject::connect(b, &QComboBox::activated, EventContext(), [this](int) {
    if (!EventsBlocked(this)) Forms::Dispatch([this] { Change(); });
  });
}

void TComboBox::SetStyle(TComboBoxStyle s) {
  style_ = s;
  auto* b = static_cast<QComboBox*>(Handle());
  if (!b) return;
  bool editable = s == csDropDown || s == csSimple;
  // Returning here also avoids a second connection to the same line edit. Qt makes a new line edit
  // whenever editing is turned on, so each one needs its own connection.
  if (b->isEditable() == editable) return;
  b->setEditable(editable);
  if (editable && b->lineEdit())
    QObject::connect(b->lineEdit(), &QLineEdit::textEdited, EventContext(), [this](const QString&) {
      if (!EventsBlocked(this)) Forms::Dispatch([this] { Change(); });
    });
}

void TComboBox::SetItems(const TStringList& items) {
  auto* b = static_cast<QComboBox*>(Handle());
  if (!b) return;
  // clear() empties the typed text, and adding to an empty list selects the first item. The
  // selection is therefore reset afterwards and the typed text restored last, because resetting
  // the index can wipe it.
  QString keep = b->isEditable() ? b->currentText() : QString();
  b->clear();
  for (const auto& s : items.Items()) b->addItem(Q(s));
  if (b->isEditable()) {
    b->setCurrentIndex(-1);
    b->setEditText(keep);
  } else {
    b->setCurrentIndex(-1);
  }
}

TStringList TComboBox::Items() const {
  TStringList out;
  if (auto* b = static_cast<QComboBox*>(Handle()))
    for (int i = 0; i < b->count(); ++i) out.Add(S(b->itemText(i)));
  return out;
}

int TComboBox::ItemIndex() const {
  auto* b = static_cast<QComboBox*>(Handle());
  if (!b) return -1;
  // A typed text that is not one of the items selects none.
  if (b->isEditable() && b->currentIndex() >= 0 && b->currentText() != b->itemText(b->currentIndex())) return -1;
  return b->currentIndex();
}

int TComboBox::DropDownCount() const {
  auto* b = static_cast<QComboBox*>(Handle());
  return b ? b->maxVisibleItems() : 0;
}

void TComboBox::SetDropDownCount(int n) {
  if (auto* b = static_cast<QComboBox*>(Handle())) b->setMaxVisibleItems(n);
}

void TComboBox::SetItemIndex(int i) {
  auto* b = static_cast<QComboBox*>(Handle());
  if (!b) return;
  // With three items, -1 to 2 are accepted and -1 selects none. Anything else raises before the
  // selection is touched.
  if (i < -1 || i >= b->count()) throw Exception("Índice da lista fora dos limites (" + std::to_string(i) + ").");
  b->setCurrentIndex(i);
  // If the index was already -1, setCurrentIndex leaves typed text alone, so it is cleared here.
  if (i < 0 && b->isEditable()) b->setEditText(QString());
}

std::string TComboBox::Text() const {
  auto* b = static_cast<QComboBox*>(Handle());
  return b ? S(b->currentText()) : std::string();
}

void TComboBox::SetText(const std::string& t) {
  auto* b = static_cast<QComboBox*>(Handle());
  if (!b) return;
  // Finds the first exact, case-sensitive match, or -1. In an editable box an unknown text leaves
  // the index as it was, and ItemIndex then reports -1 because the texts differ; a fixed list
  // selects nothing.
  int at = b->findText(Q(t));
  if (b->isEditable()) {
    if (at >= 0) b->setCurrentIndex(at);
    b->setEditText(Q(t));
  } else {
    b->setCurrentIndex(at);
  }
}

void TComboBox::ColorChanged() {
  QWidget* w = Handle();
  if (!w) return;
  SetPaletteColors(w, {{QPalette::Base, ToQColor(Color())}});
}

// Reached from the user's choice or typing; SetText, SetItems and SetItemIndex do not call it.
void TComboBox::Change() {
  if (EventsBlocked(this) || !OnChange) return;
  OnChange(this);
}

