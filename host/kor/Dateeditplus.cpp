/*
 * A line edit takes or shows a masked date, and the text on screen is the main state: validity,
 * colour, weekday hint and steps are worked out by parsing it again. SetDate also keeps the exact
 * value beside the text it rendered, and GetDate hands that value back while the two still match.
 * Keys, arrow buttons and the popup calendar live in a Qt helper object, which sends user actions
 * through Forms::Dispatch into Step or SetDate. Text changes come back through Change, which
 * refreshes the look.
 */
#include "Dateeditplus.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDate>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "Consiste.h"
#include "DefValue.h"
#include "Forms.h"
#include "QtAdapter.h"
#include "Sysutils.h"

// ---------------------------------------------------------------------------
// The Qt side: keys, the small buttons inside the box and the text colour.

class TDateEditPlus::Adapter : public QObject {
public:
  explicit Adapter(TDateEditPlus& owner) : QObject(owner.Handle()), owner_(owner) {
    // The destructor finds this object by its name among the widget's direct children, so the two
    // strings must stay the same.
    setObjectName("dateEditFilter");
    edit_ = qobject_cast<QLineEdit*>(owner.Handle());
    if (owner.Handle()) owner.Handle()->installEventFilter(this);
  }

  QLineEdit* Edit() const { return edit_; }

  // Drops the old buttons and builds the set for the current EditStyle, so it can run after each
  // change of style or bitmap. With desNormal the text margins go back to zero, otherwise the text
  // would keep the gap left for the buttons.
  void Rebuild() {
    delete buttons_;
    buttons_ = nullptr;
    if (!edit_) return;
    if (owner_.EditStyle() == desNormal) {
      edit_->setTextMargins(0, 0, 0, 0);
      return;
    }
    buttons_ = new QWidget(edit_);
    buttons_->setObjectName("dateEditButtons");
    buttons_->setCursor(Qt::ArrowCursor);
    auto* lay = new QVBoxLayout(buttons_);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto make = [&](const char* name) {
      auto* b = new QToolButton(buttons_);
      b->setObjectName(name);
      // A click must not take the focus from the edit box, or the user would leave the field just
      // by stepping it.
      b->setFocusPolicy(Qt::NoFocus);
      b->setAutoRaise(true);
      b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
      lay->addWidget(b);
      return b;
    };
    if (owner_.EditStyle() == desUpDown) {
      QToolButton* up = make("stepUp");
      QToolButton* down = make("stepDown");
      up->setArrowType(Qt::UpArrow);
      down->setArrowType(Qt::DownArrow);
      up->setAutoRepeat(true);
      down->setAutoRepeat(true);
      QObject::connect(up, &QToolButton::clicked, this, [this] { StepDispatched(+1); });
      QObject::connect(down, &QToolButton::clicked, this, [this] { StepDispatched(-1); });
    } else {
      QToolButton* b = make("calendar");
      QPixmap pm = Vcl::ToQPixmap(owner_.ButtonBitmap());
      if (pm.isNull())
        b->setArrowType(Qt::DownArrow);
      else
        b->setIcon(QIcon(pm));
      QObject::connect(b, &QToolButton::clicked, this, [this] { ShowCalendar(); });
    }
    // Qt keeps a child hidden when it is added to a parent that is already visible, so it needs an
    // explicit show.
    buttons_->show();
    Place();
  }

  // Fits the buttons inside the right edge with a 2 pixel border and keeps the text clear of them.
  // For a box 24 high, h is 20; the arrows get width 13 (20 * 2 / 3), the calendar button 20, and
  // the right text margin is 15 or 22. Runs again on each resize of the box.
  void Place() {
    if (!edit_ || !buttons_) return;
    int h = edit_->height() - 4;
    int w = owner_.EditStyle() == desUpDown ? qMax(10, h * 2 / 3) : qMax(12, h);
    for (QToolButton* b : buttons_->findChildren<QToolButton*>()) b->setFixedWidth(w);
    buttons_->setGeometry(edit_->width() - w - 2, 2, w, h);
    edit_->setTextMargins(0, 0, w + 2, 0);
  }

