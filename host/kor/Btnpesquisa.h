#pragma once
// TBtnPesquisa: the small search button beside a field. It shows the first
// glyph of its strip while enabled and the second while disabled, and raises
// OnClick only when pressed while enabled.
//
// Keyboard: the button stays out of the tab order (it sits beside the field it
// searches for). With the focus on its Associate control, F2 presses it; once
// it has the focus (after a click), Space and Enter press it.
#include <functional>
#include <string>

#include "Buttons.h"

// Raised before OnClick; setting Continue to false stops the press there.
using TBeforePesqEvent = std::function<void(TObject* Sender, bool& Continue)>;

class TBtnPesquisa : public TSpeedButton {
  DECLARE_CLASSINFO(TBtnPesquisa)
public:
  explicit TBtnPesquisa(TComponent* AOwner);
  ~TBtnPesquisa() override;

  // The control the search fills in or stands for; F2 there presses the button.
  TControl* Associate() const { return associate_; }
  void SetAssociate(TControl* c);
  // Title of the search window and the message for an empty result, for
  // callers that let the button describe its own search.
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& s) { title_ = s; }
  const std::string& EmptyError() const { return emptyError_; }
  void SetEmptyError(const std::string& s) { emptyError_ = s; }

  TBeforePesqEvent OnBeforePesq;

  // OnBeforePesq then OnClick; nothing while disabled or loading. Like every
  // Click, its caller runs it inside the event dispatch.
  void Click() override;

private:
  class KeyFilter;
  TControl* associate_ = nullptr;
  std::string title_, emptyError_;
  KeyFilter* filter_ = nullptr;
};
