#pragma once
// The typed property API of the component model. A class declares each
// property the definitions may set in one line: its name, how to read its
// current value, how to set it, and its type. The type reads the definition's
// value (raising EReadError for a value of another kind) and writes the
// current value back as the definitions would spell it, for inspection:
//
//   i.Prop<TLabel>("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize);
//   i.Prop<TLabel>("Alignment", &TLabel::Alignment, &TLabel::SetAlignment,
//                  EnumType({"taLeftJustify", "taRightJustify", "taCenter"}));
//   i.Ignored("Ctl3D");
//
// Without a type, the getter's value type picks one: bool, integers,
// floating point, std::string, TStringList (or a vector of strings) and
// binary data. Enumerations, sets, colours, component references and
// anything of a package's own need a type; a type is any object with the
// members of the ones below (phase, Read, Write), so a package may add its
// own (the toolkit's colours and fonts are in Graphics.h).
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "DefValue.h"
#include "System.h"

namespace Classes {
// The index of name among names, -1 when absent. Enumeration values and set
// members are compared here and nowhere else, without regard to case, as the
// definitions are written by people.
int NameIndex(const std::vector<std::string>& names, const std::string& name);
// How a value of that kind reads in a definition ("Caption = <text>"), fill
// giving the value its contents.
template <class Fill>
std::string ValueText(TDefValue::Kind kind, Fill fill) {
  TDefValue v;
  v.kind = kind;
  fill(v);
  return v.ToText();
}
// How self's definition names c (RefType).
std::string ReferenceText(const TComponent* c, const TComponent& self);
// Every property of c's class chain that has a value to read back, base
// class first, each with its current value as a definition would write it.
std::vector<std::pair<std::string, std::string>> CurrentValues(const TComponent& c);
}  // namespace Classes

struct IntegerType {
  static constexpr TPropInfo::Phase phase = TPropInfo::Phase::Value;
  int64_t Read(const TDefValue& v, TReadContext&, const std::string&) const { return v.AsInteger(); }
  std::string Write(int64_t x) const { return std::to_string(x); }
};

struct FloatType {
  static constexpr TPropInfo::Phase phase = TPropInfo::Phase::Value;
  double Read(const TDefValue& v, TReadContext&, const std::string&) const { return v.AsFloat(); }
  std::string Write(double x) const {
    return Classes::ValueText(TDefValue::Kind::Float, [&](TDefValue& v) { v.f = x; });
  }
};

struct StringType {
  static constexpr TPropInfo::Phase phase = TPropInfo::Phase::Value;
  const std::string& Read(const TDefValue& v, TReadContext&, const std::string&) const { return v.AsString(); }
  std::string Write(const std::string& x) const {
    return Classes::ValueText(TDefValue::Kind::String, [&](TDefValue& v) { v.s = x; });
  }
};

struct BooleanType {
  static constexpr TPropInfo::Phase phase = TPropInfo::Phase::Value;
  bool Read(const TDefValue& v, TReadContext&, const std::string&) const { return v.AsBoolean(); }
  std::string Write(bool x) const { return x ? "True" : "False"; }
};

struct StringListType {
  static constexpr TPropInfo::Phase phase = TPropInfo::Phase::Value;
  const std::vector<std::string>& Read(const TDefValue& v, TReadContext&, const std::string&) const {
    return v.AsStringList();
  }
  std::string Write(const std::vector<std::string>& x) const {
    return Classes::ValueText(TDefValue::Kind::StringList, [&](TDefValue& v) { v.list = x; });
  }
  std::string Write(const TStringList& x) const { return Write(x.Items()); }
};

struct BinaryType {
  static constexpr TPropInfo::Phase phase = TPropInfo::Phase::Value;
  const std::vector<unsigned char>& Read(const TDefValue& v, TReadContext&, const std::string&) const {
    return v.AsBinary();
  }
  std::string Write(const std::vector<unsigned char>& x) const {
    return Classes::ValueText(TDefValue::Kind::Binary, [&](TDefValue& v) { v.bin = x; });
  }
};

// An identifier among names, as its index (the enumeration's value).
struct EnumType {
  static constexpr TPropInfo::Phase phase = TPropInfo::Phase::Value;
  EnumType(std::initializer_list<const char*> n) : names(n.begin(), n.end()) {}
  std::vector<std::string> names;
  int Read(const TDefValue& v, TReadContext&, const std::string& prop) const;
  std::string Write(int64_t x) const;
};

