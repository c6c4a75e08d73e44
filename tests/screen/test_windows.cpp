// The screen's window as a person meets it: where the focus is, what a click
// on a button leaves alone, maximizing, the previews, and Qt's own parts of
// the window in Portuguese.
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QTreeView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "Commands.h"
#include "ScreenFixture.h"
#include "Shots.h"

namespace {
// The preview windows open now, in the order Qt lists them.
std::vector<QWidget*> Previews() {
  std::vector<QWidget*> r;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "ReportPreview" && w->isVisible()) r.push_back(w);
  return r;
}

void ClosePreviews() {
  for (QWidget* w : Previews()) w->close();
}

QMdiSubWindow* Sub(TCustomForm* f) { return static_cast<QMdiSubWindow*>(f->WindowHandle()); }
}  // namespace

TEST_F(ScreenTest, OpensWithTheFirstControlInTabOrderFocusedAndModalDialogsGiveItBack) {
  TfrmResumoFat* f = Open();
  EXPECT_EQ(Focused(), f->cbbReportNames) << (Focused() ? Focused()->Name() : "nenhum");

  // A message box over the screen, closed by its own button, held as the
  // toolkit holds its own.
  f->depMesIni->SetFocus();
  Pump();
  ASSERT_EQ(Focused(), f->depMesIni);
  QWidget* inBox = nullptr;
  QMessageBox box(QMessageBox::Warning, "Aviso", "Teste", QMessageBox::Ok, QApplication::activeWindow());
  QTimer::singleShot(0, &box, [&] {
    QCoreApplication::processEvents();
    inBox = QApplication::focusWidget();
    box.button(QMessageBox::Ok)->click();
  });
  {
    const Dialogs::TFocusKeeper keep;
    box.exec();
  }
  Pump();
  EXPECT_TRUE(inBox && inBox->window() == &box) << "the box had the focus while it was open";
  EXPECT_EQ(Focused(), f->depMesIni);

  // The list search, shown while it is answered.
  f->rdgListaFilial->SetChecked(true);
  f->rdgListaFilial->SetFocus();
  Pump();
  bool searchHadFocus = false;
  answer = [&](Pesqlista::TSearch& s) {
    auto* d = dynamic_cast<QDialog*>(&s);
    if (!d) return false;
    d->show();
    d->activateWindow();
    QApplication::setActiveWindow(d);
    Pump();
    searchHadFocus = QApplication::focusWidget() && QApplication::focusWidget()->window() == d;
    return false;
  };
  Press(f->btpFilial);
  Pump();
  EXPECT_EQ(searches, 1);
  EXPECT_TRUE(searchHadFocus);
  EXPECT_EQ(Focused(), f->rdgListaFilial);
}

TEST_F(ScreenTest, AClickOnAButtonLeavesTheFocusWhereTheUserIsTyping) {
  TfrmResumoFat* f = Open();
  f->rdgListaFilial->SetChecked(true);
  struct Case {
    TControl* button;
    size_t messages;  // the request's own check of the month, once
    int searches;
  } cases[] = {{f->sbtPreview, 1, 0}, {f->sbtPrint, 1, 0}, {f->sbtSalvar, 0, 0}, {f->btpFilial, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button->Name());
    PickBranches({"0001"});
    f->depMesIni->SetFocus();
    Pump();
    QTest::keyClick(f->depMesIni->Handle(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f->depMesIni->Handle(), Qt::Key_Backspace);
    QTest::keyClicks(f->depMesIni->Handle(), "132026");
    ASSERT_EQ(Focused(), f->depMesIni);
    messages.clear();
    searches = 0;
    const std::string pdf = *tmp / "nada.pdf";
    const Qrddlgs::TPreviewToFileScope toPreview(pdf);
    const Qrddlgs::TPrintTargetScope toPrint(pdf);
    Press(c.button);
    EXPECT_EQ(messages.size(), c.messages) << testing::PrintToString(messages);
    for (const auto& m : messages) EXPECT_NE(m.find("\"13/2026\""), std::string::npos) << m;
    EXPECT_EQ(searches, c.searches);
    EXPECT_EQ(Focused(), f->depMesIni) << (Focused() ? Focused()->Name() : "nenhum");
    EXPECT_FALSE(std::filesystem::exists(pdf));
  }

  // The search keeps its keys: F2 on its associate, Space and Enter on it.
  searches = 0;
  QTest::keyClick(f->rdgListaFilial->Handle(), Qt::Key_F2);
  QTest::keyClick(f->btpFilial->Handle(), Qt::Key_Space);
  QTest::keyClick(f->btpFilial->Handle(), Qt::Key_Return);
  Pump();
  EXPECT_EQ(searches, 3);
}

TEST_F(ScreenTest, MaximizeFillsTheFrameAndRestoreBringsBackTheDefinedPlace) {
  TfrmResumoFat* f = Open();
  QMdiSubWindow* sub = Sub(f);
  QMdiArea* area = sub->mdiArea();
  ASSERT_NE(area, nullptr);
  const QRect defined(f->Left(), f->Top(), f->Width(), f->Height());
  ASSERT_EQ(sub->geometry(), defined);
  // By the window's own button (Qt's showMaximized) and by the form's state.
  for (bool byState : {false, true}) {
    SCOPED_TRACE(byState ? "WindowState" : "window button");
    if (byState) f->SetWindowState(wsMaximized);
    else sub->showMaximized();
    Pump();
    EXPECT_EQ(f->WindowState(), wsMaximized);
    EXPECT_EQ(sub->geometry(), area->viewport()->rect());
    EXPECT_EQ(f->Handle()->geometry(), sub->contentsRect()) << "the form fills the window";
    if (byState) f->SetWindowState(wsNormal);
    else sub->showNormal();
    Pump();
    EXPECT_EQ(f->WindowState(), wsNormal);
    EXPECT_EQ(sub->geometry(), defined);
    EXPECT_EQ(sub->minimumSize(), defined.size()) << "a single border keeps the size fixed again";
    EXPECT_EQ(sub->maximumSize(), defined.size());
  }
}

TEST_F(ScreenTest, QtsOwnPartsOfTheWindowReadPortuguese) {
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().toStdString(), "Cancelar");

  TfrmResumoFat* f = Open();
  QMdiSubWindow* sub = Sub(f);
  QMenu* menu = sub->systemMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> texts;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) texts.push_back(a->text().remove('&').toStdString());
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "Restaurar") << testing::PrintToString(texts);
  EXPECT_EQ(texts.back(), "Fechar") << testing::PrintToString(texts);

  // The frame with the screen maximized and its window menu open, for the
  // eye: the menu is a window of its own, painted over the frame's picture.
  sub->showMaximized();
  Pump();
  QWidget* frameWindow = Application->MainForm()->Handle()->window();
  menu->popup(sub->mapToGlobal(QPoint(400, 4)));  // beside the screen, not over it
  Pump();
  QPixmap shot = frameWindow->grab();
  {
    QPainter p(&shot);
    p.drawPixmap(frameWindow->mapFromGlobal(menu->pos()), menu->grab());
  }
  menu->hide();
  EXPECT_TRUE(SaveShot(shot, "fai13000_maximized_menu.png"));
}

