#include "Forms.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "DefValue.h"
#include "Dialogs.h"
#include "SharedPaletteStyle.h"
#include "Sysutils.h"
#include "VclQt.h"
#include "Version.h"

using namespace Vcl;

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {
// One blank icon for every screen: a new icon per window would key new
// pixmaps in the style's cache on every open. It goes with the application.
const QIcon& NoIcon() {
  static QIcon* icon = nullptr;
  if (!icon) {
    QPixmap none(16, 16);
    none.fill(Qt::transparent);
    icon = new QIcon(none);
    qAddPostRoutine([] {
      delete icon;
      icon = nullptr;
    });
  }
  return *icon;
}
std::vector<TCustomForm*>& forms() {
  static std::vector<TCustomForm*> f;
  return f;
}
std::unordered_map<unsigned long long, TCustomForm*>& liveForms() {
  static std::unordered_map<unsigned long long, TCustomForm*> m;
  return m;
}
unsigned long long nextSerial = 1;
TCustomForm* lastActivated = nullptr;
QApplication* ownedApp = nullptr;

TCustomForm* FormOfSub(QMdiSubWindow* sub) {
  for (TCustomForm* f : forms())
    if (f->WindowHandle() == sub) return f;
  return nullptr;
}

// The toolkit's activation: raised once each time another form becomes the
// active one; the same form regaining the focus of the desktop is not news.
void NoteActivated(TCustomForm* f) {
  if (!f || f == lastActivated || EventsBlocked(f)) return;
  TCustomForm* prev = lastActivated;
  lastActivated = f;
  if (prev && prev->OnDeactivate && !EventsBlocked(prev)) prev->OnDeactivate(prev);
  f->Activate();
}

// Window events of a form: the close box asks the form, activation of a
// separate window is the form's activation.
class FormEvents : public QObject {
public:
  // Parented to the watched window, so it goes with it.
  FormEvents(TCustomForm* f, QObject* window) : QObject(window), f_(f) { window->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Close) {
      e->ignore();
      TCustomForm* f = f_;
      if (!EventsBlocked(f)) Forms::Dispatch([f] { f->Close(); });
      return true;
    }
    // A single border fixes the size of the normal window only: maximized it
    // fills the frame, minimized it shrinks to its title. The window lays
    // itself out for the new state as it handles the change, so the bounds
    // go before that and come back after it.
    if (e->type() == QEvent::WindowStateChange && f_->WindowHandle() == o) {
      auto* w = static_cast<QWidget*>(o);
      for (QWidget* c : {w, f_->Handle()}) {
        c->setMinimumSize(0, 0);
        c->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      }
      static_cast<QObject*>(w)->event(e);
      f_->SetBorderStyle(f_->BorderStyle());
      return true;
    }
    if (e->type() == QEvent::WindowActivate && f_->FormStyle() != fsMDIChild) {
      TCustomForm* f = f_;
      Forms::Dispatch([f] { NoteActivated(f); });
    }
    // Qt may give an MDI child that it activates the focus of the window
    // itself, or leave the application's focus on no widget while the
    // window's own focus child takes the keys (a menu of the frame just
    // closed): the mnemonics of the screen would not work, as they ask the
    // application where the focus is. The focus goes on to a control.
    if ((e->type() == QEvent::FocusIn && (o == f_->WindowHandle() || o == f_->Handle())) ||
        (e->type() == QEvent::WindowActivate && f_->FormStyle() == fsMDIChild)) {
      TCustomForm* f = f_;
      QTimer::singleShot(0, static_cast<QWidget*>(o), [f] { FocusAControl(f); });
    }
    return false;
  }

  // The control the form had the focus on, else its first in tab order;
  // only while the form is the window the user works in and no control of
  // it has the application's focus.
  static void FocusAControl(TCustomForm* f) {
    QWidget* win = f->WindowHandle();
    if (!win || !win->isVisible() || !win->isActiveWindow()) return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(win); sub && sub->mdiArea() && sub->mdiArea()->activeSubWindow() != sub)
      return;
    // A control of the form, or anything outside it, keeps the focus.
    QWidget* fw = QApplication::focusWidget();
    if (fw && fw != win && fw != f->Handle()) return;
    QWidget* last = f->Handle()->focusWidget();
    if (last && last != f->Handle() && last->isVisible() && last->isEnabled() && last->focusPolicy() != Qt::NoFocus) {
      last->setFocus(Qt::OtherFocusReason);
    } else if (TWinControl* first = f->FirstTabStop()) {
      first->Handle()->setFocus(Qt::OtherFocusReason);
    }
  }

