// The host's menu of screens on its real module directory.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAction>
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
