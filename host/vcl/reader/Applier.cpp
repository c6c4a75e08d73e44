/*
 * Applies a parsed definition tree to an existing root component. Run walks it block by block: a
 * block's properties are set first, then each child is created or, for an inherited block, looked
 * up through the root, and its own block follows. Properties of the Reference phase wait in
 * deferred_ until the walk is over, when components declared further down exist too. The queue
 * points into the definition, which must stay alive and unchanged until Run returns.
 */
#include "Applier.h"

#include "Sysutils.h"

namespace Reader {
namespace {
// Re-raises a failure of a setter or of the toolkit with the position of the
// definition text that caused it; errors that know their position keep it.
[[noreturn]] void Rethrow(int line, int col) {
  try {
    throw;
  } catch (const EReadError& e) {
    if (e.Line()) throw;
    throw EReadError(e.Bare(), line, col);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    throw EReadError(e.what(), line, col);
  }
}
}  // namespace

Context::Context(TComponent& root) : root_(root) {}

TComponent& Context::Root() { return root_; }

// Resolves a dotted path from left to right: for "dm.con", "dm" is sought first, then "con" as its
// subcomponent. An empty segment, as in "dm..con" or an empty path, counts as not found. The error
// has no position; raised inside a setter, it gets the property's from Rethrow.
TComponent* Context::ResolveReference(const std::string& path) {
  size_t start = 0;
  TComponent* c = nullptr;
  for (;;) {
    size_t dot = path.find('.', start);
    std::string seg = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (seg.empty()) c = nullptr;
    else if (!c) {
      // The root's own name comes first and global components last, so a local name hides a global
      // one.
      if (Sysutils::SameText(root_.Name(), seg)) c = &root_;
      else if (!(c = root_.FindComponent(seg))) c = Classes::FindGlobalComponent(seg);
    } else {
      c = c->FindSubComponent(seg);
    }
    if (!c) throw EReadError("Referência não resolvida '" + path + "'");
    if (dot == std::string::npos) return c;
    start = dot + 1;
  }
}

// Handlers come from the root's class, whichever component has the event, and the signatures must
// be equal as text.
std::any Context::BindMethod(const std::string& name, const std::string& signature) {
  const TMethodInfo* m = root_.ClassInfo().FindMethod(name);
  if (!m) throw EReadError("Método não encontrado '" + name + "'");
  if (m->signature != signature) throw EReadError("O método '" + name + "' não é compatível com o evento");
  return m->bind(root_);
}
Applier::Applier(TComponent& root) : root_(root), ctx_(root) {}

void Applier::Run(const TDefComponent& def) {
  // The root may be of a derived class: ReadRoot applies the definitions of its base classes to
  // the same object.
  if (!root_.ClassInfo().InheritsFrom(def.className))
    throw EReadError("A definição é da classe '" + def.className + "', mas o componente é " + root_.ClassInfo().Name(),
                     def.line, def.col);
  try {
    root_.SetName(def.name);
  } catch (...) {
    Rethrow(def.line, def.col);
  }
  Block(root_, def);
  for (const Deferred& d : deferred_) Set(*d.comp, *d.info, *d.prop);
}

void Applier::Set(TComponent& c, const TPropInfo& info, const TDefProperty& p) {
  try {
    info.set(c, p.value, ctx_);
  } catch (...) {
    Rethrow(p.line, p.col);
  }
  c.RecordDefined(p.name, p.value.ToText());
}

void Applier::Block(TComponent& c, const TDefComponent& b) {
  const TClassInfo& ci = c.ClassInfo();
  for (const TDefProperty& p : b.props) {
    const TPropInfo* info = ci.FindProp(p.name);
    // A property that has no setter is reported just like one that does not exist.
    if (!info || !info->set)
      throw EReadError("Propriedade desconhecida '" + p.name + "' em " + ci.Name(), p.line, p.col);
    if (info->phase == TPropInfo::Phase::Reference)
      deferred_.push_back({&c, info, &p});
    else
      Set(c, *info, p);
  }
  for (const TDefComponent& child : b.children) {
    TComponent* cc = child.mode == TDefComponent::Mode::Object ? Create(c, child) : Inherited(child);
    Block(*cc, child);
  }
}

TComponent* Applier::Create(TComponent& enclosing, const TDefComponent& b) {
  const TClassInfo* cls = Classes::FindClass(b.className);
  if (!cls) throw EReadError("Classe desconhecida '" + b.className + "'", b.line, b.col);
  if (!cls->CanCreate()) throw EReadError("A classe '" + b.className + "' não pode ser criada", b.line, b.col);
  TComponent* c = nullptr;
  try {
    c = cls->Create(&root_);
  } catch (...) {
    Rethrow(b.line, b.col);
  }
  if (!c) throw EReadError("A classe '" + b.className + "' não pode ser criada", b.line, b.col);
  // Owned by the root from here on: a failure below leaves it to the
  // root's destructor.
  try {
    c->SetLoading(true);
    c->SetName(b.name);
    c->SetParentComponent(&enclosing);
    if (b.childPos >= 0) enclosing.SetChildOrder(c, b.childPos);
  } catch (...) {
    Rethrow(b.line, b.col);
  }
  return c;
}

// Finds the component by name through the root, wherever the block stands in the definition; its
// parent stays as it is. The class named in the block may be a base of the actual one.
TComponent* Applier::Inherited(const TDefComponent& b) {
  TComponent* c = root_.FindComponent(b.name);
  if (!c) throw EReadError("Componente herdado não encontrado '" + b.name + "'", b.line, b.col);
  if (!c->ClassInfo().InheritsFrom(b.className))
    throw EReadError("O componente herdado '" + b.name + "' é da classe " + c->ClassInfo().Name() + ", não " +
                         b.className,
                     b.line, b.col);
  if (b.childPos >= 0) {
    // The position counts among the children of the component's own parent, not of the enclosing
    // block.
    TComponent* parent = c->GetParentComponent();
    try {
      (parent ? parent : &root_)->SetChildOrder(c, b.childPos);
    } catch (...) {
      Rethrow(b.line, b.col);
    }
  }
  return c;
}
}  // namespace Reader
