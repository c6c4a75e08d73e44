#pragma once
// Labels, group boxes, radio buttons, edit boxes and combo boxes.
#include <string>

#include "Controls.h"

class TLabel : public TGraphicControl {
  DECLARE_CLASSINFO(TLabel)
public:
  explicit TLabel(TComponent* AOwner);
  void SetCaption(const std::string& c) override;
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool b);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  // The control that takes the focus for this label's accelerator, and that
  // assistive technology names after the label.
  TWinControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TWinControl* c);

protected:
  void FontChanged() override;

private:
  void ApplyText();
  void FitToText();
  bool autoSize_ = true;
  TAlignment alignment_ = taLeftJustify;
  TWinControl* focusControl_ = nullptr;
};

class TGroupBox : public TWinControl {
  DECLARE_CLASSINFO(TGroupBox)
public:
  explicit TGroupBox(TComponent* AOwner);
  void SetCaption(const std::string& c) override;
  QWidget* ClientHandle() const override;

protected:
  void AdjustClientRect(int& left, int& top, int& right, int& bottom) const override;
};

// Selecting one radio button deselects the others of the same parent.
// Setting Checked to True by code raises OnClick, as a user's selection does;
// setting it to False raises nothing. No event is raised while loading.
class TRadioButton : public TWinControl {
  DECLARE_CLASSINFO(TRadioButton)
public:
  explicit TRadioButton(TComponent* AOwner);
  void SetCaption(const std::string& c) override;
  bool Checked() const;
  void SetChecked(bool b);
};

class TCustomEdit : public TWinControl {
  DECLARE_CLASSINFO(TCustomEdit)
public:
  explicit TCustomEdit(TComponent* AOwner);
  virtual std::string Text() const;
  virtual void SetText(const std::string& t);
  void Clear() { SetText(""); }
  bool ReadOnly() const;
  void SetReadOnly(bool b);
  int MaxLength() const;
  void SetMaxLength(int n);
  void SetColor(TColor c) override;
  // Every change of the text, by the user or by code (not while loading).
  TNotifyEvent OnChange;

protected:
  void ColorChanged() override;
  virtual void Change();
};

class TEdit : public TCustomEdit {
  DECLARE_CLASSINFO(TEdit)
public:
  explicit TEdit(TComponent* AOwner);
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TComboBox : public TWinControl {
  DECLARE_CLASSINFO(TComboBox)
public:
  explicit TComboBox(TComponent* AOwner);
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle s);
  void SetText(const std::string& t);
  void SetItems(const TStringList& items);
  TStringList Items() const;
  int ItemIndex() const;
  void SetItemIndex(int i);
  // How many items the open list shows before it scrolls.
  int DropDownCount() const;
  void SetDropDownCount(int n);
  std::string Text() const;
  TNotifyEvent OnChange;

protected:
  void ColorChanged() override;
  virtual void Change();

private:
  TComboBoxStyle style_ = csDropDown;
};
