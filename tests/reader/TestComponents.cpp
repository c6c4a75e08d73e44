#include "TestComponents.h"

#include <algorithm>

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

namespace {
using Phase = TPropInfo::Phase;

template <class C, class F>
TPropInfo Prop(const char* name, F f, Phase phase = Phase::Value) {
  return {name, phase, [f](TComponent& self, const TDefValue& v, TReadContext& ctx) { f(static_cast<C&>(self), v, ctx); }};
}

template <class C>
TFieldInfo Field(const char* name, const char* cls, TTestControl* C::*m) {
  return {name, cls, [m](TComponent& self, TComponent* c) {
            auto* t = dynamic_cast<TTestControl*>(c);
            if (!t || !c->ClassInfo().InheritsFrom("TTestControl")) return false;
            static_cast<C&>(self).*m = t;
            return true;
          }};
}

template <class C, class M>
TMethodInfo Method(const char* name, M m) {
  return {name, "TNotifyEvent", [m](TComponent& self) -> std::any {
            C* f = static_cast<C*>(&self);
            return TNotifyEvent([f, m](TObject* s) { (f->*m)(s); });
          }};
}
}  // namespace

const TClassInfo& TTestControl::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TTestControl", &TComponent::StaticClassInfo(), [](TComponent* o) { return new TTestControl(o); });
    using T = TTestControl;
    i.Prop(Prop<T>("Caption", [](T& c, const TDefValue& v, TReadContext&) { c.caption = v.AsString(); }));
    i.Prop(Prop<T>("Left", [](T& c, const TDefValue& v, TReadContext&) { c.left = v.AsInteger(); }));
    i.Prop(Prop<T>("Tag", [](T& c, const TDefValue& v, TReadContext&) { c.tag = v.AsInteger(); }));
    i.Prop(Prop<T>("Ratio", [](T& c, const TDefValue& v, TReadContext&) {
      if (v.AsFloat() < 0) throw EConvertError("Razão negativa");
      c.ratio = v.AsFloat();
    }));
    i.Prop(Prop<T>("Visible", [](T& c, const TDefValue& v, TReadContext&) { c.visible = v.AsBoolean(); }));
    i.Prop(Prop<T>("Align", [](T& c, const TDefValue& v, TReadContext&) {
      static const char* names[] = {"alNone", "alTop", "alClient"};
      const std::string& s = v.AsIdent();
      for (const char* n : names)
        if (s == n) {
          c.align = s;
          return;
        }
      throw EReadError("Valor inválido '" + s + "' para Align");
    }));
    i.Prop(Prop<T>("Font.Style", [](T& c, const TDefValue& v, TReadContext&) { c.fontStyle = v.AsSet(); }));
    i.Prop(Prop<T>("Lines", [](T& c, const TDefValue& v, TReadContext&) { c.lines = v.AsStringList(); }));
    i.Prop(Prop<T>("Glyph", [](T& c, const TDefValue& v, TReadContext&) { c.glyph = v.AsBinary(); }));
    i.Prop(Prop<T>("Params", [](T& c, const TDefValue& v, TReadContext&) {
      c.params.clear();
      for (const TDefItem& item : v.AsCollection()) {
        TTestParam p;
        for (const TDefProperty& ip : item.props) {
          if (ip.name == "Name") p.name = ip.value.AsString();
          else if (ip.name == "DataType") p.dataType = ip.value.AsIdent();
          else throw EReadError("Propriedade desconhecida '" + ip.name + "' em TTestParam", ip.line, ip.col);
        }
        c.params.push_back(p);
      }
    }));
    i.Prop(Prop<T>("FocusControl",
                   [](T& c, const TDefValue& v, TReadContext& ctx) { c.focusControl = ctx.ResolveReference(v.AsIdent()); },
                   Phase::Reference));
    i.Prop(Prop<T>("OnClick",
                   [](T& c, const TDefValue& v, TReadContext& ctx) {
                     c.OnClick = ctx.Bind<TNotifyEvent>(v.AsIdent(), "TNotifyEvent");
                   },
                   Phase::Reference));
    return i;
  }();
  return info;
}

TTestControl::~TTestControl() {
  if (parent) std::erase(parent->children, this);
  for (TTestControl* c : children) c->parent = nullptr;
}

