#pragma once
// Components, ownership, and the run-time type information that the form
// reader works through: a registry from class name to factory, a property
// table per class, and each form class's published fields and methods.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "System.h"

class TComponent;
class TClassInfo;
struct TDefValue;
class TReadContext;

// Event types. A handler is a bound published method of the form.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// Raised for a definition that cannot be applied; the reader adds the position.
class EReadError : public Exception {
public:
  EReadError(const std::string& msg, int line = 0, int col = 0)
      : Exception(line ? msg + " (linha " + std::to_string(line) + ", coluna " + std::to_string(col) + ")" : msg),
        bare_(msg), line_(line), col_(col) {}
  const std::string& Bare() const { return bare_; }
  int Line() const { return line_; }
  int Col() const { return col_; }

private:
  std::string bare_;
  int line_, col_;
};

// A property that the definitions can set, declared through TClassInfo::Prop
// and its kin (Properties.h). The setter raises EReadError (no position
// needed) for a value of the wrong kind; references and event bindings are
// applied after every component of the form exists.
struct TPropInfo {
  enum class Phase { Value, Reference };
  std::string name;  // may be dotted: "Font.Style"
  Phase phase = Phase::Value;
  std::function<void(TComponent& self, const TDefValue& v, TReadContext& ctx)> set;
  // The current value as a definition would write it; empty for an event
  // binding and for a setting without effect.
  std::function<std::string(const TComponent& self)> get;
  // False for a setting the definitions may carry that changes nothing here.
  bool effect = true;
};

// A published field of a form class: the component of that name.
struct TFieldInfo {
  std::string name;
  std::string className;
  // Stores c into the field; false when c is not of the field's class.
  std::function<bool(TComponent& self, TComponent* c)> assign;
};

// A published method: its name, the event type it fits, and a binder that
// returns the event (std::any holding e.g. a TNotifyEvent) bound to an object.
struct TMethodInfo {
  std::string name;
  std::string signature;  // "TNotifyEvent", "TCloseEvent", ...
  std::function<std::any(TComponent& self)> bind;
};

class TClassInfo {
public:
  using Factory = std::function<TComponent*(TComponent* owner)>;
  TClassInfo(std::string name, const TClassInfo* parent, Factory factory = nullptr)
      : name_(std::move(name)), parent_(parent), factory_(std::move(factory)) {}

  const std::string& Name() const { return name_; }
  const TClassInfo* Parent() const { return parent_; }
  bool InheritsFrom(const std::string& name) const;
  // nullptr for an abstract class.
  TComponent* Create(TComponent* owner) const { return factory_ ? factory_(owner) : nullptr; }
  bool CanCreate() const { return static_cast<bool>(factory_); }

  // Looks in this class, then its ancestors (case-insensitive, as the
  // definitions are written by people).
  const TPropInfo* FindProp(const std::string& name) const;
  const TMethodInfo* FindMethod(const std::string& name) const;

  // Own entries only, in declaration order; ancestors' come from Parent().
  std::vector<TPropInfo>& Props() { return props_; }
  const std::vector<TPropInfo>& Props() const { return props_; }
  std::vector<TFieldInfo>& Fields() { return fields_; }
  const std::vector<TFieldInfo>& Fields() const { return fields_; }
  std::vector<TMethodInfo>& Methods() { return methods_; }
  const std::vector<TMethodInfo>& Methods() const { return methods_; }

  // The property declarations (Properties.h). Get and Set are member
  // functions or callables on C; Type reads the definition's value and
  // writes the current one back, named or picked from the getter's value.
  template <class C, class Get, class Set, class Type>
  TClassInfo& Prop(std::string name, Get get, Set set, Type type);
  template <class C, class Get, class Set>
  TClassInfo& Prop(std::string name, Get get, Set set);
  // A property kept in a plain data member that the component reads itself.
  template <class C, class V, class Type>
  TClassInfo& Field(std::string name, V C::*field, Type type);
  template <class C, class V>
  TClassInfo& Field(std::string name, V C::*field);
  // An event: the root's published method of that name, bound to the root.
  template <class C, class E>
  TClassInfo& Event(std::string name, E C::*field, std::string signature = "TNotifyEvent");
  // A setting the definitions may carry that has no effect here: any value,
  // or one that type accepts.
  TClassInfo& Ignored(std::string name);
  template <class Type>
  TClassInfo& Ignored(std::string name, Type type);

private:
  std::string name_;
  const TClassInfo* parent_;
  Factory factory_;
  std::vector<TPropInfo> props_;
  std::vector<TFieldInfo> fields_;
  std::vector<TMethodInfo> methods_;
};