// What cannot be used reads grey: the disabled month-name box and the
// window menu's disabled entries, from the palette's Disabled group; the
// enabled ones keep the black of the classic look.
TEST_F(ScreenTest, DisabledControlsAndMenuEntriesReadGrey) {
  TfrmResumoFat* f = Open();
  const QColor black(Qt::black), grey = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
  EXPECT_TRUE(grey.red() == grey.green() && grey.green() == grey.blue() && grey.red() >= 0x60 && grey.red() <= 0xA0)
      << grey.name().toStdString();
  QWidget* box = f->edtNmMesIni->Handle();
  ASSERT_FALSE(box->isEnabled());
  EXPECT_FALSE(box->grab().isNull());
  for (QPalette::ColorRole r : {QPalette::Text, QPalette::WindowText}) {
    EXPECT_EQ(box->palette().color(QPalette::Disabled, r), grey) << r;
    EXPECT_EQ(box->palette().color(QPalette::Active, r), black) << r;
  }
  QMdiSubWindow* sub = Sub(f);
  QMenu* menu = sub->systemMenu();
  ASSERT_NE(menu, nullptr);
  menu->popup(sub->mapToGlobal(QPoint(0, 0)));  // Qt sets the entries' states as it opens
  Pump();
  std::vector<std::string> disabled;
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && !a->isEnabled()) disabled.push_back(a->text().remove('&').toStdString());
  menu->hide();
  EXPECT_NE(std::find(disabled.begin(), disabled.end(), "Restaurar"), disabled.end()) << testing::PrintToString(disabled);
  for (QPalette::ColorRole r : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    EXPECT_EQ(menu->palette().color(QPalette::Disabled, r), grey) << r;
  EXPECT_EQ(menu->palette().color(QPalette::Active, QPalette::Text), black);
}

// Arquivo → Sair (Ctrl+Q) closes every screen through its own close
// handling and then quits; a screen that refuses to close keeps the
// application running, open.
TEST_F(ScreenTest, SairClosesEveryScreenThroughItsOwnHandlingAndQuits) {
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "a screen refuses" : "both close");
    Open();
    ASSERT_TRUE(*state.FormCriado);
    auto* other = new TForm(Application);
    other->SetFormStyle(fsMDIChild);
    other->SetCaption("Outra tela");
    int asked = 0;
    other->OnClose = [&](TObject*, TCloseAction& a) {
      ++asked;
      a = refuse ? caNone : caFree;
    };
    other->Show();
    Pump();
    QWidget* frame = Application->MainForm()->Handle();
    QAction* sair = frame->findChild<QAction*>("quit");
    ASSERT_NE(sair, nullptr);
    EXPECT_EQ(sair->text().toStdString(), "Sai&r");
    EXPECT_EQ(sair->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The run ends with 0 when the application quits, with 7 if it keeps running.
    QTimer::singleShot(0, frame, [frame] {
      frame->activateWindow();
      QApplication::setActiveWindow(frame);
      QTest::keySequence(frame, QKeySequence(Qt::CTRL | Qt::Key_Q));
    });
    QTimer::singleShot(500, [] { QCoreApplication::exit(7); });
    const int rc = QApplication::exec();
    Pump();
    EXPECT_EQ(rc, refuse ? 7 : 0);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(*state.FormCriado) << "the screen's own FormClose ran";
    if (refuse) {
      EXPECT_TRUE(other->Visible());
      other->OnClose = nullptr;
      delete other;
    }
  }
}

