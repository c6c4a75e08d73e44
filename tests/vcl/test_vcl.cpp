// The toolkit on real Qt widgets (offscreen platform): radio buttons, tab
// order and focus, the order of form events, the cursor, the event dispatch
// and ownership.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCommonStyle>
#include <QCursor>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "Buttons.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Mask.h"
#include "Menus.h"
#include "Reader.h"
#include "SharedPaletteStyle.h"
#include "StdCtrls.h"
#include "Shots.h"

namespace {
int gArgc = 1;
char gArg0[] = "test_vcl";
// The vector ends with a null pointer, as the one given to main does, so gArgc counts just the one
// name before it. The ownership test passes the same vector when it starts the application again.
char* gArgv[] = {gArg0, nullptr};

// One application serves the whole run: googletest calls SetUp before the first test and TearDown
// after the last. Tests therefore share Application and Screen, and a test that ends the
// application has to start another before it returns.
class AppEnv : public ::testing::Environment {
public:
  void SetUp() override { Forms::InitApplication(gArgc, gArgv); }
  void TearDown() override { Forms::DoneApplication(); }
};
// Registration has to happen before RUN_ALL_TESTS, which the initializer of a namespace variable
// achieves. googletest takes ownership of the environment, so nothing here deletes it, and the
// pointer is kept just to have the call run.
const auto* env = ::testing::AddGlobalTestEnvironment(new AppEnv);

// Messages the application shows, recorded instead of displayed.
struct Messages {
  // Declared before the sink that writes into it, so it is built first and destroyed last.
  std::vector<std::pair<Dialogs::MsgKind, std::string>> got;
  // The lambda holds this, so a Messages object has to stay where it was built for as long as the
  // scope lives.
  const Dialogs::TMessageSinkScope sink{[this](Dialogs::MsgKind k, const std::string& t) { got.emplace_back(k, t); }};
};

// Builds a control with its owner and its parent set separately: the owner frees it, the parent is
// where it sits and is counted for tab order and radio grouping. The bounds come last, once the
// control has a parent to be placed in. Callers get a plain pointer and normally leave the
// deletion to the owner.
template <class T>
T* Make(TComponent* owner, TWinControl* parent, const char* name, int l, int t, int w, int h) {
  auto* c = new T(owner);
  c->SetName(name);
  c->SetParent(parent);
  c->SetBounds(l, t, w, h);
  return c;
}

// A form built in code the way the billing screen lays out its branch box.
struct SampleForm {
  // The form owns the controls below, so their pointers are good exactly as long as it is.
  TForm* form;
  TGroupBox *grb, *box;
  TRadioButton *all, *list;
  TLabel* lbl;
  TMaskEdit* month;
  TEdit* name;
  // The name is a parameter so that two samples can be alive together and still be told apart in a
  // log.
  explicit SampleForm(const char* formName = "frmAmostra", bool mdi = true) {
    form = new TForm(Application);
    form->SetName(formName);
    if (mdi) form->SetFormStyle(fsMDIChild);
    form->SetBorderStyle(bsSingle);
    form->SetCaption("Resumo de Faturamento");
    form->SetClientWidth(386);
    form->SetClientHeight(141);
    TFont bold;
    bold.Bold = true;
    grb = Make<TGroupBox>(form, form, "grbDadosRel", 0, 27, 386, 114);
    lbl = Make<TLabel>(form, grb, "lblMesIni", 6, 49, 122, 13);
    // Turned off before the caption is set, so the label keeps the 122 pixels given above; the
    // caption test measures the text against that width.
    lbl->SetAutoSize(false);
    lbl->SetFont(bold);
    lbl->SetCaption("Mês de Competência");
    box = Make<TGroupBox>(form, grb, "GroupBox1", 7, 71, 161, 36);
    box->SetCaption("Filial");
    box->SetFont(bold);
    all = Make<TRadioButton>(form, box, "rdgFilial", 2, 16, 57, 17);
    all->SetCaption("Todas");
    // No handler is attached yet, so this first selection leaves no trace in the events a test
    // records.
    all->SetChecked(true);
    list = Make<TRadioButton>(form, box, "rdgListaFilial", 74, 16, 49, 17);
    list->SetCaption("Lista");
    month = Make<TMaskEdit>(form, grb, "depMesIni", 132, 46, 100, 21);
    // An empty field under this mask reads as two blanks, the slash and four blanks, so the slash
    // is part of Text even when nothing was typed.
    month->SetEditMask("!99/9999;1;_");
    month->SetColor(clInfoBk);
    name = Make<TEdit>(form, grb, "edtNmMesIni", 236, 46, 145, 21);
    // Disabled and without a tab stop: the control still has a place in the tab order, but neither
    // Tab nor SetFocus may reach it.
    name->SetEnabled(false);
    name->SetTabStop(false);
    name->SetColor(clBtnFace);
    lbl->SetFocusControl(month);
    // The numbers start at 1 although the outer box has just three windowed children. What the tab
    // order test relies on is the resulting sequence: branch box, month, name.
    box->SetTabOrder(1);
    month->SetTabOrder(2);
    name->SetTabOrder(3);
  }
  // The form is deleted before its owner, Application, which must then forget it; otherwise it
  // would be freed again at shutdown.
  ~SampleForm() { delete form; }
};

// Lets queued work happen before a test looks at the result, such as layout or the delayed release
// of a closed form. It makes several passes because handling one event can post another.
void Pump() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}
}  // namespace

