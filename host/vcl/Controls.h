#pragma once
// Visual controls on Qt widgets. Positions and sizes are pixels at 96 dpi.
#include <string>
#include <vector>

#include "Classes.h"
#include "Graphics.h"

class QObject;
class QWidget;
class TWinControl;
class TCustomForm;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TControl : public TComponent {
  DECLARE_CLASSINFO(TControl)
public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* p);
  void SetParentComponent(TComponent* p) override;
  TComponent* GetParentComponent() const override;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int l, int t, int w, int h);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign a);

  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool b);
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool b);
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& h);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool b);
  bool ParentShowHint() const { return parentShowHint_; }
  void SetParentShowHint(bool b);
  TColor Color() const { return color_; }
  virtual void SetColor(TColor c);
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& f);
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool b);
  // The caption or text a person reads on the control.
  virtual std::string Caption() const { return caption_; }
  virtual void SetCaption(const std::string& c);

  TNotifyEvent OnClick;
  // Raises OnClick unless the component is loading or being destroyed. An
  // exception of the handler passes to the caller; what the user does reaches
  // Click through Forms::Dispatch, which ends it there.
  virtual void Click();

  // The pop-up menu shown on a right click (a TPopupMenu), or nullptr.
  TComponent* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TComponent* m);

  // The name assistive technology announces: the caption, else the caption
  // of the label whose FocusControl this is, else the hint.
  std::string AccessibleName() const;
  void SetAccessibleLabel(const std::string& labelCaption);

  // The Qt widget behind the control (nullptr for none).
  QWidget* Handle() const { return widget_; }
  // The form the control lies on (nullptr while it has none).
  TCustomForm* ParentForm() const;

protected:
  // Derived classes create their widget in their constructor and pass it here.
  void SetHandle(QWidget* w);
  virtual void FontChanged();
  virtual void ColorChanged();
  void UpdateAccessibleName();
  void UpdateHint();
  bool EffectiveShowHint() const;
  // Records Visible without showing or hiding the widget.
  void SetVisibleFlag(bool b) { visible_ = b; }
  // Records the bounds without moving the widget (a form moves its window).
  void StoreBounds(int l, int t, int w, int h) { left_ = l; top_ = t; width_ = w; height_ = h; }
  // The context object of every Qt connection and event filter of the
  // control: deleting it first in the destructor silences them all.
  QObject* EventContext() const { return events_; }
  std::string caption_;

private:
  friend class TWinControl;
  void ParentFontChanged(const TFont& f);
  void ParentShowHintChanged();
  QObject* events_ = nullptr;
  TComponent* popupMenu_ = nullptr;
  std::string accessibleLabel_;
  TWinControl* parent_ = nullptr;
  // Counted among the parent's TWinControl children (told apart once, while
  // the whole object still exists).
  bool winChild_ = false;
  QWidget* widget_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = alNone;
  bool enabled_ = true, visible_ = true, showHint_ = false, parentShowHint_ = true, parentFont_ = true;
  std::string hint_;
  TColor color_ = clBtnFace;
  TFont font_;
};

class TWinControl : public TControl {
  DECLARE_CLASSINFO(TWinControl)
public:
  explicit TWinControl(TComponent* AOwner);
  // Frees the child controls first, as their widgets live inside this one.
  ~TWinControl() override;
  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int i) const { return controls_.at(static_cast<size_t>(i)); }
  void SetChildOrder(TComponent* child, int order) override;

  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int v);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool b);
  bool CanFocus() const;
  bool Focused() const;
  // Raises an Exception (as the toolkit does) when the control cannot take
  // the focus because it or its form is hidden or disabled.
  void SetFocus();
  // Controls of this container in tab order (TabOrder, then creation).
  std::vector<TWinControl*> TabList() const;
  // The first control inside this one that Tab reaches and that can take
  // the focus now; nullptr when there is none.
  TWinControl* FirstTabStop() const;

  TNotifyEvent OnEnter, OnExit;

  // Used by TControl::SetParent.
  void InsertControl(TControl* c);
  void RemoveControl(TControl* c);
  // The Qt widget that child controls live in (a client area).
  virtual QWidget* ClientHandle() const { return Handle(); }
  // Lays out the children whose Align is not alNone. Not while the
  // container is being read: a later property of the same definition may
  // place a child that an earlier Align would move (Loaded lays them out).
  void AlignControls();
  void Loaded() override;
  // Rebuilds the Qt focus chain of the whole form from the tab lists.
  void UpdateTabChain();

protected:
  // The area the aligned children share, in the client widget's pixels.
  virtual void AdjustClientRect(int& left, int& top, int& right, int& bottom) const;
  // Frees every child control now (used before a container widget goes).
  void DestroyControls();

private:
  void CollectTabChain(std::vector<QWidget*>& out) const;
  std::vector<TControl*> controls_;
  int winControls_ = 0;  // of controls_, those that are TWinControl
  bool aligning_ = false;
  int tabOrder_ = -1;
  bool tabStop_ = true;
};

// Controls without a window of their own (labels, bevels, speed buttons).
class TGraphicControl : public TControl {
  DECLARE_CLASSINFO(TGraphicControl)
public:
  explicit TGraphicControl(TComponent* AOwner);
};