// Identifiers among names, as bits: member k sets bit k.
struct SetType {
  static constexpr TPropInfo::Phase phase = TPropInfo::Phase::Value;
  SetType(std::initializer_list<const char*> n) : names(n.begin(), n.end()) {}
  std::vector<std::string> names;
  unsigned Read(const TDefValue& v, TReadContext&, const std::string& prop) const;
  std::string Write(unsigned bits) const;
};

// A component of the form or of a global module, of class T; resolved once
// every component of the form exists.
template <class T>
struct RefType {
  static constexpr TPropInfo::Phase phase = TPropInfo::Phase::Reference;
  // What the component must be, in the message of a wrong one ("uma conexão ADO").
  const char* what = nullptr;
  T* Read(const TDefValue& v, TReadContext& ctx, const std::string&) const {
    TComponent* c = ctx.ResolveReference(v.AsIdent());
    if constexpr (std::is_same_v<T, TComponent>) {
      return c;
    } else {
      auto* t = dynamic_cast<T*>(c);
      if (!t)
        throw EReadError("O componente '" + v.AsIdent() + "' não é " + (what ? what : T::StaticClassInfo().Name().c_str()));
      return t;
    }
  }
  // As the definition of self would name it: "dtsFilial", "qryFilial.Query",
  // "dtmDBGeral.adcGeral"; empty for none.
  std::string Write(const TComponent* c, const TComponent& self) const { return Classes::ReferenceText(c, self); }
};

namespace Classes::detail {
template <class V>
auto DefaultType() {
  if constexpr (std::is_same_v<V, bool>) return BooleanType{};
  else if constexpr (std::is_integral_v<V>) return IntegerType{};
  else if constexpr (std::is_floating_point_v<V>) return FloatType{};
  else if constexpr (std::is_same_v<V, std::string>) return StringType{};
  else if constexpr (std::is_same_v<V, TStringList> || std::is_same_v<V, std::vector<std::string>>) return StringListType{};
  else if constexpr (std::is_same_v<V, std::vector<unsigned char>>) return BinaryType{};
  else static_assert(sizeof(V) == 0, "this property needs its type named");
}

// Hands the read value to the setter: as it is when the setter takes it,
// else as the getter's value type (an enumeration from its index, string
// lines into a TStringList).
template <class C, class V, class Set, class R>
void Apply(const Set& set, C& c, R&& r) {
  if constexpr (std::is_invocable_v<const Set&, C&, R&&> && !std::is_enum_v<V>) std::invoke(set, c, std::forward<R>(r));
  else std::invoke(set, c, static_cast<V>(std::forward<R>(r)));
}

template <class V>
decltype(auto) ForWrite(const V& x) {
  if constexpr (std::is_enum_v<V>) return static_cast<int64_t>(x);
  else return (x);
}

// A type's writer may want the component too (a reference is named from it).
template <class Type, class V>
std::string Write(const Type& type, const V& x, const TComponent& self) {
  if constexpr (requires { type.Write(ForWrite(x), self); }) return type.Write(ForWrite(x), self);
  else return type.Write(ForWrite(x));
}
}  // namespace Classes::detail

template <class C, class Get, class Set, class Type>
TClassInfo& TClassInfo::Prop(std::string name, Get get, Set set, Type type) {
  using V = std::decay_t<std::invoke_result_t<Get&, const C&>>;
  TPropInfo p;
  p.name = name;
  p.phase = Type::phase;
  p.set = [set, type, name](TComponent& self, const TDefValue& v, TReadContext& ctx) {
    Classes::detail::Apply<C, V>(set, static_cast<C&>(self), type.Read(v, ctx, name));
  };
  p.get = [get, type](const TComponent& self) {
    return Classes::detail::Write(type, std::invoke(get, static_cast<const C&>(self)), self);
  };
  props_.push_back(std::move(p));
  return *this;
}

template <class C, class Get, class Set>
TClassInfo& TClassInfo::Prop(std::string name, Get get, Set set) {
  using V = std::decay_t<std::invoke_result_t<Get&, const C&>>;
  return Prop<C>(std::move(name), std::move(get), std::move(set), Classes::detail::DefaultType<V>());
}

