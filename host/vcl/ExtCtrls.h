#pragma once
// Bevels and panels.
#include "Controls.h"

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
  DECLARE_CLASSINFO(TBevel)
public:
  explicit TBevel(TComponent* AOwner);
  void SetShape(TBevelShape s);
  void SetStyle(TBevelStyle s);

private:
  TBevelShape shape_ = bsBox;
  TBevelStyle style_ = bsLowered;
};

class TPanel : public TWinControl {
  DECLARE_CLASSINFO(TPanel)
public:
  explicit TPanel(TComponent* AOwner);
  void SetCaption(const std::string& c) override;
};
