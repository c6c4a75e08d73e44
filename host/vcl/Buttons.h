#pragma once
// Speed buttons: flat buttons with a glyph strip (enabled, disabled, ...).
#include "Controls.h"

class TSpeedButton : public TGraphicControl {
  DECLARE_CLASSINFO(TSpeedButton)
public:
  explicit TSpeedButton(TComponent* AOwner);
  void SetCaption(const std::string& c) override;
  const TBitmap& Glyph() const { return glyph_; }
  void SetGlyph(const TBitmap& b);
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int n);
  // A flat button shows its frame only under the mouse.
  bool Flat() const;
  void SetFlat(bool b);
  void SetEnabled(bool b) override;
  // Presses the button as a user would: OnClick only when enabled.
  void Press();

protected:
  void UpdateGlyph();

private:
  TBitmap glyph_;
  int numGlyphs_ = 1;
};