private:
  TCustomForm* f_;
};

// Quitting closes every screen through its own close handling, as its
// close box would; a screen that stays open (its handling refused, or it
// raised an error, which is shown) keeps the application running.
void Quit() {
  for (TCustomForm* f : std::vector<TCustomForm*>(forms())) {
    if (std::find(forms().begin(), forms().end(), f) == forms().end()) continue;  // gone with another
    if (f->FormStyle() == fsMDIForm || !f->Visible()) continue;
    f->Close();
    const bool alive = std::find(forms().begin(), forms().end(), f) != forms().end();
    if (alive && f->Visible() && f->WindowState() != wsMinimized) return;
  }
  if (Application) Application->Terminate();
}

class QuitOnClose : public QObject {
public:
  explicit QuitOnClose(QWidget* w) : QObject(w) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::Close) return false;
    e->ignore();
    Forms::Dispatch(Quit);
    return true;
  }
};

// The host's main window: an MDI frame with the screens menu.
class TMainFrame : public TForm {
public:
  explicit TMainFrame(TComponent* owner) : TForm(owner) {
    auto* mw = new QMainWindow;
    mdi = new QMdiArea;
    mdi->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    mdi->setBackground(QColor(0xAB, 0xAB, 0xAB));
    mw->setCentralWidget(mdi);
    QMenu* file = mw->menuBar()->addMenu(QString::fromUtf8("&Arquivo"));
    QAction* quit = file->addAction(QString::fromUtf8("Sai&r"), mw, [] { Forms::Dispatch(Quit); });
    quit->setObjectName("quit");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The close box of the frame quits the same way.
    new QuitOnClose(mw);
    screens = mw->menuBar()->addMenu(QString::fromUtf8("&Telas"));
    QMenu* win = mw->menuBar()->addMenu(QString::fromUtf8("&Janela"));
    win->addAction(QString::fromUtf8("&Cascata"), mdi, &QMdiArea::cascadeSubWindows);
    win->addAction(QString::fromUtf8("&Lado a lado"), mdi, &QMdiArea::tileSubWindows);
    win->addSeparator();
    win->addAction(QString::fromUtf8("&Fechar todas"), mdi, [] {
      for (TCustomForm* f : std::vector<TCustomForm*>(forms()))
        if (f->FormStyle() == fsMDIChild && f->Visible()) Forms::Dispatch([f] { f->Close(); });
    });
    QMenu* help = mw->menuBar()->addMenu(QString::fromUtf8("Aj&uda"));
    help->addAction(QString::fromUtf8("&Sobre…"), mw, [mw] {
      const std::string text = "Faturamento " FATURAMENTO_VERSION "\nAplicação de faturamento.";
      if (Dialogs::Headless()) Dialogs::ShowInformation(text);
      else QMessageBox::about(mw, QString::fromUtf8("Sobre o Faturamento"), Q(text));
    });
    screens->setEnabled(true);
    SetHandle(mw);
    SetFormStyle(fsMDIForm);
    SetCaption("Faturamento");
    SetBounds(0, 0, 1024, 700);
    QObject::connect(mdi, &QMdiArea::subWindowActivated, EventContext(), [](QMdiSubWindow* sub) {
      // Showing the frame may activate a child that is not shown yet; its
      // activation comes when it is shown, after its OnShow.
      if (!sub || !sub->isVisible()) return;
      TCustomForm* f = FormOfSub(sub);
      Forms::Dispatch([f] { NoteActivated(f); });
    });
  }
  QMdiArea* mdi = nullptr;
  QMenu* screens = nullptr;
};

TMainFrame* frame = nullptr;