// ------------------------------------------------------------ radio buttons

TEST(RadioButton, SelectingOneClearsItsSiblingsAndCodeRaisesOnClickOnlyForTrue) {
  SampleForm s;
  std::vector<std::string> clicks;
  s.all->OnClick = [&](TObject* o) { clicks.push_back(static_cast<TComponent*>(o)->Name()); };
  // The copied handler still refers to the same vector, so clicks of both buttons end up in one
  // list, in the order they happen.
  s.list->OnClick = s.all->OnClick;
  s.form->Show();

  // The first button loses its selection here as a side effect. The list checked below holds one
  // name, so being cleared by a sibling raises no event.
  s.list->SetChecked(true);
  EXPECT_TRUE(s.list->Checked());
  EXPECT_FALSE(s.all->Checked());
  EXPECT_EQ(clicks, std::vector<std::string>{"rdgListaFilial"});

  clicks.clear();
  s.list->SetChecked(true);  // no change, no event
  s.list->SetChecked(false);  // the toolkit can clear the only selection
  EXPECT_FALSE(s.list->Checked());
  EXPECT_FALSE(s.all->Checked());
  EXPECT_TRUE(clicks.empty());

  // The user's clicks: on an unselected one and on the selected one.
  s.all->SetChecked(true);
  // Selecting from code raised an event of its own; it is dropped so that what follows counts
  // mouse clicks alone.
  clicks.clear();
  QTest::mouseClick(s.list->Handle(), Qt::LeftButton);
  EXPECT_TRUE(s.list->Checked());
  EXPECT_FALSE(s.all->Checked());
  QTest::mouseClick(s.list->Handle(), Qt::LeftButton);
  EXPECT_TRUE(s.list->Checked());
  // Two entries for two clicks, though the second changed nothing: a user's click on the selected
  // button raises the event again, while SetChecked(true) on a selected button does not.
  EXPECT_EQ(clicks, (std::vector<std::string>{"rdgListaFilial", "rdgListaFilial"}));
}

TEST(RadioButton, ButtonsOfAnotherParentAreNotCleared) {
  SampleForm s;
  // Same owner as the other two buttons but a different parent, the outer box instead of the
  // branch box. Grouping has to go by parent for both selections to survive.
  auto* other = Make<TRadioButton>(s.form, s.grb, "rdgOutro", 200, 80, 60, 17);
  other->SetChecked(true);
  s.list->SetChecked(true);
  EXPECT_TRUE(other->Checked());
  EXPECT_TRUE(s.list->Checked());
  EXPECT_FALSE(s.all->Checked());
}

TEST(RadioButton, NoEventWhileLoading) {
  SampleForm s;
  int clicks = 0;
  s.list->OnClick = [&](TObject*) { ++clicks; };
  // The flag is set on the form, yet it has to silence the button the form owns.
  s.form->SetLoading(true);
  s.list->SetChecked(true);
  s.form->Loaded();
  // The value set while loading is kept, but its event is neither raised at once nor made up for
  // when Loaded ends the state.
  EXPECT_TRUE(s.list->Checked());
  EXPECT_EQ(clicks, 0);
}

// ------------------------------------------------------------ tab and focus

TEST(TabOrder, CountsWithinTheParentAndSkipsControlsWithoutTabStop) {
  SampleForm s;
  std::vector<TWinControl*> order = s.grb->TabList();
  // The list gives the order and not what Tab can reach: the disabled name box is in it. The label
  // is absent, having no place in the tab order.
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], s.box);
  EXPECT_EQ(order[1], s.month);
  EXPECT_EQ(order[2], s.name);

  // Moving a control to place 0 renumbers the others.
  s.month->SetTabOrder(0);
  EXPECT_EQ(s.month->TabOrder(), 0);
  EXPECT_EQ(s.box->TabOrder(), 1);
  EXPECT_EQ(s.name->TabOrder(), 2);
  // Starting from month, box, name, place 2 is the last one, so the order becomes box, name,
  // month. Tab from the branch box then has to step over the disabled name box to arrive at the
  // month.
  s.month->SetTabOrder(2);

  // The form has to be visible first, because SetFocus throws on a control of a hidden form.
  s.form->Show();
  s.all->SetFocus();
  EXPECT_TRUE(s.all->Focused());
  // The control, the screen and the form each answer the question of who has the focus, and the
  // three answers must agree.
  EXPECT_EQ(Screen->ActiveControl(), s.all);
  EXPECT_EQ(s.form->ActiveControl(), s.all);
  // Tab leaves the branch box for the month field: the unselected radio
  // button and the disabled name box are never reached.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(s.month->Focused()) << "foco em " << (Screen->ActiveControl() ? Screen->ActiveControl()->Name() : "nada");
  // The month is the last place, so this Tab goes round to the start. Wherever it lands, it must
  // not be on the disabled box or the unselected radio button.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_FALSE(s.name->Focused());
  EXPECT_FALSE(s.list->Focused());
}

TEST(TabOrder, EnterAndExitEventsFollowTheFocus) {
  SampleForm s;
  std::vector<std::string> seen;
  s.month->OnEnter = [&](TObject*) { seen.push_back("enter"); };
  s.month->OnExit = [&](TObject*) { seen.push_back("exit"); };
  s.form->Show();
  s.month->SetFocus();
  s.all->SetFocus();
  // Exactly one entry and one exit: moving on to a radio button under another parent ends the
  // visit once and starts no second one.
  EXPECT_EQ(seen, (std::vector<std::string>{"enter", "exit"}));
}

