#pragma once
// Small component classes, registered for the reader tests: a control that
// nests and records its child order, a query with an inner part, a form with
// published fields and methods, a form derived from it, and a global module.
#include <string>
#include <vector>

#include "DefValue.h"

// Every Loaded call and every bound handler call, in order.
std::vector<std::string>& Log();

struct TTestParam {
  std::string name, dataType;
};

class TTestControl : public TComponent {
  DECLARE_CLASSINFO(TTestControl)
public:
  using TComponent::TComponent;
  ~TTestControl() override;

  std::string caption, align = "alNone";
  int64_t left = 0, tag = 0;
  double ratio = 0;
  bool visible = false;
  std::vector<std::string> fontStyle, lines;
  std::vector<unsigned char> glyph;
  std::vector<TTestParam> params;
  TComponent* focusControl = nullptr;
  TNotifyEvent OnClick;

  TTestControl* parent = nullptr;
  std::vector<TTestControl*> children;

  void SetParentComponent(TComponent* p) override;
  TComponent* GetParentComponent() const override { return parent; }
  void SetChildOrder(TComponent* child, int order) override;
  void Loaded() override;
  std::vector<std::string> ChildNames() const;
};

// A component with an inner part that references may name ("qry.Query").
class TTestQuery : public TComponent {
  DECLARE_CLASSINFO(TTestQuery)
public:
  explicit TTestQuery(TComponent* owner);
  TComponent* inner;
  TComponent* connection = nullptr;
  TComponent* dataSource = nullptr;
  std::vector<std::string> sql;
};

class TTestForm : public TTestControl {
  DECLARE_CLASSINFO(TTestForm)
public:
  using TTestControl::TTestControl;
  TNotifyEvent OnShow;
  // Published fields.
  TTestControl* lblCodTela = nullptr;
  TTestControl* grbDadosRel = nullptr;
  // Published methods.
  void FormShow(TObject*) { Log().push_back("TTestForm.FormShow"); }
  virtual void sbtPrintClick(TObject*) { Log().push_back("TTestForm.sbtPrintClick"); }
  void BeforePesq(TObject*, bool&) {}
};

class TTestDerived : public TTestForm {
  DECLARE_CLASSINFO(TTestDerived)
public:
  using TTestForm::TTestForm;
  TTestControl* lblMesIni = nullptr;
  TTestQuery* qryFilial = nullptr;
  void sbtPrintClick(TObject* s) override {
    Log().push_back("TTestDerived.sbtPrintClick");
    TTestForm::sbtPrintClick(s);
  }
  void rdgFilialClick(TObject*) { Log().push_back("TTestDerived.rdgFilialClick"); }
};

// Stands for the host's data module: global, with connections inside.
struct TestModule {
  TestModule();
  ~TestModule();
  TComponent* module;
};