void TTestControl::SetParentComponent(TComponent* p) {
  auto* pc = dynamic_cast<TTestControl*>(p);
  if (!pc) {
    TComponent::SetParentComponent(p);
    return;
  }
  if (parent) std::erase(parent->children, this);
  parent = pc;
  pc->children.push_back(this);
}

void TTestControl::SetChildOrder(TComponent* child, int order) {
  auto it = std::find(children.begin(), children.end(), child);
  if (it == children.end()) return;
  TTestControl* c = *it;
  children.erase(it);
  children.insert(children.begin() + std::min<size_t>(static_cast<size_t>(order), children.size()), c);
}

void TTestControl::Loaded() {
  TComponent::Loaded();
  Log().push_back("Loaded " + Name());
}

std::vector<std::string> TTestControl::ChildNames() const {
  std::vector<std::string> r;
  for (auto* c : children) r.push_back(c->Name());
  return r;
}

TTestQuery::TTestQuery(TComponent* owner) : TComponent(owner), inner(new TComponent(this)) { inner->SetName("Query"); }

const TClassInfo& TTestQuery::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TTestQuery", &TComponent::StaticClassInfo(), [](TComponent* o) { return new TTestQuery(o); });
    using T = TTestQuery;
    i.Prop(Prop<T>("SQL", [](T& c, const TDefValue& v, TReadContext&) { c.sql = v.AsStringList(); }));
    i.Prop(Prop<T>("Connection",
                   [](T& c, const TDefValue& v, TReadContext& ctx) { c.connection = ctx.ResolveReference(v.AsIdent()); },
                   Phase::Reference));
    i.Prop(Prop<T>("DataSource",
                   [](T& c, const TDefValue& v, TReadContext& ctx) { c.dataSource = ctx.ResolveReference(v.AsIdent()); },
                   Phase::Reference));
    return i;
  }();
  return info;
}

const TClassInfo& TTestForm::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TTestForm", &TTestControl::StaticClassInfo(), [](TComponent* o) { return new TTestForm(o); });
    using T = TTestForm;
    i.Prop(Prop<T>("OnShow",
                   [](T& c, const TDefValue& v, TReadContext& ctx) {
                     c.OnShow = ctx.Bind<TNotifyEvent>(v.AsIdent(), "TNotifyEvent");
                   },
                   Phase::Reference));
    i.Fields().push_back(Field<T>("lblCodTela", "TTestControl", &T::lblCodTela));
    i.Fields().push_back(Field<T>("grbDadosRel", "TTestControl", &T::grbDadosRel));
    i.Methods().push_back(Method<T>("FormShow", &T::FormShow));
    i.Methods().push_back(Method<T>("sbtPrintClick", &T::sbtPrintClick));
    i.Methods().push_back({"BeforePesq", "TBeforePesqEvent", [](TComponent&) { return std::any(); }});
    return i;
  }();
  return info;
}

const TClassInfo& TTestDerived::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TTestDerived", &TTestForm::StaticClassInfo(), [](TComponent* o) { return new TTestDerived(o); });
    using T = TTestDerived;
    i.Fields().push_back(Field<T>("lblMesIni", "TTestControl", &T::lblMesIni));
    i.Fields().push_back({"qryFilial", "TTestQuery", [](TComponent& self, TComponent* c) {
                            auto* q = dynamic_cast<TTestQuery*>(c);
                            static_cast<T&>(self).qryFilial = q;
                            return q != nullptr;
                          }});
    i.Methods().push_back(Method<T>("sbtPrintClick", &T::sbtPrintClick));
    i.Methods().push_back(Method<T>("rdgFilialClick", &T::rdgFilialClick));
    return i;
  }();
  return info;
}

namespace {
const Classes::ClassRegistration regControl(&TTestControl::StaticClassInfo());
const Classes::ClassRegistration regQuery(&TTestQuery::StaticClassInfo());
const Classes::ClassRegistration regForm(&TTestForm::StaticClassInfo());
const Classes::ClassRegistration regDerived(&TTestDerived::StaticClassInfo());
}  // namespace

TestModule::TestModule() : module(new TComponent(nullptr)) {
  module->SetName("dtmDBGeral");
  (new TComponent(module))->SetName("adcGeral");
  Classes::RegisterGlobalComponent(module);
}

TestModule::~TestModule() { delete module; }