TEST(Focus, HiddenOrDisabledControlRefusesIt) {
  SampleForm s;
  s.form->Show();
  // Two reasons for one refusal: the name box is disabled by the sample itself, and the month
  // field is hidden just before its turn. Both must give the same message.
  for (auto* c : std::vector<TWinControl*>{s.name, s.month}) {
    if (c == s.month) s.month->SetVisible(false);
    try {
      c->SetFocus();
      // Reached only if SetFocus returns normally, which is the failure this loop looks for.
      ADD_FAILURE() << c->Name() << " recebeu o foco";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Não é possível dar o foco a um controle desabilitado ou invisível.");
    }
  }
  s.month->SetVisible(true);
  // The month field itself is visible and enabled again at this point, so the exception below can
  // come only from the form being hidden.
  s.form->Hide();
  EXPECT_THROW(s.month->SetFocus(), Exception);
}

// ----------------------------------------------------------- form events

TEST(FormEvents, ShowComesBeforeActivationAndEveryActivationIsRaised) {
  SampleForm a, b("frmOutra");
  std::vector<std::string> log;
  // The inner lambda copies the text pointer because the parameter is gone once record returns;
  // the log outlives the handlers' use and is taken by reference. The pointer stays valid since
  // callers pass string literals.
  auto record = [&](const char* what) { return [&log, what](TObject* o) { log.push_back(static_cast<TComponent*>(o)->Name() + std::string(".") + what); }; };
  for (auto* f : {a.form, b.form}) {
    f->OnShow = record("OnShow");
    f->OnActivate = record("OnActivate");
  }
  // Replaces the handler set in the loop. The month it fills in is read back by OnActivate below,
  // so the log itself proves that showing was finished before activation began.
  a.form->OnShow = [&](TObject* o) {
    log.push_back("frmAmostra.OnShow");
    a.month->SetText("05/2024");  // what a screen's FormShow does
  };
  a.form->OnActivate = [&](TObject*) { log.push_back("frmAmostra.OnActivate:" + a.month->Text()); };
  a.form->Show();
  b.form->Show();
  // The other form has to be active now, or showing the first one again would not be a change of
  // activation.
  ASSERT_TRUE(b.form->Active());
  a.form->Show();  // already visible: only brought forward
  // Gives a late or repeated activation the chance to arrive before the log is compared.
  Pump();
  // The first form has one OnShow but two activations: showing a form that is already visible
  // activates it without raising OnShow again.
  EXPECT_EQ(log, (std::vector<std::string>{"frmAmostra.OnShow", "frmAmostra.OnActivate:05/2024", "frmOutra.OnShow",
                                           "frmOutra.OnActivate", "frmAmostra.OnActivate:05/2024"}));
  EXPECT_EQ(Screen->ActiveForm(), a.form);
}

TEST(FormEvents, ClientAreaIsWhatTheDefinitionAsksAndStatesApply) {
  SampleForm s;
  s.form->Show();
  Pump();
  // Handle is the client area and carries the requested 386 by 141 exactly; the window's border
  // and title lie outside it.
  EXPECT_EQ(s.form->Handle()->width(), 386);
  EXPECT_EQ(s.form->Handle()->height(), 141);
  EXPECT_EQ(s.form->ClientWidth(), 386);
  s.form->SetWindowState(wsMinimized);
  EXPECT_EQ(s.form->WindowState(), wsMinimized);
  s.form->Show();
  s.form->SetWindowState(wsNormal);
  EXPECT_EQ(s.form->WindowState(), wsNormal);
  Pump();
  // Coming back from minimized must restore the client width and not leave the size of the
  // minimized window.
  EXPECT_EQ(s.form->Handle()->width(), 386);
}

TEST(FormEvents, CloseAsksOnCloseAndFreeReleasesLater) {
  auto* f = new TForm(Application);
  f->SetFormStyle(fsMDIChild);
  // The count already includes the new form, which is why its release shows up as one less.
  int before = Application->ComponentCount();
  std::vector<TCloseAction> offered;
  // The action arrives by reference with the default already in it. Recording it before
  // overwriting shows what was offered; caFree then asks for the form to be released.
  f->OnClose = [&](TObject*, TCloseAction& a) {
    offered.push_back(a);
    a = caFree;
  };
  f->Show();
  QMdiSubWindow* sub = static_cast<QMdiSubWindow*>(f->WindowHandle());
  // Becomes null when Qt destroys the window, so it can be tested after the form is gone. The form
  // pointer itself must not be used after Pump, and the test has no delete of its own.
  QPointer<QMdiSubWindow> guard(sub);
  sub->close();  // the close box
  ASSERT_EQ(offered, std::vector<TCloseAction>{caMinimize});
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(Application->ComponentCount(), before);  // not yet: the event that closed it is running
  Pump();
  EXPECT_EQ(Application->ComponentCount(), before - 1);
  EXPECT_TRUE(guard.isNull());
}

// ---------------------------------------------------------------- cursor