template <class C, class V, class Type>
TClassInfo& TClassInfo::Field(std::string name, V C::*field, Type type) {
  return Prop<C>(
      std::move(name), [field](const C& c) -> const V& { return c.*field; }, [field](C& c, V v) { c.*field = std::move(v); },
      std::move(type));
}

template <class C, class V>
TClassInfo& TClassInfo::Field(std::string name, V C::*field) {
  return Field<C>(std::move(name), field, Classes::detail::DefaultType<V>());
}

template <class C, class E>
TClassInfo& TClassInfo::Event(std::string name, E C::*field, std::string signature) {
  TPropInfo p;
  p.name = std::move(name);
  p.phase = TPropInfo::Phase::Reference;
  p.set = [field, signature](TComponent& self, const TDefValue& v, TReadContext& ctx) {
    static_cast<C&>(self).*field = ctx.Bind<E>(v.AsIdent(), signature);
  };
  props_.push_back(std::move(p));
  return *this;
}

template <class Type>
TClassInfo& TClassInfo::Ignored(std::string name, Type type) {
  TPropInfo p;
  p.name = name;
  p.phase = Type::phase;
  p.effect = false;
  p.set = [type, name](TComponent&, const TDefValue& v, TReadContext& ctx) { type.Read(v, ctx, name); };
  props_.push_back(std::move(p));
  return *this;
}

// The same declarations for a definition block that describes a plain record
// rather than a component (a report definition's blocks): one line a
// property, read by the same types, so a value reads and fails the same way
// in a form and in a report.
//
//   TRecordProps<TColumnDef> columns("TReportColumn");
//   columns.Field("Caption", &TColumnDef::caption)
//       .Field("Alignment", &TColumnDef::align, EnumType({"taLeftJustify", "taCenter", "taRightJustify"}))
//       .Prop("Width", FloatType(), [](TColumnDef& c, double mm) { ... });
//
// Such a block names no component: a type that resolves references or binds
// events cannot be used here.
template <class T>
class TRecordProps {
public:
  explicit TRecordProps(std::string cls) : cls_(std::move(cls)) {}

  // The value as the type reads it, handed to set(T&, value), which may
  // refuse it with an EReadError without position (the value's is added).
  template <class Type, class Set>
  TRecordProps& Prop(std::string name, Type type, Set set) {
    static_assert(Type::phase == TPropInfo::Phase::Value, "a record's property names no component");
    entries_.push_back({name, [type, set, name](T& t, const TDefValue& v, TReadContext& ctx) {
                          set(t, type.Read(v, ctx, name));
                        }});
    return *this;
  }
  template <class V, class Type>
  TRecordProps& Field(std::string name, V T::*field, Type type) {
    return Prop(std::move(name), std::move(type), [field](T& t, auto&& v) { t.*field = static_cast<V>(v); });
  }
  template <class V>
  TRecordProps& Field(std::string name, V T::*field) {
    return Field(std::move(name), field, Classes::detail::DefaultType<V>());
  }

  // Every property onto target, in the order written; an unknown name is
  // refused at the property, a value it cannot take at the value.
  void Read(T& target, const std::vector<TDefProperty>& props) const {
    TNoComponents ctx;
    for (const TDefProperty& p : props) {
      const Entry* e = nullptr;
      for (const Entry& k : entries_)
        if (Classes::NameIndex({k.name}, p.name) == 0) e = &k;
      if (!e) throw EReadError("Propriedade desconhecida '" + p.name + "' em " + cls_, p.line, p.col);
      try {
        e->set(target, p.value, ctx);
      } catch (const EReadError& err) {
        if (err.Line()) throw;
        throw EReadError(err.Bare(), p.value.line, p.value.col);
      }
    }
  }

private:
  struct TNoComponents : TReadContext {
    [[noreturn]] static void Refuse() { throw EReadError("Esta definição não tem componentes"); }
    TComponent& Root() override { Refuse(); }
    TComponent* ResolveReference(const std::string&) override { Refuse(); }
    std::any BindMethod(const std::string&, const std::string&) override { Refuse(); }
  };
  struct Entry {
    std::string name;
    std::function<void(T&, const TDefValue&, TReadContext&)> set;
  };
  std::string cls_;
  std::vector<Entry> entries_;
};
