/*
 * Declares a bevel that only draws and a panel that can hold other controls. Getters return the
 * stored fields; setters also update the Qt widget that paints them.
 */
#pragma once
// Bevels and panels.
#include "Controls.h"

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };
// bvSpace reserves the width of a bevel without drawing it; bvNone reserves nothing.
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
  // These defaults are repeated in the painting widget; change both together.
  TBevelShape shape_ = bsBox;
  TBevelStyle style_ = bsLowered;
};

class TPanel : public TWinControl {
  DECLARE_CLASSINFO(TPanel)
public:
  explicit TPanel(TComponent* AOwner);
  void SetCaption(const std::string& c) override;
  TPanelBevel BevelOuter() const { return outer_; }
  void SetBevelOuter(TPanelBevel b);
  TPanelBevel BevelInner() const { return inner_; }
  void SetBevelInner(TPanelBevel b);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int w);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int w);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);

protected:
  // Moves each edge inwards by the border and the bevels, so aligned children do not cover them.
  void AdjustClientRect(int& left, int& top, int& right, int& bottom) const override;

private:
  TPanelBevel outer_ = bvRaised, inner_ = bvNone;
  // Pixels; bevelWidth_ applies to the outer and the inner bevel alike.
  int bevelWidth_ = 1, borderWidth_ = 0;
  TAlignment alignment_ = taCenter;
};