TEST(Cursor, HourglassAndBackToDefault) {
  Screen->SetCursor(crHourGlass);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EXPECT_EQ(Screen->Cursor(), crHourGlass);
  Screen->SetCursor(crHourGlass);  // twice is still one override
  Screen->SetCursor(crDefault);
  // Qt keeps override cursors on a stack and each one needs its own restore. Had the repeated
  // hourglass pushed a second entry, the single return to default would have left one here.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

// -------------------------------------------------------------- dispatch

TEST(Dispatch, SilentAbortEndsQuietlyOtherErrorsAreShownAndTheAppGoesOn) {
  // Created before the form and destroyed after it, so the sink is in place for anything the
  // form's events report.
  Messages m;
  SampleForm s;
  s.form->Show();
  std::vector<std::string> ran;
  auto* btn = Make<TSpeedButton>(s.form, s.form, "sbtPrint", 4, 2, 25, 25);
  btn->OnClick = [&](TObject*) {
    ran.push_back("antes");
    // Ends the handler here, so the entry after it must never appear in the list. This exception
    // means a deliberate stop, and the dispatch shows no message for it.
    throw EAbort();
    ran.push_back("depois");
  };
  QTest::mouseClick(btn->Handle(), Qt::LeftButton);
  EXPECT_EQ(ran, std::vector<std::string>{"antes"});
  EXPECT_TRUE(m.got.empty());

  s.list->OnClick = [&](TObject*) { throw Exception("Filial deve ser informada."); };
  // A simulated click travels through Qt's event delivery, where the dispatch catches what the
  // handler throws. The call therefore returns normally and the error is found in the recorded
  // messages.
  QTest::mouseClick(s.list->Handle(), Qt::LeftButton);
  ASSERT_EQ(m.got.size(), 1u);
  EXPECT_EQ(m.got[0].first, Dialogs::MsgKind::Error);
  EXPECT_EQ(m.got[0].second, "Filial deve ser informada.");

  // Still alive: events keep arriving and the next one runs.
  ran.clear();
  btn->OnClick = [&](TObject*) { ran.push_back("de novo"); };
  QTest::mouseClick(btn->Handle(), Qt::LeftButton);
  Pump();
  EXPECT_EQ(ran, std::vector<std::string>{"de novo"});

  // Raised by code, a handler's exception reaches the caller: the action
  // it was part of stops there.
  s.all->OnClick = [&](TObject*) { throw EAbort(); };
  // No event delivery lies in between here, so nothing catches the exception on its way to the
  // caller. It depends on the button being unselected, as the earlier click on the other one left
  // it; with no change there would be no event and no throw.
  EXPECT_THROW(s.all->SetChecked(true), EAbort);
}

TEST(Dispatch, UserTypingRaisesOnChangeThroughTheDispatch) {
  Messages m;
  SampleForm s;
  s.form->Show();
  int changes = 0;
  s.month->OnChange = [&](TObject*) {
    ++changes;
    // Fails on the second keystroke only: the first shows a normal change, the second an error
    // shown by the dispatch, and the later SetText is the third and passes.
    if (changes == 2) throw Exception("Data inválida.");
  };
  s.month->SetFocus();
  QTest::keyClicks(s.month->Handle(), "05");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(m.got.size(), 1u);
  // Both digits are still there although the handler for the second one threw: an error in
  // OnChange does not undo the typing.
  EXPECT_EQ(s.month->Text(), "05/    ");
  s.month->SetText("05/2024");
  // Setting the text from code counts as one change, however many characters it replaces.
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(s.month->Text(), "05/2024");
  s.month->Clear();
  EXPECT_EQ(s.month->Text(), "  /    ");
}

// ------------------------------------------------------------- ownership

TEST(Ownership, OwnerFreesWhatItOwnsWhicheverGoesFirst) {
  // Without an owner of its own, so the test decides when the whole tree goes.
  auto* owner = new TForm(nullptr);
  auto* panel = Make<TPanel>(owner, owner, "panMenu", 0, 0, 386, 27);
  panel->SetAlign(alTop);
  auto* lbl = Make<TLabel>(owner, panel, "lblCodRel", 358, 4, 41, 13);
  auto* edit = Make<TEdit>(owner, panel, "edtX", 10, 4, 40, 21);
  // No parent's window could take this one along, so its release below depends on the owner alone.
  auto* loose = new TEdit(owner);  // owned, never parented
  auto* menu = new TPopupMenu(owner);
  auto* item = new TMenuItem(owner);
  item->SetName("mniSalvar");
  item->SetParentComponent(menu);
  edit->SetPopupMenu(menu);
  // The name was given as lblCodRel: the search ignores case.
  EXPECT_EQ(owner->FindComponent("LBLCODREL"), lbl);
  EXPECT_EQ(panel->Width(), owner->ClientWidth());
  // These watch the Qt widgets, not the controls, and turn null when a widget is destroyed. That
  // makes it possible to check after the deletion that no widget was left behind.
  QPointer<QWidget> lw(lbl->Handle()), pw(panel->Handle()), ew(loose->Handle());
  delete edit;  // a control freed before its owner leaves its owner and parent
  EXPECT_EQ(owner->FindComponent("edtX"), nullptr);
  // The panel held the label and the edit; after the delete just the label remains.
  EXPECT_EQ(panel->ControlCount(), 1);
  delete menu;  // the item stays, detached
  // The menu held the item but the form owns it, so deleting the menu must not free it.
  EXPECT_EQ(owner->FindComponent(item->Name()), item);
  delete owner;
  EXPECT_TRUE(lw.isNull());
  EXPECT_TRUE(pw.isNull());
  EXPECT_TRUE(ew.isNull());
}

TEST(Ownership, ApplicationOwnsFormsAndTheFrameGoesLast) {
  int argc = 1;
  // Ends the application the environment started, so this test controls the whole life of its own.
  Forms::DoneApplication();
  Forms::InitApplication(argc, gArgv);
  auto* f = new TForm(Application);
  f->SetFormStyle(fsMDIChild);
  auto* e = Make<TEdit>(f, f, "edt", 1, 1, 50, 21);
  f->Show();
  // The shutdown below then has to cope with a focused control in a window that is still open.
  e->SetFocus();
  Forms::DoneApplication();  // frees the child, then the frame holding its window
  // Later tests and the environment's TearDown need a running application, so one is started
  // again; its form count also shows that nothing of the old one was carried over.
  Forms::InitApplication(argc, gArgv);
  EXPECT_EQ(Screen->FormCount(), 0);
}

// ------------------------------------------------------- bitmaps, glyphs

namespace {
// A BMP file of w x h pixels at 16 bits (5-5-5), each pixel from colour(x).
std::vector<unsigned char> Bmp16(int w, int h, uint16_t (*colour)(int x)) {
  // BMP rows are padded to a multiple of four bytes. At two bytes a pixel, 32 pixels give 64
  // bytes, while 3 pixels would give 6, rounded up to 8.
  int stride = (w * 2 + 3) / 4 * 4;
  // The pixels start after a 14-byte file header and a 40-byte info header. A 32 by 16 picture
  // takes 54 + 64 * 16 = 1078 bytes.
  uint32_t size = 54 + static_cast<uint32_t>(stride * h);
  std::vector<unsigned char> d(size, 0);
  // Writes the lowest byte first, as BMP headers require, whatever the byte order of the machine.
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) d[at + i] = static_cast<unsigned char>(v >> (8 * i)); };
  d[0] = 'B';
  d[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  // A positive height means rows are stored bottom up. The colour depends on x alone, so the order
  // of rows cannot be seen in the result.
  put32(22, static_cast<uint32_t>(h));
  d[26] = 1;
  // The compression field stays zero from the initial fill, and an uncompressed 16-bit BMP is read
  // as 5-5-5.
  d[28] = 16;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint16_t c = colour(x);
      size_t at = 54 + static_cast<size_t>(y * stride + x * 2);
      d[at] = static_cast<unsigned char>(c);
      d[at + 1] = static_cast<unsigned char>(c >> 8);
    }
  return d;
}
// Olive border column, red first glyph, green second one.
uint16_t StripColour(int x) {
  // Columns 0 and 16 match, so each 16-pixel glyph of the strip begins with the border colour. Red
  // sits in bits 10 to 14 and green in bits 5 to 9.
  if (x % 16 == 0) return (16 << 10) | (16 << 5);
  return x < 16 ? (31 << 10) : (31 << 5);
}
}  // namespace