// The frame's title names the application once, a maximized screen's
// caption in brackets; the window's icon is the program's, and the desktop
// finds the frame's menu entry by the name of the installed desktop file.
TEST_F(ScreenTest, TheFrameNamesTheApplicationOnceAndCarriesItsIcon) {
  TfrmResumoFat* f = Open();
  Sub(f)->showMaximized();
  Pump();
  QWidget* frame = Application->MainForm()->Handle();
  EXPECT_EQ(frame->windowTitle().toStdString(), "Faturamento - [Resumo de Faturamento]");
  // Qt adds a display name of the application to every title it shows.
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
  Sub(f)->showNormal();

  const QIcon icon = HostApp::ApplicationIcon();
  ASSERT_FALSE(icon.isNull());
  const QImage picture = icon.pixmap(64, 64).toImage();
  ASSERT_FALSE(picture.isNull());
  EXPECT_NE(picture.pixelColor(32, 32).alpha(), 0) << "the picture is drawn, not blank";
  EXPECT_TRUE(std::filesystem::exists(std::string(TEST_SOURCE_DIR) + "/packaging/" + HostApp::kDesktopId + ".desktop"));
  HostApp::SetDesktopIdentity();
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), HostApp::kDesktopId);
}

// The save dialog that the exports open reads Portuguese too, down to the
// kind of a folder in its list of files.
TEST_F(ScreenTest, TheFileDialogReadsPortuguese) {
  Open();
  std::filesystem::create_directories(*tmp / "pasta");
  QFileDialog d(nullptr, "Exportar PDF", QString::fromStdString(tmp->path.string()), "Arquivos PDF (*.pdf)");
  d.setOption(QFileDialog::DontUseNativeDialog);
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.show();
  QTreeView* list = nullptr;
  for (QTreeView* v : d.findChildren<QTreeView*>()) list = v;
  ASSERT_NE(list, nullptr);
  // The folder is listed once the file system has been read.
  QString kind;
  for (int i = 0; i < 300 && kind.isEmpty(); ++i) {
    QTest::qWait(10);
    const QAbstractItemModel* m = list->model();
    for (int r = 0; r < m->rowCount(list->rootIndex()); ++r)
      if (m->index(r, 0, list->rootIndex()).data().toString() == "pasta") kind = m->index(r, 2, list->rootIndex()).data().toString();
  }
  EXPECT_EQ(kind.toStdString(), "Pasta");
  std::vector<std::string> headers, labels, buttons;
  for (int c = 0; c < 4; ++c) headers.push_back(list->model()->headerData(c, Qt::Horizontal).toString().toStdString());
  EXPECT_EQ(headers, (std::vector<std::string>{"Nome", "Tamanho", "Tipo", "Data de modificação"}));
  for (QLabel* l : d.findChildren<QLabel*>()) labels.push_back(l->text().toStdString());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Arquivos do tipo:"), labels.end()) << testing::PrintToString(labels);
  for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
    if (!b->text().isEmpty()) buttons.push_back(b->text().toStdString());
  EXPECT_EQ(buttons, (std::vector<std::string>{"&Salvar", "Cancelar"}));
}

TEST_F(ScreenTest, OnePreviewPerRequestInFlightAndTheyOutliveTheScreen) {
  TfrmResumoFat* f = Open();
  f->depMesIni->SetText("11/2026");
  ClosePreviews();
  int builds = 0;
  auto handler = f->rpddPadrao->BeforeGetQueryParams;
  f->rpddPadrao->BeforeGetQueryParams = [&](TParams& p, bool& cancel) {
    ++builds;
    handler(p, cancel);
  };
  {
    // Pressed again, twice, while the first preview is being built.
    int pressed = 0;
    const Qrddlgs::TProgressScope progress([&](int, int, const std::string&) {
      if (pressed < 2) {
        ++pressed;
        Press(f->sbtPreview);
      }
      return true;
    });
    Press(f->sbtPreview);
    Pump();
    EXPECT_EQ(pressed, 2);
  }
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(Previews().size(), 1u);

  // Once shown, another request builds another, beside the first.
  Press(f->sbtPreview);
  Pump();
  EXPECT_EQ(builds, 2);
  ASSERT_EQ(Previews().size(), 2u);

  CloseScreen();
  Pump();
  for (QWidget* w : Previews()) {
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->grab().isNull());
  }
  EXPECT_EQ(Previews().size(), 2u);
  ClosePreviews();
  Pump();
}
