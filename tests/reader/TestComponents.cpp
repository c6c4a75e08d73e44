/*
 * Supplies the component classes that the reader tests fill from definition text, and the log of
 * what ran. Each component class describes itself in StaticClassInfo, built once on first use with
 * its factory, properties, events, published fields and methods. Registration objects near the end
 * call these functions during static initialization, so that definitions can create the classes by
 * name. Values then arrive through the property setters, and nesting through SetParentComponent
 * and SetChildOrder.
 */
#include "TestComponents.h"

#include <algorithm>

// The function-local static exists from the first call, whatever the order of static
// initialization. All tests share it, so a test clears it before the calls it checks.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

namespace {
// Parameters of a collection value, a type of the test's own.
struct ParamsType {
  static constexpr TPropInfo::Phase phase = TPropInfo::Phase::Value;
  // Items keep their text order. A property left out stays an empty string; an unlisted one throws
  // with that property's own position.
  std::vector<TTestParam> Read(const TDefValue& v, TReadContext&, const std::string&) const {
    std::vector<TTestParam> out;
    for (const TDefItem& item : v.AsCollection()) {
      TTestParam p;
      for (const TDefProperty& ip : item.props) {
        if (ip.name == "Name") p.name = ip.value.AsString();
        else if (ip.name == "DataType") p.dataType = ip.value.AsIdent();
        else throw EReadError("Propriedade desconhecida '" + ip.name + "' em TTestParam", ip.line, ip.col);
      }
      out.push_back(p);
    }
    return out;
  }
  // Gives only the count, such as "<2 items>", so this text does not read back as the value.
  std::string Write(const std::vector<TTestParam>& ps) const { return "<" + std::to_string(ps.size()) + " items>"; }
};

// The position in these tables is the enum index or set bit, so their order must match the lists
// given to EnumType and SetType below.
const char* const kAligns[] = {"alNone", "alTop", "alClient"};
const char* const kStyles[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

// The binder accepts a component only if both the C++ cast and the class info agree; otherwise it
// returns false and leaves the member as it was.
template <class C>
TFieldInfo Field(const char* name, const char* cls, TTestControl* C::*m) {
  return {name, cls, [m](TComponent& self, TComponent* c) {
            auto* t = dynamic_cast<TTestControl*>(c);
            if (!t || !c->ClassInfo().InheritsFrom("TTestControl")) return false;
            static_cast<C&>(self).*m = t;
            return true;
          }};
}

// The std::any must hold exactly a TNotifyEvent, since any_cast matches exact types. A pointer to
// a virtual member calls the override, so TTestForm's entry for sbtPrintClick runs the derived
// method on a TTestDerived. The handler keeps a raw pointer to the component and must not outlive
// it.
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
    i.Field<T>("Caption", &T::caption)
        .Field<T>("Left", &T::left)
        .Field<T>("Tag", &T::tag)
        .Prop<T>("Ratio", [](const T& c) { return c.ratio; },
                 [](T& c, double r) {
                   if (r < 0) throw EConvertError("Razão negativa");
                   c.ratio = r;
                 })
        .Field<T>("Visible", &T::visible);
    // The error for a value outside the list names the value and the property.
    i.Prop<T>("Align", [](const T& c) { return std::find(std::begin(kAligns), std::end(kAligns), c.align) - std::begin(kAligns); },
              [](T& c, int k) { c.align = kAligns[k]; }, EnumType({"alNone", "alTop", "alClient"}))
        .Prop<T>("Font.Style",
                 [](const T& c) {
                   unsigned bits = 0;
                   for (const auto& m : c.fontStyle)
                     bits |= 1u << (std::find(std::begin(kStyles), std::end(kStyles), m) - std::begin(kStyles));
                   return bits;
                 },
                 [](T& c, unsigned bits) {
                   // A new set replaces the old one, and names come back in table order: bits 3 (1
                   // | 2) gives fsBold, then fsItalic.
                   c.fontStyle.clear();
                   for (unsigned k = 0; k < 4; ++k)
                     if (bits & (1u << k)) c.fontStyle.push_back(kStyles[k]);
                 },
                 SetType({"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}))
        .Field<T>("Lines", &T::lines)
        .Field<T>("Glyph", &T::glyph)
        .Field<T>("Params", &T::params, ParamsType())
        .Field<T>("FocusControl", &T::focusControl, RefType<TComponent>())
        .Event<T>("OnClick", &T::OnClick);
    return i;
  }();
  return info;
}

TTestControl::~TTestControl() {
  // Parent and children are plain pointers, so both sides are unlinked here, whichever control is
  // destroyed first.
  if (parent) std::erase(parent->children, this);
  for (TTestControl* c : children) c->parent = nullptr;
}

void TTestControl::SetParentComponent(TComponent* p) {
  auto* pc = dynamic_cast<TTestControl*>(p);
  if (!pc) {
    TComponent::SetParentComponent(p);
    return;
  }
  // Leaving the old parent first keeps the control in one list, once. Setting the same parent
  // again moves it to the end.
  if (parent) std::erase(parent->children, this);
  parent = pc;
  pc->children.push_back(this);
}

// The order counts in the list without the child: moving c to 0 in [a, b, c] gives [c, a, b]. An
// order past the end is cut to the size, and so is a negative one, which becomes huge as size_t;
// both put the child last.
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

// The query owns its inner part, so a form that owns the query does not count it.
TTestQuery::TTestQuery(TComponent* owner) : TComponent(owner), inner(new TComponent(this)) { inner->SetName("Query"); }

const TClassInfo& TTestQuery::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TTestQuery", &TComponent::StaticClassInfo(), [](TComponent* o) { return new TTestQuery(o); });
    using T = TTestQuery;
    i.Field<T>("SQL", &T::sql)
        .Field<T>("Connection", &T::connection, RefType<TComponent>())
        .Field<T>("DataSource", &T::dataSource, RefType<TComponent>());
    return i;
  }();
  return info;
}

const TClassInfo& TTestForm::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TTestForm", &TTestControl::StaticClassInfo(), [](TComponent* o) { return new TTestForm(o); });
    using T = TTestForm;
    i.Event<T>("OnShow", &T::OnShow);
    i.Fields().push_back(Field<T>("lblCodTela", "TTestControl", &T::lblCodTela));
    i.Fields().push_back(Field<T>("grbDadosRel", "TTestControl", &T::grbDadosRel));
    i.Methods().push_back(Method<T>("FormShow", &T::FormShow));
    i.Methods().push_back(Method<T>("sbtPrintClick", &T::sbtPrintClick));
    // The empty std::any holds no TNotifyEvent, which lets a test bind an event to a method of the
    // wrong type.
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
  // The names matter: definitions refer to this pair as "dtmDBGeral.adcGeral".
  module->SetName("dtmDBGeral");
  (new TComponent(module))->SetName("adcGeral");
  Classes::RegisterGlobalComponent(module);
}

TestModule::~TestModule() { delete module; }