TEST(Bitmap, ReadsBmpHeadersAndRefusesOtherData) {
  TBitmap b;
  b.LoadFromBmpData(Bmp16(32, 16, StripColour));
  EXPECT_EQ(b.Width(), 32);
  EXPECT_EQ(b.Height(), 16);
  EXPECT_EQ(b.BitsPerPixel(), 16);
  // With the stream length in front, as definitions store it.
  auto data = Bmp16(16, 16, StripColour);
  uint32_t n = static_cast<uint32_t>(data.size());
  // The length goes in lowest byte first. Here it is 54 + 32 * 16 = 566, or 0x236, so the bytes
  // are 0x36, 0x02, 0, 0; two zeros are enough for any size below 65536.
  data.insert(data.begin(), {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8), 0, 0});
  TBitmap c;
  c.LoadFromBmpData(data);
  EXPECT_EQ(c.Width(), 16);
  auto small = Bmp16(8, 8, StripColour);
  // A top-down height of INT_MIN has no positive counterpart.
  auto lowest = small;
  // Bytes 22 to 25 hold the height, lowest first, so these values make it 0x80000000.
  lowest[22] = lowest[23] = lowest[24] = 0;
  lowest[25] = 0x80;
  // Four ways to be wrong: no data, a header cut short, a full header with 6 of its 128 pixel
  // bytes, and the impossible height. Each must throw and leave the bitmap empty.
  for (auto bad : {std::vector<unsigned char>{}, std::vector<unsigned char>{'B', 'M', 1, 2, 3},
                   std::vector<unsigned char>(small.begin(), small.begin() + 60), lowest}) {
    TBitmap x;
    EXPECT_THROW(x.LoadFromBmpData(bad), EReadError);
    EXPECT_TRUE(x.Empty());
  }
}

TEST(Bitmap, SpeedButtonShowsFirstGlyphEnabledAndSecondDisabled) {
  SampleForm s;
  auto* btn = Make<TSpeedButton>(s.form, s.form, "sbtPreview", 4, 2, 25, 25);
  TBitmap g;
  g.LoadFromBmpData(Bmp16(32, 16, StripColour));
  // Splits the 32-pixel strip into two glyphs of 16, so the red one serves the enabled state and
  // the green one the disabled state.
  btn->SetNumGlyphs(2);
  btn->SetGlyph(g);
  s.form->Show();
  auto centre = [&] {
    QImage img = btn->Handle()->grab().toImage();
    // Samples slightly right of the middle, which falls inside the centred glyph and well away
    // from its olive first column.
    return img.pixelColor(img.width() / 2 + 2, img.height() / 2);
  };
  QColor on = centre();
  EXPECT_GT(on.red(), 200);
  EXPECT_LT(on.green(), 80);
  btn->SetEnabled(false);
  QColor off = centre();
  EXPECT_GT(off.green(), 200);
  EXPECT_LT(off.red(), 80);
  int clicks = 0;
  btn->OnClick = [&](TObject*) { ++clicks; };
  btn->Press();
  btn->SetEnabled(true);
  btn->Press();
  // Two presses but one event: Press on the disabled button does nothing.
  EXPECT_EQ(clicks, 1);
}