TMainFrame* Frame() {
  if (!frame) {
    if (!Application) throw Exception("A aplicação não foi iniciada.");
    frame = new TMainFrame(Application);
    QObject::connect(frame->Handle(), &QObject::destroyed, [] { frame = nullptr; });
  }
  return frame;
}

// A press anywhere on an MDI child that is not the active one makes it the
// active one, also where nothing takes the focus (a speed button, a label,
// the title bar): the frame's own parts take no focus from a click (see
// SetFormStyle), so the focus moving no longer does it.
class ActivateOnPress : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonPress || !o->isWidgetType() || !frame) return false;
    for (auto* w = static_cast<QWidget*>(o); w; w = w->parentWidget())
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
        if (sub->mdiArea() == frame->mdi && frame->mdi->activeSubWindow() != sub)
          if (TCustomForm* f = FormOfSub(sub)) Forms::Dispatch([f] { ActivateFormWindow(f); });
        break;
      }
    return false;
  }
};

Qt::CursorShape CursorShape(TCursor c) {
  switch (c) {
    case crHourGlass: case crSQLWait: return Qt::WaitCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    case crNo: return Qt::ForbiddenCursor;
    default: return Qt::ArrowCursor;
  }
}
}  // namespace

namespace Vcl {
QMdiArea* MdiArea() { return Frame()->mdi; }

void ActivateFormWindow(TCustomForm* f) {
  if (!f) return;
  if (f->FormStyle() == fsMDIChild) {
    TMainFrame* fr = Frame();
    QWidget* mw = fr->Handle();
    if (!mw->isVisible()) fr->Show();
    mw->activateWindow();
    QApplication::setActiveWindow(mw);
    if (auto* sub = static_cast<QMdiSubWindow*>(f->WindowHandle())) fr->mdi->setActiveSubWindow(sub);
  } else if (QWidget* w = f->WindowHandle()) {
    w->activateWindow();
    QApplication::setActiveWindow(w);
  }
  NoteActivated(f);
}
}  // namespace Vcl

// ------------------------------------------------------------- TCustomForm

