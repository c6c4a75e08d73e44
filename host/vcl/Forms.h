#pragma once
// Forms, data modules, the application object and the screen object, and the
// event dispatch that keeps exceptions out of Qt's event loop.
#include <functional>
#include <string>
#include <vector>

#include "Controls.h"

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

using TCursor = int;
constexpr TCursor crDefault = 0, crArrow = -2, crCross = -3, crIBeam = -4, crSizeAll = -22, crHandPoint = -21,
                  crHourGlass = -11, crNo = -18, crSQLWait = -17, crAppStart = -19;

// Builds a component from the definitions of its class chain, base first.
// Implemented by the form reader (Reader.h); raises EReadError.
void ReadComponentDefinitions(TComponent& root);

class TCustomForm : public TWinControl {
  DECLARE_CLASSINFO(TCustomForm)
public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  void SetCaption(const std::string& c) override;
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle s);
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle s);
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientWidth(int w);
  void SetClientHeight(int h);
  TWindowState WindowState() const;
  void SetWindowState(TWindowState s);
  void SetVisible(bool b) override;
  // Left, Top, Width and Height are those of the window frame; the client
  // area is what ClientWidth and ClientHeight measure.
  void SetBounds(int l, int t, int w, int h) override;

  // Makes the form visible and brings it to the front. OnShow is raised on
  // every change from hidden to shown, before the window is activated, so
  // it always comes before the activation it leads to.
  void Show();
  void Hide();
  // Asks OnClose for the action; caFree releases the form (deleted once the
  // event that closed it has finished), caHide hides it, caNone keeps it.
  void Close();
  // Deletes the form once control returns to the event loop.
  void Release();
  TWinControl* ActiveControl() const;
  // The control that takes the focus when the form is shown (or at once).
  void SetActiveControl(TWinControl* c);
  bool Active() const;

  TNotifyEvent OnShow, OnActivate, OnDeactivate, OnCreate, OnDestroy;
  TCloseEvent OnClose;

  // The Qt window: a sub-window of the MDI area for MDI children.
  QWidget* WindowHandle() const;
  // Called by the toolkit when the window becomes the active one.
  void Activate();

  // Ends loading and raises OnCreate.
  void Loaded() override;

private:
  void FrameDelta(int& dw, int& dh) const;
  void ApplyWindowGeometry();
  void ApplyBorderStyle();
  TFormStyle formStyle_ = fsNormal;
  TFormBorderStyle borderStyle_ = bsSizeable;
  TWindowState pendingState_ = wsNormal;
  bool shown_ = false;
  void* sub_ = nullptr;  // the QMdiSubWindow of an MDI child
  TWinControl* pendingActive_ = nullptr;
  unsigned long long serial_ = 0;
};

class TForm : public TCustomForm {
  DECLARE_CLASSINFO(TForm)
public:
  explicit TForm(TComponent* AOwner);
};

// A non-visual container of components (connections, queries), read from its
// definition like a form; registered as a global component under its name.
class TDataModule : public TComponent {
  DECLARE_CLASSINFO(TDataModule)
public:
  explicit TDataModule(TComponent* AOwner);
  ~TDataModule() override;
  void SetName(const std::string& n) override;
};

class TApplication : public TComponent {
  DECLARE_CLASSINFO(TApplication)
public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  // Creates a form of class T owned by the application, reads its
  // definitions, puts it into ref and returns it. Any failure deletes the
  // half-built form, leaves ref untouched and passes on. While reading, the
  // form is Loading: Visible only records, and no event is raised.
  template <class T>
  T* CreateForm(T*& ref) {
    T* f = new T(this);
    try {
      f->SetLoading(true);
      ReadComponentDefinitions(*f);
    } catch (...) {
      delete f;
      throw;
    }
    ref = f;
    // A form whose definition says Visible shows at once; a failure here
    // leaves the form created and in ref.
    if (f->Visible()) f->Show();
    return f;
  }

  // The MDI frame, created on first use; MDI children live in it.
  TCustomForm* MainForm();
  void SetMainForm(TCustomForm* f);
  std::string Title;
  // Adds an entry to the frame's "Telas" menu; choosing it runs action
  // through the dispatch.
  void AddScreenMenuItem(const std::string& caption, std::function<void()> action);
  // Shows an error that escaped an event handler; the program goes on.
  void ShowException(const std::exception& e);
  void ProcessMessages();
  // Runs the event loop until the main form closes; returns the exit code.
  int Run();
  void Terminate();

private:
  TCustomForm* mainForm_ = nullptr;
};

class TScreen : public TComponent {
  DECLARE_CLASSINFO(TScreen)
public:
  explicit TScreen(TComponent* AOwner);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c);  // applies the shape application-wide
  TCustomForm* ActiveForm() const;
  TWinControl* ActiveControl() const;
  int FormCount() const;
  TCustomForm* Forms(int i) const;

private:
  TCursor cursor_ = crDefault;
};

// The host's own application and screen objects, shared by every package.
// Created by Forms::InitApplication (which also makes the QApplication when
// there is none).
extern TApplication* Application;
extern TScreen* Screen;

namespace Forms {
void InitApplication(int& argc, char** argv);
void DoneApplication();

// Runs f as the body of an event: EAbort ends it quietly, any other
// exception goes to Application->ShowException. Never throws.
void Dispatch(const std::function<void()>& f) noexcept;
}  // namespace Forms
