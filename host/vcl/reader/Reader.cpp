#include "Reader.h"

#include <map>
#include <memory>
#include <mutex>

#include "Applier.h"
#include "Forms.h"
#include "Parser.h"
#include "Resources.h"
#include "Sysutils.h"

namespace Reader {

void CheckDefinitionSize(size_t bytes) {
  if (bytes > kMaxDefinitionBytes)
    throw EReadError("Definição de " + std::to_string(bytes) + " bytes, mais que o limite de " +
                         std::to_string(kMaxDefinitionBytes),
                     1, 1);
}

TDefComponent Parse(std::string_view text) {
  CheckDefinitionSize(text.size());
  Parser p(text);
  return p.ParseDefinition();
}

void Apply(TComponent& root, const TDefComponent& def) {
  Applier a(root);
  a.Run(def);
}

namespace {
// The parsed definitions by resource name, each with the text it came from:
// a screen opened again builds its widgets without parsing again, and a
// module loaded anew with a changed definition is parsed anew.
std::shared_ptr<const TDefComponent> Parsed(const std::string& resName, std::string_view text) {
  struct Entry {
    std::string text;
    std::shared_ptr<const TDefComponent> def;
  };
  static std::mutex m;
  static std::map<std::string, Entry> cache;
  {
    std::lock_guard g(m);
    auto it = cache.find(resName);
    if (it != cache.end() && it->second.text == text) return it->second.def;
  }
  auto def = std::make_shared<const TDefComponent>(Parse(text));
  std::lock_guard g(m);
  cache[resName] = Entry{std::string(text), def};
  return def;
}
}  // namespace

void ReadRoot(TComponent& root) {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = &root.ClassInfo(); c; c = c->Parent()) chain.insert(chain.begin(), c);

  root.SetLoading(true);
  bool applied = false;
  for (const TClassInfo* cls : chain) {
    std::string resName = Sysutils::UpperCase(cls->Name());
    auto text = Resources::Find(resName);
    if (!text) continue;
    // Which of the chain's definitions is at fault matters as much as where.
    try {
      const std::shared_ptr<const TDefComponent> parsed = Parsed(resName, *text);
      const TDefComponent& def = *parsed;
      if (!Sysutils::SameText(def.className, cls->Name()))
        throw EReadError("A definição é da classe '" + def.className + "', esperada '" + cls->Name() + "'", def.line,
                         def.col);
      if (applied && def.mode == TDefComponent::Mode::Object)
        throw EReadError("A definição de " + cls->Name() + " deriva de outra: use 'inherited'", def.line, def.col);
      if (!applied && def.mode == TDefComponent::Mode::Inherited)
        throw EReadError("A definição de " + cls->Name() + " é 'inherited', mas nenhuma classe base tem definição",
                         def.line, def.col);
      Apply(root, def);
      applied = true;
    } catch (const EReadError& e) {
      throw EReadError(e.Bare() + " na definição " + resName, e.Line(), e.Col());
    }
  }

  for (const TClassInfo* cls : chain)
    for (const TFieldInfo& f : cls->Fields()) {
      TComponent* c = root.FindComponent(f.name);
      if (!c) throw EReadError("O campo '" + f.name + "' de " + cls->Name() + " não tem componente na definição");
      if (!f.assign || !f.assign(root, c))
        throw EReadError("O componente '" + f.name + "' é da classe " + c->ClassInfo().Name() + ", mas o campo de " +
                         cls->Name() + " é " + f.className);
    }

  // Loaded may create components of its own; those are not part of the
  // definition and are not visited.
  std::vector<TComponent*> owned;
  for (int k = 0; k < root.ComponentCount(); ++k) owned.push_back(root.Components(k));
  for (TComponent* c : owned) c->Loaded();
  root.Loaded();
}

}  // namespace Reader

void ReadComponentDefinitions(TComponent& root) { Reader::ReadRoot(root); }