const TClassInfo& TCustomForm::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TCustomForm", &TWinControl::StaticClassInfo());
    using C = TCustomForm;
    i.Prop<C>("FormStyle", &C::FormStyle, &C::SetFormStyle, EnumType({"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}))
        .Prop<C>("BorderStyle", &C::BorderStyle, &C::SetBorderStyle,
                 EnumType({"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}))
        .Prop<C>("ClientWidth", &C::ClientWidth, &C::SetClientWidth)
        .Prop<C>("ClientHeight", &C::ClientHeight, &C::SetClientHeight)
        .Prop<C>("WindowState", &C::WindowState, &C::SetWindowState, EnumType({"wsNormal", "wsMinimized", "wsMaximized"}))
        .Prop<C>("ActiveControl", &C::ActiveControl, &C::SetActiveControl, RefType<TWinControl>{"um controle com janela"})
        .Event<C>("OnShow", &C::OnShow)
        .Event<C>("OnActivate", &C::OnActivate)
        .Event<C>("OnDeactivate", &C::OnDeactivate)
        .Event<C>("OnCreate", &C::OnCreate)
        .Event<C>("OnDestroy", &C::OnDestroy)
        .Event<C>("OnClose", &C::OnClose, "TCloseEvent");
    // The design resolution the form was laid out at: positions are taken
    // as pixels at 96 dpi whatever it says.
    i.Ignored("PixelsPerInch", IntegerType()).Ignored("TextHeight", IntegerType());
    for (const char* n : {"OldCreateOrder", "Position", "Scaled", "KeyPreview", "AutoScroll", "BorderIcons", "Icon",
                          "Menu", "HorzScrollBar.Range", "VertScrollBar.Range", "HorzScrollBar.Visible",
                          "VertScrollBar.Visible", "DefaultMonitor", "HelpFile", "WindowMenu", "ObjectMenuItem"})
      i.Ignored(n);
    return i;
  }();
  return info;
}

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner), serial_(nextSerial++) {
  auto* w = new QWidget;
  w->setAutoFillBackground(true);
  w->setFocusPolicy(Qt::NoFocus);
  SetHandle(w);
  new FormEvents(this, w);
  TControl::SetVisible(false);
  SetTabStop(false);
  SetBounds(0, 0, 320, 240);
  forms().push_back(this);
  liveForms()[serial_] = this;
}

TCustomForm::~TCustomForm() {
  MarkDying(this);
  forms().erase(std::remove(forms().begin(), forms().end(), this), forms().end());
  liveForms().erase(serial_);
  if (lastActivated == this) lastActivated = nullptr;
  if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
  DestroyControls();
  if (auto* sub = static_cast<QMdiSubWindow*>(sub_)) {
    sub_ = nullptr;
    if (QWidget* w = Handle()) w->setParent(nullptr);
    delete sub;
  }
}

QWidget* TCustomForm::WindowHandle() const { return sub_ ? static_cast<QWidget*>(sub_) : Handle(); }

void TCustomForm::SetCaption(const std::string& c) {
  TControl::SetCaption(c);
  if (QWidget* w = WindowHandle()) w->setWindowTitle(Q(c));
  if (Handle()) Handle()->setWindowTitle(Q(c));
}

void TCustomForm::FrameDelta(int& dw, int& dh) const {
  dw = dh = 0;
  if (auto* sub = static_cast<QMdiSubWindow*>(sub_)) {
    sub->ensurePolished();
    QMargins m = sub->contentsMargins();
    dw = m.left() + m.right();
    dh = m.top() + m.bottom();
  }
}

void TCustomForm::SetFormStyle(TFormStyle s) {
  if (s == formStyle_) return;
  int cw = ClientWidth(), ch = ClientHeight();
  if (formStyle_ == fsMDIChild && sub_) {
    auto* sub = static_cast<QMdiSubWindow*>(sub_);
    sub_ = nullptr;
    Handle()->setParent(nullptr);
    Handle()->hide();
    delete sub;
  }
  formStyle_ = s;
  if (s == fsMDIChild && Handle()) {
    auto* sub = new QMdiSubWindow;
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    // A click on a part of the form that takes no focus (a speed button)
    // leaves the focus where it is, as in a window of its own: Qt would hand
    // it to the sub-window, and the control left behind would run its exit
    // check before the click's own handler.
    sub->setFocusPolicy(Qt::NoFocus);
    sub->setWidget(Handle());
    // The sub-window shows and hides as the form; a hidden client would be
    // left out of its layout.
    Handle()->setVisible(true);
    new FormEvents(this, sub);
    sub->setWindowTitle(Q(Caption()));
    // No toolkit logo in the title bar: a screen has no icon of its own.
    sub->setWindowIcon(NoIcon());
    MdiArea()->addSubWindow(sub);
    sub->hide();
    sub_ = sub;
    QObject::connect(sub, &QObject::destroyed, EventContext(), [this, sub] {
      if (sub_ == sub) sub_ = nullptr;
    });
  }
  int dw, dh;
  FrameDelta(dw, dh);
  SetBounds(Left(), Top(), cw + dw, ch + dh);
  ApplyBorderStyle();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle s) {
  borderStyle_ = s;
  ApplyBorderStyle();
}

// A single border keeps the size the screen was designed for: only
// maximizing changes it.
void TCustomForm::ApplyBorderStyle() {
  QWidget* w = WindowHandle();
  if (!w || formStyle_ == fsMDIForm) return;
  bool fixed = borderStyle_ != bsSizeable && borderStyle_ != bsSizeToolWin;
  if (fixed && !w->isMaximized() && !w->isMinimized()) {
    w->setMinimumSize(Width(), Height());
    w->setMaximumSize(Width(), Height());
  } else {
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

void TCustomForm::SetBounds(int l, int t, int w, int h) {
  StoreBounds(l, t, w < 0 ? 0 : w, h < 0 ? 0 : h);
  ApplyWindowGeometry();
  AlignControls();
}

void TCustomForm::ApplyWindowGeometry() {
  QWidget* win = WindowHandle();
  if (!win) return;
  bool fixed = borderStyle_ != bsSizeable && borderStyle_ != bsSizeToolWin && formStyle_ != fsMDIForm;
  if (fixed) {
    win->setMinimumSize(0, 0);
    win->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  if (sub_ && (win->isMaximized() || win->isMinimized())) return;
  win->setGeometry(Left(), Top(), Width(), Height());
  if (fixed) ApplyBorderStyle();
}

int TCustomForm::ClientWidth() const {
  int dw, dh;
  FrameDelta(dw, dh);
  return Width() - dw;
}

int TCustomForm::ClientHeight() const {
  int dw, dh;
  FrameDelta(dw, dh);
  return Height() - dh;
}

void TCustomForm::SetClientWidth(int w) {
  int dw, dh;
  FrameDelta(dw, dh);
  SetBounds(Left(), Top(), w + dw, Height());
}

void TCustomForm::SetClientHeight(int h) {
  int dw, dh;
  FrameDelta(dw, dh);
  SetBounds(Left(), Top(), Width(), h + dh);
}

TWindowState TCustomForm::WindowState() const {
  QWidget* w = WindowHandle();
  if (!w || !w->isVisible()) return pendingState_;
  if (w->isMinimized()) return wsMinimized;
  if (w->isMaximized()) return wsMaximized;
  return wsNormal;
}

void TCustomForm::SetWindowState(TWindowState s) {
  pendingState_ = s;
  QWidget* w = WindowHandle();
  if (!w || !w->isVisible() || Loading()) return;
  switch (s) {
    case wsMinimized: w->showMinimized(); break;
    case wsMaximized:
      w->setMinimumSize(0, 0);
      w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      w->showMaximized();
      break;
    case wsNormal:
      w->showNormal();
      ApplyWindowGeometry();
      break;
  }
}

void TCustomForm::SetVisible(bool b) {
  if (Loading()) {
    SetVisibleFlag(b);
    return;
  }
  if (b) Show();
  else Hide();
}

void TCustomForm::Show() {
  if (Loading()) {
    SetVisibleFlag(true);
    return;
  }
  QWidget* win = WindowHandle();
  if (!win) return;
  if (!win->isVisible()) {
    SetVisibleFlag(true);
    if (!shown_) {
      shown_ = true;
      UpdateTabChain();
      AlignControls();
    }
    // OnShow comes first, while the window is still hidden: the handler
    // fills the form before anything can activate it.
    if (OnShow && !EventsBlocked(this)) OnShow(this);
    if (formStyle_ == fsMDIChild) {
      TMainFrame* fr = Frame();
      if (!fr->Handle()->isVisible()) fr->Show();
    }
    if (!Visible()) return;  // the handler hid it again
    switch (pendingState_) {
      case wsMinimized: win->showMinimized(); break;
      case wsMaximized: win->showMaximized(); break;
      case wsNormal: win->show(); break;
    }
    // A window opens with a control ready for the keyboard: the one asked
    // for, else the first in tab order.
    TWinControl* first = nullptr;
    if (pendingActive_ && pendingActive_->CanFocus()) std::swap(first, pendingActive_);
    if (!first && !ActiveControl()) first = FirstTabStop();
    if (first) first->Handle()->setFocus(Qt::OtherFocusReason);
  }
  win->raise();
  ActivateFormWindow(this);
}

void TCustomForm::Hide() {
  SetVisibleFlag(false);
  if (QWidget* w = WindowHandle()) w->hide();
  if (lastActivated == this) lastActivated = nullptr;
}

void TCustomForm::Close() {
  TCloseAction action = formStyle_ == fsMDIChild ? caMinimize : caHide;
  if (OnClose && !EventsBlocked(this)) OnClose(this, action);
  switch (action) {
    case caNone: break;
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
  }
  if (Application && Application->MainForm() == this && action != caNone) Application->Terminate();
}

void TCustomForm::Release() {
  Hide();
  unsigned long long id = serial_;
  QMetaObject::invokeMethod(
      qApp,
      [id] {
        auto it = liveForms().find(id);
        if (it != liveForms().end()) delete it->second;
      },
      Qt::QueuedConnection);
}

TWinControl* TCustomForm::ActiveControl() const {
  QWidget* fw = Handle() ? Handle()->focusWidget() : nullptr;
  for (QWidget* w = fw; w; w = w->parentWidget()) {
    TControl* c = ControlOfWidget(w);
    if (c == this) return nullptr;
    if (auto* wc = dynamic_cast<TWinControl*>(c); wc && wc->ParentForm() == this) return wc;
  }
  return nullptr;
}

void TCustomForm::SetActiveControl(TWinControl* c) {
  if (c && WindowHandle() && WindowHandle()->isVisible() && !Loading()) c->SetFocus();
  else pendingActive_ = c;
}

bool TCustomForm::Active() const { return Screen && Screen->ActiveForm() == this; }

void TCustomForm::Activate() {
  if (OnActivate && !EventsBlocked(this)) OnActivate(this);
}

void TCustomForm::Loaded() {
  TWinControl::Loaded();
  UpdateTabChain();
  if (OnCreate) OnCreate(this);
}

// ------------------------------------------------------------------- TForm

const TClassInfo& TForm::StaticClassInfo() {
  static TClassInfo info("TForm", &TCustomForm::StaticClassInfo(), [](TComponent* o) { return new TForm(o); });
  return info;
}
static Classes::ClassRegistration regForm(&TForm::StaticClassInfo());

TForm::TForm(TComponent* AOwner) : TCustomForm(AOwner) {}

// ------------------------------------------------------------- TDataModule

const TClassInfo& TDataModule::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TDataModule", &TComponent::StaticClassInfo(), [](TComponent* o) { return new TDataModule(o); });
    for (const char* n : {"OldCreateOrder", "Width", "Height", "HorizontalOffset", "VerticalOffset", "PixelsPerInch",
                          "OnCreate", "OnDestroy"})
      i.Ignored(n);
    return i;
  }();
  return info;
}
static Classes::ClassRegistration regDataModule(&TDataModule::StaticClassInfo());

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner) {}

TDataModule::~TDataModule() { Classes::UnregisterGlobalComponent(this); }

void TDataModule::SetName(const std::string& n) {
  TComponent::SetName(n);
  Classes::UnregisterGlobalComponent(this);
  if (!n.empty()) Classes::RegisterGlobalComponent(this);
}

// ------------------------------------------------------------ TApplication

const TClassInfo& TApplication::StaticClassInfo() {
  static TClassInfo info("TApplication", &TComponent::StaticClassInfo());
  return info;
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner), Title("Faturamento") {}

TApplication::~TApplication() {
  // The frame holds every MDI child's window: the children go first.
  for (int i = ComponentCount() - 1; i >= 0; i = std::min(i - 1, ComponentCount() - 1)) {
    TComponent* c = Components(i);
    if (c != frame && c != mainForm_) delete c;
  }
  if (mainForm_ && mainForm_ != frame) delete mainForm_;
  mainForm_ = nullptr;
  delete frame;
  frame = nullptr;
}

TCustomForm* TApplication::MainForm() {
  if (!mainForm_) mainForm_ = Frame();
  return mainForm_;
}

void TApplication::SetMainForm(TCustomForm* f) { mainForm_ = f; }

void TApplication::AddScreenMenuItem(const std::string& caption, std::function<void()> action) {
  TMainFrame* fr = Frame();
  QAction* a = fr->screens->addAction(Q(caption));
  QObject::connect(a, &QAction::triggered, fr->screens, [action = std::move(action)] { Forms::Dispatch(action); });
}

void TApplication::ShowException(const std::exception& e) {
  std::string msg = e.what();
  if (msg.empty()) msg = "Erro inesperado.";
  Dialogs::ShowError(msg);
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

int TApplication::Run() {
  TCustomForm* m = MainForm();
  if (!m->Visible()) m->Show();
  return QApplication::exec();
}

void TApplication::Terminate() { QCoreApplication::quit(); }

// ----------------------------------------------------------------- TScreen

const TClassInfo& TScreen::StaticClassInfo() {
  static TClassInfo info("TScreen", &TComponent::StaticClassInfo());
  return info;
}

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

void TScreen::SetCursor(TCursor c) {
  if (c == crDefault) {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  } else if (cursor_ != crDefault && QGuiApplication::overrideCursor()) {
    QGuiApplication::changeOverrideCursor(QCursor(CursorShape(c)));
  } else {
    QGuiApplication::setOverrideCursor(QCursor(CursorShape(c)));
  }
  cursor_ = c;
}

TCustomForm* TScreen::ActiveForm() const {
  QWidget* aw = QApplication::activeWindow();
  if (aw && frame && aw == frame->Handle()) {
    if (QMdiSubWindow* sub = frame->mdi->activeSubWindow())
      if (TCustomForm* f = FormOfSub(sub)) return f;
    return frame;
  }
  if (aw)
    for (TCustomForm* f : forms())
      if (f->WindowHandle() == aw) return f;
  return lastActivated;
}

TWinControl* TScreen::ActiveControl() const {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (auto* wc = dynamic_cast<TWinControl*>(ControlOfWidget(w))) return wc;
  return nullptr;
}

int TScreen::FormCount() const { return static_cast<int>(forms().size()); }

TCustomForm* TScreen::Forms(int i) const { return forms().at(static_cast<size_t>(i)); }

// ------------------------------------------------------------------- Forms

namespace Forms {
namespace {
// What Qt's own Portuguese leaves out: the kinds of the file dialog's list
// ("Folder"), which Qt 6 asks for under a context that translation does not
// have yet.
class MissingPortuguese : public QTranslator {
public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    static const std::pair<const char*, const char*> kFileKinds[] = {
        {"Folder", "Pasta"}, {"Drive", "Unidade"}, {"File", "Arquivo"},
        {"%1 File", "Arquivo %1"}, {"Shortcut", "Atalho"}, {"Unknown", "Desconhecido"}};
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    for (const auto& [en, pt] : kFileKinds)
      if (qstrcmp(source, en) == 0) return QString::fromUtf8(pt);
    return {};
  }
};

// The screens speak Portuguese, and so does what Qt draws for them: window
// menus, standard buttons, file and print dialogs. Once per application
// object, whoever made it.
void InstallPortuguese() {
  static QPointer<QTranslator> installed, missing;
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  if (!missing) QCoreApplication::installTranslator(missing = new MissingPortuguese(qApp));
  if (installed) return;
  auto* t = new QTranslator(qApp);
  if (t->load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(t))
    installed = t;
  else
    delete t;
}
}  // namespace

void InitApplication(int& argc, char** argv) {
  if (!QApplication::instance()) {
    ownedApp = new QApplication(argc, argv);
    // No display name: Qt would add it to every title, and the frame's
    // title with a maximized screen would name the application twice.
    QApplication::setApplicationName("faturamento");
    QApplication::setApplicationVersion(FATURAMENTO_VERSION);
    QApplication::setStyle(NewSharedPaletteStyle("Fusion"));
  }
  QApplication::setFont(ToQFont(TFont()));
  QApplication::setPalette(ClassicPalette());
  // On a platform nobody sees, a window's icon is drawn nowhere; without
  // one, the MDI frame's parts would each read the toolkit's logo from its
  // file, and the first image read loads every image-format plugin.
  if (Dialogs::Headless()) QApplication::setWindowIcon(NoIcon());
  InstallPortuguese();
  static QPointer<ActivateOnPress> activateOnPress;
  if (!activateOnPress) qApp->installEventFilter(activateOnPress = new ActivateOnPress(qApp));
  if (!Application) Application = new TApplication(nullptr);
  if (!Screen) Screen = new TScreen(nullptr);
}

void DoneApplication() {
  delete Application;
  Application = nullptr;
  if (Screen) Screen->SetCursor(crDefault);
  delete Screen;
  Screen = nullptr;
  lastActivated = nullptr;
  if (ownedApp) {
    delete ownedApp;
    ownedApp = nullptr;
  }
}

void Dispatch(const std::function<void()>& f) noexcept {
  try {
    f();
  } catch (const EAbort&) {
    // The message, if any, was shown by whoever aborted.
  } catch (const std::exception& e) {
    try {
      if (Application) Application->ShowException(e);
      else Dialogs::ShowError(e.what());
    } catch (...) {
      std::fprintf(stderr, "Erro: %s\n", e.what());
    }
  } catch (...) {
    try {
      Dialogs::ShowError("Erro inesperado.");
    } catch (...) {
    }
  }
}
}  // namespace Forms
