// The host's menu of screens on its real module directory.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include "DataModule.h"
#include "Forms.h"
#include "ModuleFile.h"
#include "ModuleMenu.h"

using namespace HostApp;

namespace {
QAction* MenuItem(const QString& text) {
  for (QAction* a : Application->MainForm()->WindowHandle()->findChildren<QAction*>())
    if (a->text() == text) return a;
  return nullptr;
}
}  // namespace

TEST(ModuleMenu, OffersTheScreenAndOpensOneScreen) {
  int argc = 1;
  char arg0[] = "test_module";
  char* argv[] = {arg0, nullptr};
  Forms::InitApplication(argc, argv);
  TdtmDBGeral dtm(nullptr);
  {
    TModuleMenu menu(kPackageDir);
    // Only the screen modules, by file name: the host's own packages carry
    // no screen (the second module is the tests' own).
    ASSERT_EQ(menu.Entries().size(), 2u);
    EXPECT_EQ(menu.Entries()[0].Identity.Name, "PKG_FAI13000.bpl");
    EXPECT_EQ(menu.Entries()[1].Identity.Name, "PKG_TST00001.bpl");
    EXPECT_EQ(menu.Module(0), nullptr);  // loaded on first choice only
    menu.AddToApplication();
    QAction* item = MenuItem("Resumo de Faturamento (FAI13000)");
    ASSERT_NE(item, nullptr);

    item->trigger();
    ASSERT_NE(menu.Module(0), nullptr);
    auto screens = menu.Module(0)->OpenComponents();
    ASSERT_EQ(screens.size(), 1u);
    auto* f = static_cast<TCustomForm*>(screens[0]);
    EXPECT_TRUE(f->Visible());

    f->SetWindowState(wsMinimized);
    item->trigger();
    EXPECT_EQ(menu.Module(0)->OpenComponents(), screens);
    EXPECT_EQ(f->WindowState(), wsNormal);

    Forms::Dispatch([f] { f->Close(); });
    Application->ProcessMessages();
    EXPECT_TRUE(menu.Module(0)->OpenComponents().empty());
  }
  // The menu took its module away with it.
  void* h = dlopen(kModuleFile.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(h, nullptr);
  if (h) dlclose(h);
}

// The screen opened from the menu, by keyboard (Alt+T, Enter) or by mouse,
// has the focus on its first control, so its mnemonics work at once; and
// when Qt gives the activated window itself the focus, it goes on to the
// control.
TEST(ModuleMenu, ScreenOpenedFromTheMenuTakesTheKeysAtOnce) {
  int argc = 1;
  char arg0[] = "test_module";
  char* argv[] = {arg0, nullptr};
  Forms::InitApplication(argc, argv);
  TdtmDBGeral dtm(nullptr);
  TModuleMenu menu(kPackageDir);
  menu.AddToApplication();
  QWidget* frame = Application->MainForm()->Handle();
  Application->MainForm()->Show();
  QApplication::setActiveWindow(frame);
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  const auto pump = [] {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  };
  for (bool keyboard : {true, false}) {
    SCOPED_TRACE(keyboard ? "Alt+T, Enter" : "mouse");
    if (keyboard) {
      QTest::keyClick(frame, Qt::Key_T, Qt::AltModifier);
      pump();
      QWidget* popup = QApplication::activePopupWidget();
      ASSERT_NE(popup, nullptr);
      QTest::keyClick(popup, Qt::Key_Return);
    } else {
      MenuItem("Resumo de Faturamento (FAI13000)")->trigger();
    }
    pump();
    auto* f = static_cast<TCustomForm*>(menu.Module(0)->OpenComponents().at(0));
    auto* combo = f->FindComponent("cbbReportNames");
    ASSERT_NE(combo, nullptr);
    QWidget* first = static_cast<TWinControl*>(combo)->Handle();
    EXPECT_EQ(QApplication::focusWidget(), first);
    // Alt+V is the mnemonic of "Visualizar".
    QAbstractButton* preview = nullptr;
    for (QAbstractButton* b : f->Handle()->findChildren<QAbstractButton*>())
      if (b->text() == "&Visualizar") preview = b;
    ASSERT_NE(preview, nullptr);
    int pressed = 0;
    const QMetaObject::Connection c = QObject::connect(preview, &QAbstractButton::pressed, [&] { ++pressed; });
    QObject::disconnect(preview, &QAbstractButton::clicked, nullptr, nullptr);  // only the key is asked about
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(pressed, 1);
    QObject::disconnect(c);
    // The window itself given the focus, as Qt does on activating it; the
    // focus on no widget when the frame comes back to the front.
    f->WindowHandle()->setFocus();
    pump();
    EXPECT_EQ(QApplication::focusWidget(), first);
    first->clearFocus();
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(frame);
    pump();
    EXPECT_EQ(QApplication::focusWidget(), first);

    Forms::Dispatch([f] { f->Close(); });
    pump();
  }
}
