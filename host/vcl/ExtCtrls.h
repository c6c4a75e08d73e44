#pragma once
// Bevels and panels.
#include "Controls.h"

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };
enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };

class TBevel : public TGraphicControl {
  DECLARE_CLASSINFO(TBevel)
public:
  explicit TBevel(TComponent* AOwner);
  TBevelShape Shape() const { return shape_; }
  TBevelStyle Style() const { return style_; }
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
  void SetBevelOuter(TPanelBevel b);
  void SetBevelInner(TPanelBevel b);
  void SetBevelWidth(int w);
  void SetBorderWidth(int w);
  void SetAlignment(TAlignment a);

protected:
  void AdjustClientRect(int& left, int& top, int& right, int& bottom) const override;

private:
  TPanelBevel outer_ = bvRaised, inner_ = bvNone;
  int bevelWidth_ = 1, borderWidth_ = 0;
  TAlignment alignment_ = taCenter;
};