  // The Disabled group is left alone, so a disabled field keeps its greyed text whether or not the
  // date is valid.
  void SetTextColor(const QColor& c) {
    if (!edit_) return;
    QPalette p = edit_->palette();
    p.setColor(QPalette::Active, QPalette::Text, c);
    p.setColor(QPalette::Inactive, QPalette::Text, c);
    edit_->setPalette(p);
  }

protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == edit_ && e->type() == QEvent::Resize) Place();
    if (o == edit_ && e->type() == QEvent::KeyPress && owner_.EditStyle() == desUpDown && !edit_->isReadOnly()) {
      auto* k = static_cast<QKeyEvent*>(e);
      // Some platforms flag the arrow keys as keypad keys, hence the second test. Returning true
      // consumes the key; with other modifiers it goes on to the edit box.
      if (k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier) {
        if (k->key() == Qt::Key_Up) return StepDispatched(+1), true;
        if (k->key() == Qt::Key_Down) return StepDispatched(-1), true;
      }
    }
    return QObject::eventFilter(o, e);
  }

private:
  // Going through the dispatch gives a silent abort raised by a change handler a place to end,
  // instead of escaping into Qt's event loop.
  void StepDispatched(int delta) {
    Forms::Dispatch([&] { owner_.Step(delta); });
  }

  void ShowCalendar() {
    auto* cal = new QCalendarWidget(edit_.data());
    cal->setWindowFlags(Qt::Popup);
    cal->setAttribute(Qt::WA_DeleteOnClose);
    int y, m, d;
    if (owner_.IsDateValid()) {
      Sysutils::DecodeDate(owner_.Date(), y, m, d);
      cal->setSelectedDate(QDate(y, m, d));
    }
    // The popup closes before the date is set, so it is out of the way if a handler opens a
    // window. In month mode the clicked day is kept too: 17/05/2024 shows "05/2024" while Date()
    // stays on the 17th.
    QObject::connect(cal, &QCalendarWidget::clicked, this, [this, cal](QDate q) {
      cal->close();
      Forms::Dispatch([&] { owner_.SetDate(Sysutils::EncodeDate(q.year(), q.month(), q.day())); });
    });
    cal->move(edit_->mapToGlobal(QPoint(0, edit_->height())));
    cal->show();
  }

  TDateEditPlus& owner_;
  QPointer<QLineEdit> edit_;
  QPointer<QWidget> buttons_;
};

// ---------------------------------------------------------------------------
// Registration

namespace {
TComponent* make(TComponent* owner) { return new TDateEditPlus(owner); }

}  // namespace

const TClassInfo& TDateEditPlus::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TDateEditPlus", &TMaskEdit::StaticClassInfo(), make);
    using C = TDateEditPlus;
    // The style names stand in the order of TDateEditStyle; keep the two lists in step.
    i.Prop<C>("ShowDia", &C::ShowDia, &C::SetShowDia)
        .Prop<C>("SaveTime", &C::SaveTime, &C::SetSaveTime)
        .Prop<C>("EditStyle", &C::EditStyle, &C::SetEditStyle, EnumType({"desNormal", "desButton", "desUpDown"}))
        .Prop<C>("ValidDateColor", &C::ValidDateColor, &C::SetValidDateColor, ColorType())
        .Prop<C>("NomeSemana", &C::NomeSemana, &C::SetNomeSemana)
        .Prop<C>("ButtonBitmap", &C::ButtonBitmap, &C::SetButtonBitmap, BitmapType());
    return i;
  }();
  return info;
}

namespace {
const Classes::ClassRegistration reg(&TDateEditPlus::StaticClassInfo());
}

// ---------------------------------------------------------------------------

TDateEditPlus::TDateEditPlus(TComponent* AOwner) : TMaskEdit(AOwner) {
  adapter_ = new Adapter(*this);
  ApplyMask();
  UpdateLook();
}

// The adapter is a child of the widget, but it must not outlive the field:
// the widget is destroyed after the field's own part, and the events that its
// destruction sends would reach a filter that works on a field that is gone.
// When Qt has deleted the widget already, the adapter went with it.
TDateEditPlus::~TDateEditPlus() {
  if (QWidget* w = Handle()) delete w->findChild<QObject*>("dateEditFilter", Qt::FindDirectChildrenOnly);
}

void TDateEditPlus::ApplyMask() { SetEditMask(showDia_ ? "99/99/9999;1;_" : "99/9999;1;_"); }

