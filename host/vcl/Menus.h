#pragma once
// Pop-up menus with items.
#include <string>
#include <vector>

#include "Classes.h"

class QMenu;

class TMenuItem : public TComponent {
  DECLARE_CLASSINFO(TMenuItem)
public:
  explicit TMenuItem(TComponent* AOwner);
  std::string Caption;
  TNotifyEvent OnClick;
  void SetParentComponent(TComponent* p) override;
  TComponent* GetParentComponent() const override { return menu_; }
  void Click();

private:
  TComponent* menu_ = nullptr;
};

class TPopupMenu : public TComponent {
  DECLARE_CLASSINFO(TPopupMenu)
public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;
  std::vector<TMenuItem*> Items;
  // Shows the menu at a screen position (pixels) and runs the chosen item.
  void Popup(int x, int y);
};
