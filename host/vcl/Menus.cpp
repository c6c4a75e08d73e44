/*
 * Keeps pop-up menus as a tree of components and builds a Qt menu from it anew for each showing.
 * Items join a popup or another item through SetParentComponent, which maintains both the parent's
 * Items and the item's menu_. These links own nothing, so both destructors undo them. A chosen
 * action leads back through Forms::Dispatch to the item's Click.
 */
#include "Menus.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <unordered_set>

#include "DefValue.h"
#include "Forms.h"
#include "VclQt.h"

using namespace Vcl;

namespace {
// Addresses of the popups that exist now, kept by the constructor and destructor. They are only
// compared, so a pointer to a destroyed popup can be looked up without touching it.
std::unordered_set<const TComponent*>& livePopups() {
  static std::unordered_set<const TComponent*> s;
  return s;
}

void Detach(std::vector<TMenuItem*>& list, TMenuItem* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// A hidden item hides its whole subtree. An item with sub-items becomes a submenu and its own
// OnClick is not connected.
void Fill(QMenu* menu, const std::vector<TMenuItem*>& items) {
  for (TMenuItem* it : items) {
    if (!it->Visible) continue;
    if (it->Caption == "-") {
      menu->addSeparator();
      continue;
    }
    if (!it->Items.empty()) {
      QMenu* sub = menu->addMenu(Q(it->Caption));
      sub->setEnabled(it->Enabled);
      Fill(sub, it->Items);
      continue;
    }
    QAction* a = menu->addAction(Q(it->Caption));
    a->setEnabled(it->Enabled);
    // The pointer is captured by value, as the loop variable is gone when the action fires. Having
    // menu as context ends the connection with the menu.
    QObject::connect(a, &QAction::triggered, menu, [it] { Forms::Dispatch([it] { it->Click(); }); });
  }
}
}  // namespace

namespace Vcl {
bool PopupAlive(const TComponent* m) { return livePopups().count(m) != 0; }
// The cast reads the object, so m must be null or still exist; PopupAlive answers that beforehand.
// Null and other components are ignored.
void PopupMenuAt(TComponent* m, int x, int y) {
  if (auto* p = dynamic_cast<TPopupMenu*>(m)) p->Popup(x, y);
}
}  // namespace Vcl

// --------------------------------------------------------------- TMenuItem

const TClassInfo& TMenuItem::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TMenuItem", &TComponent::StaticClassInfo(), [](TComponent* o) { return new TMenuItem(o); });
    using C = TMenuItem;
    i.Field<C>("Caption", &C::Caption)
        .Field<C>("Enabled", &C::Enabled)
        .Field<C>("Visible", &C::Visible)
        .Event<C>("OnClick", &C::OnClick);
    // Menus show no status line for a hint to appear in.
    i.Ignored("Hint", StringType());
    for (const char* n : {"ShortCut", "ImageIndex", "Checked", "GroupIndex", "RadioItem", "Default"})
      i.Ignored(n);
    return i;
  }();
  return info;
}
static Classes::ClassRegistration regMenuItem(&TMenuItem::StaticClassInfo());

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
  // Takes the item out of its parent's list, which would otherwise keep a dangling pointer. The
  // sub-items are not deleted, only left without a parent.
  SetParentComponent(nullptr);
  for (TMenuItem* c : Items) c->menu_ = nullptr;
}

// The old link is undone first, so an item is never in two lists, and setting the same parent
// again moves it to the end. When p is no menu the exception leaves the item detached.
void TMenuItem::SetParentComponent(TComponent* p) {
  if (menu_) {
    if (auto* pm = dynamic_cast<TPopupMenu*>(menu_)) Detach(pm->Items, this);
    else if (auto* mi = dynamic_cast<TMenuItem*>(menu_)) Detach(mi->Items, this);
    menu_ = nullptr;
  }
  if (!p) return;
  if (auto* pm = dynamic_cast<TPopupMenu*>(p)) pm->Items.push_back(this);
  else if (auto* mi = dynamic_cast<TMenuItem*>(p)) mi->Items.push_back(this);
  else throw EReadError("O item de menu '" + Name() + "' deve ficar dentro de um menu");
  menu_ = p;
}

void TMenuItem::Click() {
  // Enabled is tested here too because Click can be called without going through a Qt action.
  if (EventsBlocked(this) || !Enabled || !OnClick) return;
  OnClick(this);
}

// -------------------------------------------------------------- TPopupMenu

const TClassInfo& TPopupMenu::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TPopupMenu", &TComponent::StaticClassInfo(), [](TComponent* o) { return new TPopupMenu(o); });
    i.Event<TPopupMenu>("OnPopup", &TPopupMenu::OnPopup);
    for (const char* n : {"AutoPopup", "Images", "Alignment", "AutoHotkeys"}) i.Ignored(n);
    return i;
  }();
  return info;
}
static Classes::ClassRegistration regPopupMenu(&TPopupMenu::StaticClassInfo());

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner) { livePopups().insert(this); }

TPopupMenu::~TPopupMenu() {
  livePopups().erase(this);
  for (TMenuItem* it : Items) it->menu_ = nullptr;
}

void TPopupMenu::Popup(int x, int y) {
  // Runs before Fill, so changes the handler makes to the items show in this very menu.
  if (OnPopup && !EventsBlocked(this)) OnPopup(this);
  QMenu menu;
  Fill(&menu, Items);
  if (menu.isEmpty()) return;
  menu.exec(QPoint(x, y));
}