void TDateEditPlus::SetShowDia(bool b) {
  if (b == showDia_) return;
  // Parse reads the text under the current layout, so decide the date first.
  int y, m, d;
  // A valid date survives the switch: 15/03/2024 becomes "03/2024" with the 15th kept, and
  // switching back shows 15/03/2024 again if the text was not edited meanwhile.
  bool had = Parse(y, m, d);
  TDateTime keep = had ? GetDate() : 0;
  showDia_ = b;
  ApplyMask();
  if (had) SetDate(keep);
  UpdateLook();
}

void TDateEditPlus::SetSaveTime(bool b) {
  saveTime_ = b;
  // Turning the option off cuts the time from the value already held; turning it on again does not
  // bring it back.
  if (!saveTime_) value_ = Sysutils::DateOf(value_);
}

void TDateEditPlus::SetEditStyle(TDateEditStyle s) {
  editStyle_ = s;
  if (adapter_) adapter_->Rebuild();
}

void TDateEditPlus::SetValidDateColor(TColor c) {
  validDateColor_ = c;
  UpdateLook();
}

void TDateEditPlus::SetColor(TColor c) {
  TMaskEdit::SetColor(c);
  UpdateLook();
}

void TDateEditPlus::SetNomeSemana(const TStringList& l) {
  nomeSemana_ = l;
  UpdateLook();
}

void TDateEditPlus::SetButtonBitmap(const TBitmap& b) {
  buttonBitmap_ = b;
  if (adapter_ && editStyle_ == desButton) adapter_->Rebuild();
}

// Font and Hint have no setter here that refreshes the look, so it is worked out again once the
// definition has been read.
void TDateEditPlus::Loaded() {
  TMaskEdit::Loaded();
  UpdateLook();
}

// Reads "dd/mm/aaaa" or "mm/aaaa" as the mask leaves it: every position must
// be a digit; blanks ("_" or " ") anywhere make the text incomplete.
bool TDateEditPlus::Parse(int& y, int& m, int& d) const {
  std::string t = Text();
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t bar = t.find('/', start);
    parts.push_back(t.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // The number of parts must fit the mask: "15/03/2024" gives three, "03/2024" two. Each part
  // needs its full length, so a half-typed year fails here. On a false result y, m and d may be
  // unset and must not be used.
  const size_t want = showDia_ ? 3 : 2;
  if (parts.size() != want) return false;
  auto number = [](const std::string& s, size_t len, int& out) {
    if (s.size() != len) return false;
    out = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    return true;
  };
  size_t i = 0;
  // Month mode has no day part, so the date is the first of the month.
  d = 1;
  if (showDia_ && !number(parts[i++], 2, d)) return false;
  if (!number(parts[i++], 2, m) || !number(parts[i], 4, y)) return false;
  TDateTime probe;
  // The digits may still name no real day: 31/02/2024 passes the checks above and is refused here.
  return Sysutils::TryEncodeDate(y, m, d, probe);
}

// The zero padding must give exactly the text the mask shows, because GetDate compares the two to
// decide whether the kept value still holds.
std::string TDateEditPlus::Render(TDateTime v) const {
  int y, m, d;
  Sysutils::DecodeDate(v, y, m, d);
  char buf[16];
  if (showDia_)
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y);
  else
    std::snprintf(buf, sizeof buf, "%02d/%04d", m, y);
  return buf;
}

bool TDateEditPlus::IsDateValid() const {
  int y, m, d;
  return Parse(y, m, d);
}

TDateTime TDateEditPlus::GetDate() const {
  int y, m, d;
  if (!Parse(y, m, d)) return 0;
  // An edit does not clear shownText_. After SetDate(15/03/2024) in month mode, typing "04/2024"
  // gives 01/04/2024, and typing "03/2024" again brings back the 15th.
  if (!shownText_.empty() && Text() == shownText_) return value_;
  return Sysutils::EncodeDate(y, m, d);
}

void TDateEditPlus::SetDate(TDateTime v) {
  if (v == 0) {
    // The null date is the empty field, so that Date() of an emptied field
    // can be written back unchanged.
    shownText_.clear();
    value_ = 0;
    SetText("");
    return;
  }
  int y, m, d;
  Sysutils::DecodeDate(v, y, m, d);
  if (y < 1 || y > 9999) throw EConvertError("Data fora do intervalo: " + Sysutils::DateToStr(v));
  // Value and text are stored before SetText, so that code reacting to the new text already reads
  // the new date.
  value_ = saveTime_ ? v : Sysutils::DateOf(v);
  shownText_ = Render(v);
  SetText(shownText_);
}