namespace Classes {
// The registry of creatable and readable classes. Registration lives as
// long as the package that made it.
void RegisterClass(const TClassInfo* info);
void UnregisterClass(const TClassInfo* info);
const TClassInfo* FindClass(const std::string& name);  // case-insensitive

struct ClassRegistration {
  explicit ClassRegistration(const TClassInfo* i) : info(i) { RegisterClass(i); }
  ~ClassRegistration() { UnregisterClass(info); }
  const TClassInfo* info;
};
}  // namespace Classes

// Declares the static and virtual type-information accessors of a class.
#define DECLARE_CLASSINFO(Cls)                                        \
public:                                                               \
  static const TClassInfo& StaticClassInfo();                         \
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); } \
  const char* ClassName() const override { return #Cls; }             \
                                                                      \
private:

class TPersistent : public TObject {
public:
  const char* ClassName() const override { return "TPersistent"; }
};

class TComponent : public TPersistent {
public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;  // frees every owned component, last created first
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  static const TClassInfo& StaticClassInfo();
  virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
  const char* ClassName() const override { return "TComponent"; }

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // Raises EReadError on a name that a sibling of the same owner already has.
  virtual void SetName(const std::string& n);
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int i) const { return components_.at(static_cast<size_t>(i)); }
  // Owned component by name, case-insensitive; nullptr when there is none.
  TComponent* FindComponent(const std::string& name) const;

  // Properties as the definitions left them, in the order applied: a textual
  // rendering for inspection and tests.
  const std::vector<std::pair<std::string, std::string>>& DefinedProperties() const { return defined_; }
  void RecordDefined(const std::string& prop, const std::string& text);

  // True while the reader builds the component: events are not raised.
  bool Loading() const { return loading_; }
  void SetLoading(bool b) { loading_ = b; }
  // Called by the reader once every property and reference is applied.
  virtual void Loaded() { loading_ = false; }

  // The component a definition nests this one in: for a control its parent
  // control, for a persistent field its dataset. Default: only directly
  // inside its owner (a non-visual component on a form).
  virtual void SetParentComponent(TComponent* p);
  virtual TComponent* GetParentComponent() const { return nullptr; }
  // Puts child at position order among this component's children.
  virtual void SetChildOrder(TComponent* child, int order) {}
  // The parts of a component that references may name ("qryFilial.Query");
  // by default its owned components.
  virtual TComponent* FindSubComponent(const std::string& name) const { return FindComponent(name); }

  // Removes c from the owned list without freeing it.
  void RemoveComponent(TComponent* c);
  void InsertComponent(TComponent* c);

private:
  // The owned components by name in upper case, each name's first in
  // order: naming and finding stay constant in time however many a form
  // owns.
  void IndexName(TComponent* c);
  void UnindexName(TComponent* c);

  TComponent* owner_ = nullptr;
  std::string name_;
  std::vector<TComponent*> components_;
  std::unordered_map<std::string, TComponent*> byName_;
  int shadowed_ = 0;
  bool freeing_ = false;
  std::vector<std::pair<std::string, std::string>> defined_;
  bool loading_ = false;
};

// Global components that references of any form may name (the host's data
// modules): "dtmDBGeral.adcGeral".
namespace Classes {
void RegisterGlobalComponent(TComponent* c);
void UnregisterGlobalComponent(TComponent* c);
TComponent* FindGlobalComponent(const std::string& name);
}  // namespace Classes

#include "Properties.h"