// ------------------------------------------------------- accessible names

TEST(Look, OnlyAControlThatSetsAColourHasAPaletteOfItsOwn) {
  SampleForm a, b("frmAmostra2");
  // Qt sets this attribute when a widget is given a palette of its own, so it tells an inherited
  // colour from an assigned one even if both look alike.
  auto own = [](TControl* c) { return c->Handle()->testAttribute(Qt::WA_SetPalette); };
  // A combo box's class default (the edit background) comes after its first
  // colours: it ends with none of its own either.
  auto* combo = Make<TComboBox>(a.form, a.grb, "cbbLista", 6, 80, 120, 21);
  for (TControl* c : std::initializer_list<TControl*>{a.grb, a.box, a.all, a.list, combo})
    EXPECT_FALSE(own(c)) << c->Name();
  EXPECT_TRUE(own(a.month));
  EXPECT_EQ(a.month->Handle()->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE1));
  TFont grey;
  grey.Color = clGray;
  a.lbl->SetFont(grey);
  EXPECT_TRUE(own(a.lbl));
  EXPECT_EQ(a.lbl->Handle()->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x80));
  // The classic face is what a control without colours shows.
  EXPECT_EQ(a.grb->Handle()->palette().color(QPalette::Window), QColor(0xF0, 0xF0, 0xF0));
  // Every screen window shows the same blank icon.
  auto icon = [](SampleForm& f) { return f.form->Handle()->parentWidget()->windowIcon().cacheKey(); };
  EXPECT_EQ(icon(a), icon(b));
}

// The style caches pixmaps under the palette's cache key, which Qt makes
// new for every widget's palette: the shared-palette style hands its base one
// palette per set of colours, and gives the option its own back after.
TEST(Look, StyleDrawsEqualColoursWithOnePalette) {
  struct Recorder : QCommonStyle {
    // Mutable because the drawing methods that add to it are const.
    mutable std::vector<qint64> keys;
    void drawPrimitive(PrimitiveElement, const QStyleOption* o, QPainter*, const QWidget*) const override {
      keys.push_back(o->palette.cacheKey());
    }
    void drawComplexControl(ComplexControl, const QStyleOptionComplex* o, QPainter*, const QWidget*) const override {
      keys.push_back(o->palette.cacheKey());
    }
  };
  // Kept as a plain pointer to read the keys later. The wrapping style is the one the test holds
  // and deletes.
  auto* recorder = new Recorder;
  std::unique_ptr<QStyle> style(Vcl::NewSharedPaletteStyle(recorder));
  auto palette = [](QColor base) {
    QToolButton w;  // a palette of its own, as a coloured control gets
    QPalette p = w.palette();
    p.setColor(QPalette::Base, base);
    w.setPalette(p);
    return w.palette();
  };
  const QColor info(0xFF, 0xFF, 0xE1), blue(0, 0, 0xFF);
  const QPalette first = palette(info), again = palette(info), other = palette(blue);
  // The premise of the test: two palettes with equal colours still have different keys. If they
  // were the same, the comparisons below would prove nothing.
  ASSERT_NE(first.cacheKey(), again.cacheKey());  // what Qt alone gives
  QImage img(8, 8, QImage::Format_ARGB32);
  QPainter painter(&img);
  // Draws once through the wrapper and returns the key the base style saw. It also checks that the
  // option has its original palette back when the call returns.
  auto drawn = [&](const QPalette& p, bool complex) {
    QStyleOptionToolButton o;
    o.palette = p;
    if (complex) style->drawComplexControl(QStyle::CC_ToolButton, &o, &painter, nullptr);
    else style->drawPrimitive(QStyle::PE_PanelButtonTool, &o, &painter, nullptr);
    EXPECT_EQ(o.palette.cacheKey(), p.cacheKey()) << "the option keeps its own palette";
    return recorder->keys.back();
  };
  // Primitives and complex controls go through separate methods of the style, so each has to swap
  // the palette by itself.
  for (bool complex : {false, true}) {
    EXPECT_EQ(drawn(first, complex), drawn(again, complex)) << complex;
    EXPECT_NE(drawn(first, complex), drawn(other, complex)) << complex;
  }
}

// The style makes a standard icon when it is first drawn: the icon must be
// the base style's own, for any size asked, also once the widget that asked
// for it is gone, and a copy made before that first use must be the same.
TEST(Look, StandardIconsAreTheBaseStylesMadeWhenFirstUsed) {
  std::unique_ptr<QStyle> base(QStyleFactory::create("Fusion"));
  std::unique_ptr<QStyle> style(Vcl::NewSharedPaletteStyle(QStyleFactory::create("Fusion")));
  for (QStyle::StandardPixmap sp : {QStyle::SP_TitleBarMenuButton, QStyle::SP_TitleBarCloseButton,
                                    QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_DialogOkButton}) {
    // Declared outside the block so that both icons outlive the widget that asked for them, and
    // nothing is drawn from them until it is gone.
    QIcon icon, copy;
    {
      QWidget asker;
      icon = style->standardIcon(sp, nullptr, &asker);
      copy = icon;
    }
    const QIcon real = base->standardIcon(sp, nullptr, nullptr);
    EXPECT_EQ(icon.isNull(), real.isNull()) << sp;
    EXPECT_EQ(icon.availableSizes(), real.availableSizes()) << sp;
    for (int px : {16, 32})
      EXPECT_EQ(icon.pixmap(px, px).toImage(), real.pixmap(px, px).toImage()) << sp << " " << px;
    EXPECT_EQ(copy.pixmap(16, 16).toImage(), real.pixmap(16, 16).toImage()) << sp;
  }
}

