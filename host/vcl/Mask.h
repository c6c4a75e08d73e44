#pragma once
// A masked edit box: the text always carries the mask's literal characters,
// with blanks where nothing is typed yet.
#include <string>

#include "StdCtrls.h"

class TMaskEdit : public TCustomEdit {
  DECLARE_CLASSINFO(TMaskEdit)
public:
  explicit TMaskEdit(TComponent* AOwner);
  // Masks of the form "99/9999;1;_": digits and literals; the second field
  // says whether literals are part of Text, the third is the blank.
  const std::string& EditMask() const { return mask_; }
  void SetEditMask(const std::string& m);
  // With a mask: the text as the mask keeps it, blanks as spaces; the
  // literals only when the mask says they are saved.
  std::string Text() const override;
  void SetText(const std::string& t) override;
  // The text as shown, blanks and literals included.
  std::string EditText() const;

private:
  std::string mask_;
};
