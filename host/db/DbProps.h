#pragma once
// Helpers that fill the property tables of the database layer's classes.
#include <string>

#include "DefValue.h"

namespace DbProps {

template <class T, class F>
TPropInfo Value(const std::string& name, F f) {
  return {name, TPropInfo::Phase::Value,
          [f](TComponent& self, const TDefValue& v, TReadContext&) { f(static_cast<T&>(self), v); }};
}

// Design positions of non-visual components: read and recorded, no effect.
inline void AddDesignPosition(TClassInfo& i) {
  i.Prop({"Left", TPropInfo::Phase::Value, [](TComponent&, const TDefValue& v, TReadContext&) { v.AsInteger(); }});
  i.Prop({"Top", TPropInfo::Phase::Value, [](TComponent&, const TDefValue& v, TReadContext&) { v.AsInteger(); }});
}

template <class T>
void AddFieldProps(TClassInfo& i) {
  i.Prop(Value<T>("FieldName", [](T& f, const TDefValue& v) { f.SetFieldName(v.AsString()); }));
  i.Prop(Value<T>("DisplayLabel", [](T& f, const TDefValue& v) { f.SetDisplayLabel(v.AsString()); }));
  i.Prop(Value<T>("DisplayWidth", [](T& f, const TDefValue& v) { f.SetDisplayWidth(static_cast<int>(v.AsInteger())); }));
  i.Prop(Value<T>("Size", [](T& f, const TDefValue& v) { f.SetSize(static_cast<int>(v.AsInteger())); }));
  i.Prop(Value<T>("Origin", [](T& f, const TDefValue& v) { f.SetOrigin(v.AsString()); }));
  i.Prop(Value<T>("EditMask", [](T& f, const TDefValue& v) { f.SetEditMask(v.AsString()); }));
  i.Prop(Value<T>("Visible", [](T& f, const TDefValue& v) { f.SetVisible(v.AsBoolean()); }));
}

// An identifier that must be one of names; returns its index.
inline int EnumIndex(const TDefValue& v, std::initializer_list<const char*> names) {
  const std::string& id = v.AsIdent();
  int k = 0;
  std::string all;
  for (const char* n : names) {
    if (id == n) return k;
    all += (k ? ", " : "") + std::string(n);
    ++k;
  }
  throw EReadError("Valor '" + id + "' inválido; esperado um de: " + all);
}

}  // namespace DbProps