TEST(Accessibility, EveryControlHasTheNameAPersonWouldUse) {
  SampleForm s;
  auto* search = Make<TSpeedButton>(s.form, s.box, "btpFilial", 137, 14, 21, 21);
  // This button has no caption, so the hint is what has to supply its name.
  search->SetHint("Pesquisar");
  EXPECT_EQ(s.all->Handle()->accessibleName().toStdString(), "Todas");
  EXPECT_EQ(s.box->Handle()->accessibleName().toStdString(), "Filial");
  // An edit has no caption either: its name comes from the label whose FocusControl points at it.
  EXPECT_EQ(s.month->Handle()->accessibleName().toStdString(), "Mês de Competência");
  EXPECT_EQ(search->Handle()->accessibleName().toStdString(), "Pesquisar");
  EXPECT_EQ(static_cast<QLabel*>(s.lbl->Handle())->buddy(), s.month->Handle());
  s.lbl->SetCaption("&Mês");
  // The name follows a later change of the label, and the ampersand that marks the shortcut letter
  // is left out of it.
  EXPECT_EQ(s.month->Handle()->accessibleName().toStdString(), "Mês");
}

// ------------------------------------------------------------ the look

// Every caption fits the box the screen gives it, in the font the screens
// ask for; the picture is left in /tmp for a person to look at.
TEST(Look, CaptionsFitTheirBoxesAndAScreenshotIsTaken) {
  SampleForm s;
  auto* top = Make<TPanel>(s.form, s.form, "panMenu", 0, 0, 386, 27);
  top->SetAlign(alTop);
  auto* code = Make<TLabel>(s.form, top, "lblCodRel", 330, 8, 41, 13);
  code->SetCaption("fai13000");
  auto* screenCode = Make<TLabel>(s.form, top, "lblCodTela", 60, 8, 60, 13);
  screenCode->SetCaption("FAI13000");
  auto* bevel = Make<TBevel>(s.form, s.grb, "bvlSeparator", 2, 15, 382, 28);
  bevel->SetShape(bsFrame);
  auto* reports = Make<TComboBox>(s.form, s.grb, "cbbReportNames", 62, 19, 318, 21);
  reports->SetStyle(csDropDownList);
  reports->SetItems(TStringList{"Resumo de Faturamento por Filial"});
  reports->SetItemIndex(0);
  auto* print = Make<TSpeedButton>(s.form, top, "sbtPrint", 2, 1, 25, 25);
  auto* preview = Make<TSpeedButton>(s.form, top, "sbtPreview", 28, 1, 25, 25);
  TBitmap g;
  g.LoadFromBmpData(Bmp16(32, 16, StripColour));
  for (auto* b : {print, preview}) {
    b->SetNumGlyphs(2);
    b->SetGlyph(g);
  }
  s.month->SetText("05/2024");
  s.name->SetText("Maio");
  s.form->Show();
  Pump();

  struct Box {
    TControl* c;
    int room;  // pixels the text may use
  };
  QFontMetrics bold(static_cast<QWidget*>(s.lbl->Handle())->font());
  // The room is the width less what the control draws beside its text: 57 - 17 = 40 pixels for the
  // first radio button, 49 - 17 = 32 for the second and 161 - 10 = 151 for the group box. The
  // label has all of its 122.
  for (Box b : {Box{s.lbl, s.lbl->Width()}, Box{s.all, s.all->Width() - 17}, Box{s.list, s.list->Width() - 17},
                Box{s.box, s.box->Width() - 10}}) {
    QFontMetrics fm(b.c->Handle()->font());
    EXPECT_LE(fm.horizontalAdvance(QString::fromStdString(b.c->Caption())), b.room) << b.c->Name();
    EXPECT_LE(fm.height(), b.c->Height()) << b.c->Name();
    EXPECT_TRUE(b.c->Handle()->font().bold()) << b.c->Name();
  }
  // QFontInfo reports the font really used, while the widget's own font would merely repeat the
  // family that was requested.
  EXPECT_EQ(QFontInfo(s.lbl->Handle()->font()).family().toStdString(), "Liberation Sans");
  EXPECT_EQ(s.lbl->Handle()->font().pixelSize(), 11);

  // Grabs the window and not just the client area, so the picture includes the title bar and
  // border.
  EXPECT_TRUE(SaveShot(s.form->WindowHandle()->grab(), "vcl_sample_form.png"));
  QWidget* frame = Application->MainForm()->Handle();
  frame->resize(640, 300);
  // Moves the form inside the resized frame but keeps its size, so the second picture shows it
  // whole.
  s.form->SetBounds(20, 20, s.form->Width(), s.form->Height());
  Pump();
  EXPECT_TRUE(SaveShot(frame->grab(), "vcl_sample_frame.png"));
}

// ------------------------------------------------- through the definitions

