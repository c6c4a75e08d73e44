#include "Classes.h"

#include <algorithm>
#include <map>

#include "DefValue.h"
#include "Sysutils.h"

namespace {
using Sysutils::SameText;
}  // namespace

bool TClassInfo::InheritsFrom(const std::string& name) const {
  for (const TClassInfo* c = this; c; c = c->parent_)
    if (SameText(c->name_, name)) return true;
  return false;
}

const TPropInfo* TClassInfo::FindProp(const std::string& name) const {
  for (const TClassInfo* c = this; c; c = c->parent_)
    for (const auto& p : c->props_)
      if (SameText(p.name, name)) return &p;
  return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(const std::string& name) const {
  for (const TClassInfo* c = this; c; c = c->parent_)
    for (const auto& m : c->methods_)
      if (SameText(m.name, name)) return &m;
  return nullptr;
}

// The entry gets a setter that discards its value and no getter, so CurrentValues passes over it.
// Appending can move the elements of props_, so a pointer from an earlier FindProp must not be
// kept across this call.
TClassInfo& TClassInfo::Ignored(std::string name) {
  TPropInfo p;
  p.name = std::move(name);
  p.effect = false;
  p.set = [](TComponent&, const TDefValue&, TReadContext&) {};
  props_.push_back(std::move(p));
  return *this;
}

namespace Classes {
int NameIndex(const std::vector<std::string>& names, const std::string& name) {
  for (size_t k = 0; k < names.size(); ++k)
    if (SameText(names[k], name)) return static_cast<int>(k);
  return -1;
}

// With self a form, a component it owns directly gives just its name, since the walk stops at
// once. A component adcGeral owned by an unrelated, ownerless dtmDBGeral gives
// "dtmDBGeral.adcGeral".
std::string ReferenceText(const TComponent* c, const TComponent& self) {
  if (!c) return "";
  // Up the owners to the one the definition's names start from: self (a
  // form naming its own components) or self's owner; a global module's
  // components keep the module's name.
  std::string path = c->Name();
  for (const TComponent* o = c->Owner(); o && o != &self && o != self.Owner(); o = o->Owner())
    path = o->Name() + "." + path;
  return path;
}

std::vector<std::pair<std::string, std::string>> CurrentValues(const TComponent& c) {
  const TClassInfo& ci = c.ClassInfo();
  std::vector<const TClassInfo*> chain;
  // Inserting at the front puts the root ancestor first, so inherited properties are listed before
  // a class's own.
  for (const TClassInfo* k = &ci; k; k = k->Parent()) chain.insert(chain.begin(), k);
  std::vector<std::pair<std::string, std::string>> out;
  for (const TClassInfo* k : chain)
    for (const TPropInfo& p : k->Props())
      // A class may declare a property its ancestor has; the nearest counts.
      if (p.get && ci.FindProp(p.name) == &p) out.emplace_back(p.name, p.get(c));
  return out;
}
}  // namespace Classes

int EnumType::Read(const TDefValue& v, TReadContext&, const std::string& prop) const {
  int k = Classes::NameIndex(names, v.AsIdent());
  if (k < 0) throw EReadError("Valor inválido '" + v.s + "' para " + prop);
  return k;
}

std::string EnumType::Write(int64_t x) const {
  return x >= 0 && x < static_cast<int64_t>(names.size()) ? names[static_cast<size_t>(x)] : std::to_string(x);
}

// Bit k stands for names[k]: with names a, b, c, the set [a, c] gives 1 | 4 = 5. A repeated member
// changes nothing. The names must not outnumber the bits of an unsigned, or the shift is
// undefined.
unsigned SetType::Read(const TDefValue& v, TReadContext&, const std::string& prop) const {
  unsigned bits = 0;
  for (const std::string& m : v.AsSet()) {
    int k = Classes::NameIndex(names, m);
    if (k < 0) throw EReadError("Valor inválido '" + m + "' para " + prop);
    bits |= 1u << k;
  }
  return bits;
}

std::string SetType::Write(unsigned bits) const {
  return Classes::ValueText(TDefValue::Kind::Set, [&](TDefValue& v) {
    for (size_t k = 0; k < names.size(); ++k)
      if (bits & (1u << k)) v.list.push_back(names[k]);
  });
}

namespace Classes {
namespace {
// The static sits inside the function so that it is built on first use, even when a registration
// runs during another file's static initialisation.
std::map<std::string, std::vector<const TClassInfo*>>& registry() {
  static std::map<std::string, std::vector<const TClassInfo*>> r;
  return r;
}
std::vector<TComponent*>& globals() {
  static std::vector<TComponent*> g;
  return g;
}
}  // namespace

// A stack per name: a package loaded later may shadow a class, and unloading
// it brings the earlier one back.
void RegisterClass(const TClassInfo* info) { registry()[Sysutils::UpperCase(info->Name())].push_back(info); }

// Takes info out wherever it sits in the stack, so packages may unload in any order. The key comes
// from info->Name(), so info must still be alive here.
void UnregisterClass(const TClassInfo* info) {
  auto it = registry().find(Sysutils::UpperCase(info->Name()));
  if (it == registry().end()) return;
  auto& v = it->second;
  v.erase(std::remove(v.begin(), v.end(), info), v.end());
  if (v.empty()) registry().erase(it);
}

const TClassInfo* FindClass(const std::string& name) {
  auto it = registry().find(Sysutils::UpperCase(name));
  return it == registry().end() || it->second.empty() ? nullptr : it->second.back();
}

void RegisterGlobalComponent(TComponent* c) { globals().push_back(c); }

void UnregisterGlobalComponent(TComponent* c) {
  auto& g = globals();
  g.erase(std::remove(g.begin(), g.end(), c), g.end());
}

TComponent* FindGlobalComponent(const std::string& name) {
  // Searched backwards, so of two globals with the same name the one registered last is found.
  for (auto it = globals().rbegin(); it != globals().rend(); ++it)
    if (Sysutils::SameText((*it)->Name(), name)) return *it;
  return nullptr;
}
}  // namespace Classes

const TClassInfo& TComponent::StaticClassInfo() {
  // A non-visual component's Left and Top are only where the designer
  // placed its icon: they are read (and recorded by the reader), not used.
  static TClassInfo info = [] {
    TClassInfo i("TComponent", nullptr);
    i.Ignored("Left", IntegerType()).Ignored("Top", IntegerType());
    return i;
  }();
  return info;
}

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
  if (owner_) owner_->InsertComponent(this);
}