void TDateEditPlus::CheckValidDate() {
  if (Consiste::EmptyString(Text()) || IsDateValid()) return;
  // The focus moves first because MensErro raises and nothing after it runs.
  if (CanFocus()) SetFocus();
  // What the user typed: the places the mask leaves free around it, and the
  // slashes it shows after the last digit, are not part of it.
  std::string shown = Text();
  // For example, "12/  /    " is quoted as "12". The blank test at the top guarantees that some
  // character remains.
  shown.erase(shown.find_last_not_of(" /") + 1);
  shown.erase(0, shown.find_first_not_of(' '));
  if (showDia_)
    Consiste::MensErro("\"" + shown + "\" não é uma data válida. Informe dia, mês e ano no formato dd/mm/aaaa.", true);
  else
    Consiste::MensErro("\"" + shown + "\" não é um mês válido. Informe o mês (01 a 12) e o ano com quatro dígitos, "
                       "no formato mm/aaaa.",
                       true);
}

TDateTime TDateEditPlus::GetPrimDia() const {
  int y, m, d;
  Sysutils::DecodeDate(Date(), y, m, d);
  return Sysutils::EncodeDate(y, m, 1);
}

TDateTime TDateEditPlus::GetUltDia() const {
  int y, m, d;
  Sysutils::DecodeDate(Date(), y, m, d);
  return Sysutils::EncodeDate(y, m, Sysutils::DaysInMonth(y, m));
}

void TDateEditPlus::Step(int delta) {
  if (ReadOnly() || !Enabled()) return;
  int y, m, d;
  if (Consiste::EmptyString(Text())) {
    SetDate(Sysutils::Date());
    return;
  }
  if (!Parse(y, m, d)) return;
  if (showDia_) {
    TDateTime next = Sysutils::EncodeDate(y, m, d) + delta;
    int ny, nm, nd;
    Sysutils::DecodeDate(next, ny, nm, nd);
    // A step past either end of the range leaves the field as it is; without this test SetDate
    // would raise EConvertError.
    if (ny < 1 || ny > 9999) return;
    SetDate(next);
    return;
  }
  // Counts months from zero so that years carry over: 12/2024 plus 1 is 24300, giving year 2025
  // and month 1; 01/2024 minus 1 is 24287, giving 2023 and 12.
  int months = y * 12 + (m - 1) + delta;
  int ny = months / 12, nm = months % 12 + 1;
  if (ny < 1 || ny > 9999) return;
  // Keep the day SetDate gave where the new month has it.
  int keepDay = 1;
  if (!shownText_.empty() && Text() == shownText_) {
    int vy, vm;
    Sysutils::DecodeDate(value_, vy, vm, keepDay);
  }
  // From a kept 31/01/2024 one step gives 29/02/2024, and the next 29/03/2024: the shortened day
  // is the one kept from then on.
  keepDay = std::min(keepDay, Sysutils::DaysInMonth(ny, nm));
  SetDate(Sysutils::EncodeDate(ny, nm, keepDay));
}

void TDateEditPlus::Change() {
  UpdateLook();
  TMaskEdit::Change();
}

void TDateEditPlus::UpdateLook() {
  if (!adapter_) return;
  bool valid = IsDateValid();
  adapter_->SetTextColor(Vcl::ToQColor(valid ? validDateColor_ : Font().Color));
  // A Hint set by the definition or by code wins: while there is one, the tooltip is not touched.
  if (showDia_ && valid && Hint().empty() && Handle()) {
    int y, m, d;
    Parse(y, m, d);
    // The remainder turns Qt's Sunday 7 into 0, the first name of the list; 15/03/2024 is a
    // Friday, 5, "Sexta". A list too short for the index gives no tooltip.
    int wd = QDate(y, m, d).dayOfWeek() % 7;  // Qt: Monday 1 .. Sunday 7
    Handle()->setToolTip(wd < nomeSemana_.Count() ? QString::fromStdString(nomeSemana_[wd]) : QString());
  } else if (Handle() && Hint().empty()) {
    Handle()->setToolTip(QString());
  }
}