TEST(Definitions, PropertyTablesTakeWhatTheScreensWrite) {
  // The glyph in the definition is written as hex text, high digit first, so the 1078 bytes of the
  // bitmap become 2156 characters.
  std::string hex;
  for (unsigned char b : Bmp16(32, 16, StripColour)) {
    static const char* d = "0123456789ABCDEF";
    hex += d[b >> 4];
    hex += d[b & 15];
  }
  // The edits are written in the opposite order to their TabOrder values, so a correct list can
  // only come from the numbers. The label names a control defined before it, and the glyph bytes
  // go in without a length in front.
  const std::string text = R"(object frmDef: TForm
  Caption = "Definida"
  FormStyle = fsMDIChild
  BorderStyle = bsSingle
  ClientWidth = 300
  ClientHeight = 120
  Color = clBtnFace
  Font.Name = "MS Sans Serif"
  Font.Height = -11
  PixelsPerInch = 96
  TextHeight = 13
  object grb: TGroupBox
    Left = 4
    Top = 4
    Width = 290
    Height = 110
    Caption = "Dados"
    TabOrder = 0
    object edtB: TEdit
      Left = 100
      Top = 20
      TabOrder = 1
      Color = clInfoBk
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clBlue
      Font.Style = [fsBold, fsItalic]
      ParentFont = False
    end
    object edtA: TEdit
      Left = 100
      Top = 50
      TabOrder = 0
      Text = "abc"
    end
    object lblA: TLabel
      Left = 8
      Top = 53
      Caption = "&Nome"
      FocusControl = edtA
    end
    object rdgSim: TRadioButton
      Left = 8
      Top = 80
      Caption = "Sim"
      Checked = True
      TabStop = True
    end
    object cbb: TComboBox
      Left = 150
      Top = 80
      Style = csDropDownList
      Items.Strings = (
        "um"
        "dois")
      ItemIndex = 1
    end
    object sbt: TSpeedButton
      Left = 250
      Top = 80
      Hint = "Imprimir"
      ParentShowHint = False
      ShowHint = True
      NumGlyphs = 2
      Glyph = {)" + hex + R"(}
    end
  end
  object ppm: TPopupMenu
    Left = 10
    Top = 2
    object mniA: TMenuItem
      Caption = "Salvar"
    end
  end
  object svd: TSaveDialog
    Left = 40
    Top = 2
    DefaultExt = "qr2"
    Filter = "Relatórios (*.qr2)|*.qr2"
  end
end
)";
  auto* f = new TForm(Application);
  // The order matters: the flag goes up before any property is applied, then each owned component
  // is told it is loaded, and the form comes last, when its parts are complete. The form owns
  // nested controls too, so one flat loop reaches them.
  f->SetLoading(true);
  Reader::Apply(*f, Reader::Parse(text));
  for (int i = 0; i < f->ComponentCount(); ++i) f->Components(i)->Loaded();
  f->Loaded();
  auto* grb = dynamic_cast<TGroupBox*>(f->FindComponent("grb"));
  auto* a = dynamic_cast<TEdit*>(f->FindComponent("edtA"));
  auto* b = dynamic_cast<TEdit*>(f->FindComponent("edtB"));
  auto* lbl = dynamic_cast<TLabel*>(f->FindComponent("lblA"));
  auto* cbb = dynamic_cast<TComboBox*>(f->FindComponent("cbb"));
  auto* sbt = dynamic_cast<TSpeedButton*>(f->FindComponent("sbt"));
  auto* ppm = dynamic_cast<TPopupMenu*>(f->FindComponent("ppm"));
  // Stops the test if a component is absent or of another class, because the checks below use
  // these pointers directly.
  ASSERT_TRUE(grb && a && b && lbl && cbb && sbt && ppm);
  EXPECT_EQ(f->ClientWidth(), 300);
  EXPECT_EQ(f->FormStyle(), fsMDIChild);
  // The third entry is taken from the list itself, so this pins the two edits, the combo box and a
  // length of four. The speed button has no place in the list.
  EXPECT_EQ(grb->TabList(), (std::vector<TWinControl*>{a, b, grb->TabList()[2], cbb}));
  EXPECT_EQ(a->Text(), "abc");
  EXPECT_EQ(b->Color(), clInfoBk);
  EXPECT_TRUE(b->Font().Bold && b->Font().Italic);
  EXPECT_EQ(b->Font().Color, clBlue);
  EXPECT_FALSE(b->ParentFont());
  // Nothing was written for this edit, so it still follows its parent's font, unlike the one with
  // font settings of its own.
  EXPECT_TRUE(a->ParentFont());
  EXPECT_EQ(lbl->FocusControl(), a);
  EXPECT_EQ(a->AccessibleName(), "Nome");
  EXPECT_EQ(cbb->ItemIndex(), 1);
  // The index counts from zero, so 1 selects the second string. It can only take effect once the
  // items are there, which the definition ensures by listing them first.
  EXPECT_EQ(cbb->Text(), "dois");
  EXPECT_EQ(sbt->Glyph().Width(), 32);
  EXPECT_EQ(sbt->NumGlyphs(), 2);
  EXPECT_EQ(sbt->Handle()->toolTip().toStdString(), "Imprimir");
  ASSERT_EQ(ppm->Items.size(), 1u);
  EXPECT_EQ(ppm->Items[0]->Caption, "Salvar");
  EXPECT_EQ(dynamic_cast<TSaveDialog*>(f->FindComponent("svd"))->DefaultExt, "qr2");
  delete f;
}
