/*
 * Shows messages, asks for a line of text and asks for a save path through modal Qt dialogs.
 * ShowMessage and InputQuery first try the function installed for the current scope, then check
 * for a screen, and only then open a dialog; TSaveDialog::Execute has no such function and returns
 * false without a screen. A TFocusKeeper lives around each dialog and puts the focus back as the
 * function returns.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>

#include "DefValue.h"
#include "VclQt.h"

using namespace Vcl;

namespace {
const char* Title(Dialogs::MsgKind k) {
  switch (k) {
    case Dialogs::MsgKind::Error: return "Erro";
    case Dialogs::MsgKind::Warning: return "Aviso";
    case Dialogs::MsgKind::Information: return "Informação";
  }
  return "";
}

// "Texto (*.txt)|*.txt|Todos (*.*)|*.*" in Qt's "Texto (*.txt);;Todos (*.*)".
QString QtFilter(const std::string& f) {
  QStringList parts = Q(f).split('|');
  QStringList out;
  // The parts go in pairs of label and pattern; a last part without a partner is dropped, and an
  // empty filter gives an empty result.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString label = parts[i], pattern = parts[i + 1];
    pattern.replace(';', ' ');
    out << (label.contains('(') ? label : label + " (" + pattern + ")");
    if (label.contains('(') && !label.contains(pattern)) out.back() = label + " (" + pattern + ")";
  }
  return out.join(";;");
}
}  // namespace

namespace Dialogs {
bool Headless() {
  // Without an application object there is no platform name to ask for.
  if (!qApp) return true;
  QString p = QGuiApplication::platformName();
  return p == "offscreen" || p == "minimal";
}

Rtl::TScoped<MessageSink>& MessageSinkSetting() {
  static Rtl::TScoped<MessageSink> s;
  return s;
}

Rtl::TScoped<InputAnswerer>& InputAnswererSetting() {
  static Rtl::TScoped<InputAnswerer> a;
  return a;
}

void ShowMessage(MsgKind kind, const std::string& text) {
  if (const MessageSink& sink = MessageSinkSetting().Get()) {
    sink(kind, text);
    return;
  }
  // Widgets need a QApplication; a plain core or GUI application object falls back to standard
  // error too.
  if (Headless() || !qobject_cast<QApplication*>(qApp)) {
    std::fprintf(stderr, "%s: %s\n", Title(kind), text.c_str());
    return;
  }
  QMessageBox::Icon icon = kind == MsgKind::Error ? QMessageBox::Critical
                           : kind == MsgKind::Warning ? QMessageBox::Warning
                                                      : QMessageBox::Information;
  QMessageBox box(icon, QString::fromUtf8(Title(kind)), Q(text), QMessageBox::Ok, QApplication::activeWindow());
  // Taken before exec moves the focus into the box, and destroyed once the box has closed.
  const TFocusKeeper keep;
  box.exec();
}

struct TFocusKeeper::Kept {
  // Becomes null if the widget is deleted while the dialog runs, so the destructor then does
  // nothing.
  QPointer<QWidget> widget;
};

TFocusKeeper::TFocusKeeper() : kept_(new Kept{QApplication::focusWidget()}) {}

TFocusKeeper::~TFocusKeeper() {
  QWidget* w = kept_->widget;
  if (!w || !w->isVisible() || !w->isEnabled()) return;
  QWidget* win = w->window();
  win->activateWindow();
  // Sets Qt's own active window at once, without waiting for the window system to answer
  // activateWindow, so that the setFocus below acts on an active window.
  QApplication::setActiveWindow(win);
  w->setFocus(Qt::ActiveWindowFocusReason);
}

void ShowError(const std::string& text) { ShowMessage(MsgKind::Error, text); }
void ShowInformation(const std::string& text) { ShowMessage(MsgKind::Information, text); }

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  if (const InputAnswerer& answer = InputAnswererSetting().Get()) return answer(caption, prompt, value);
  if (Headless() || !qobject_cast<QApplication*>(qApp)) return false;
  bool ok = false;
  const TFocusKeeper keep;
  QString r = QInputDialog::getText(QApplication::activeWindow(), Q(caption), Q(prompt), QLineEdit::Normal, Q(value), &ok);
  // On cancel the caller's value stays as it was.
  if (ok) value = S(r);
  return ok;
}

}  // namespace Dialogs

const TClassInfo& TSaveDialog::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TSaveDialog", &TComponent::StaticClassInfo(), [](TComponent* o) { return new TSaveDialog(o); });
    using C = TSaveDialog;
    i.Field<C>("FileName", &C::FileName)
        .Field<C>("Filter", &C::Filter)
        .Field<C>("DefaultExt", &C::DefaultExt)
        .Field<C>("Title", &C::Title)
        .Field<C>("InitialDir", &C::InitialDir);
    for (const char* n : {"Options", "FilterIndex", "HelpContext", "Ctl3D"}) i.Ignored(n);
    return i;
  }();
  return info;
}
static Classes::ClassRegistration regSaveDialog(&TSaveDialog::StaticClassInfo());

TSaveDialog::TSaveDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TSaveDialog::Execute() {
  if (Dialogs::Headless() || !qobject_cast<QApplication*>(qApp)) return false;
  QString start = Q(FileName);
  // InitialDir counts only while FileName is empty.
  if (start.isEmpty()) start = Q(InitialDir);
  const Dialogs::TFocusKeeper keep;
  QString r = QFileDialog::getSaveFileName(QApplication::activeWindow(), Title.empty() ? QString("Salvar como") : Q(Title),
                                           start, QtFilter(Filter));
  // An empty result means the user cancelled; FileName keeps its old value.
  if (r.isEmpty()) return false;
  if (!DefaultExt.empty() && QFileInfo(r).suffix().isEmpty()) r += "." + Q(DefaultExt);
  FileName = S(r);
  return true;
}
