#pragma once
// Pop-up menus with items.
#include <string>
#include <vector>

#include "Classes.h"

class QMenu;

class TPopupMenu;

class TMenuItem : public TComponent {
  DECLARE_CLASSINFO(TMenuItem)
public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;
  std::string Caption;  // "-" is a separator
  bool Enabled = true, Visible = true;
  TNotifyEvent OnClick;
  // Sub-items, in order.
  std::vector<TMenuItem*> Items;
  void SetParentComponent(TComponent* p) override;
  TComponent* GetParentComponent() const override { return menu_; }
  // Raises OnClick when the item is enabled (not while loading).
  void Click();

private:
  friend class TPopupMenu;
  TComponent* menu_ = nullptr;
};

class TPopupMenu : public TComponent {
  DECLARE_CLASSINFO(TPopupMenu)
public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;
  std::vector<TMenuItem*> Items;
  TNotifyEvent OnPopup;
  // Shows the menu at a screen position (pixels) and runs the chosen item.
  void Popup(int x, int y);
};