TComponent::~TComponent() {
  // The index goes at once rather than name by name; a component freed
  // meanwhile that looks up a sibling still finds it in the list.
  freeing_ = true;
  byName_.clear();
  shadowed_ = 0;
  while (!components_.empty()) {
    TComponent* c = components_.back();
    components_.pop_back();
    c->owner_ = nullptr;
    delete c;
  }
  if (owner_) owner_->RemoveComponent(this);
  Classes::UnregisterGlobalComponent(this);
}

void TComponent::SetName(const std::string& n) {
  if (owner_ && !n.empty()) {
    TComponent* other = owner_->FindComponent(n);
    if (other && other != this) throw EReadError("Já existe um componente com o nome '" + n + "'");
  }
  if (owner_) owner_->UnindexName(this);
  name_ = n;
  if (owner_) owner_->IndexName(this);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty()) return nullptr;
  if (freeing_) {
    for (TComponent* c : components_)
      if (SameText(c->name_, name)) return c;
    return nullptr;
  }
  auto it = byName_.find(Sysutils::UpperCase(name));
  return it == byName_.end() ? nullptr : it->second;
}

// A component handed over from another owner may bring a name this owner
// has already: it is counted, not indexed, and found once the first goes.
void TComponent::IndexName(TComponent* c) {
  if (!freeing_ && !c->name_.empty() && !byName_.try_emplace(Sysutils::UpperCase(c->name_), c).second) ++shadowed_;
}

void TComponent::UnindexName(TComponent* c) {
  if (freeing_ || c->name_.empty()) return;
  auto it = byName_.find(Sysutils::UpperCase(c->name_));
  if (it == byName_.end()) return;
  if (it->second != c) {
    --shadowed_;
    return;
  }
  byName_.erase(it);
  if (shadowed_ == 0) return;
  // The next of the same name in the list's order, as a search of the list
  // would find it.
  for (TComponent* o : components_)
    if (o != c && SameText(o->name_, c->name_)) {
      byName_.emplace(Sysutils::UpperCase(o->name_), o);
      --shadowed_;
      break;
    }
}

void TComponent::RecordDefined(const std::string& prop, const std::string& text) {
  for (auto& [k, v] : defined_)
    if (SameText(k, prop)) {
      // A property set twice keeps its first position and takes the later text.
      v = text;
      return;
    }
  defined_.emplace_back(prop, text);
}

void TComponent::RemoveComponent(TComponent* c) {
  UnindexName(c);
  // The last created goes first, as the owner's destructor frees them.
  auto it = std::find(components_.rbegin(), components_.rend(), c);
  if (it != components_.rend()) components_.erase(std::next(it).base());
}

void TComponent::InsertComponent(TComponent* c) {
  components_.push_back(c);
  IndexName(c);
}

// A non-visual component written directly inside its owner's block has no
// parent to take; anything deeper needs a class that knows how to nest.
void TComponent::SetParentComponent(TComponent* p) {
  if (p && p != owner_) throw EReadError(std::string("O componente '") + name_ + "' (" + ClassName() + ") não pode ficar dentro de '" + p->Name() + "'");
}
