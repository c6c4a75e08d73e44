#pragma once
// The applier: a parsed definition onto a component, through the class
// registry; references and event bindings once every component exists.
#include <any>
#include <string>
#include <vector>

#include "Reader.h"

namespace Reader {

class [[gnu::visibility("hidden")]] Context : public TReadContext {
public:
  explicit Context(TComponent& root);

  TComponent& Root() override;

  TComponent* ResolveReference(const std::string& path) override;

  std::any BindMethod(const std::string& name, const std::string& signature) override;

private:
  TComponent& root_;
};

struct Deferred {
  TComponent* comp;
  const TPropInfo* info;
  const TDefProperty* prop;
};

class [[gnu::visibility("hidden")]] Applier {
public:
  Applier(TComponent& root);

  void Run(const TDefComponent& def);

private:
  TComponent& root_;
  Context ctx_;
  std::vector<Deferred> deferred_;

  void Set(TComponent& c, const TPropInfo& info, const TDefProperty& p);

  void Block(TComponent& c, const TDefComponent& b);

  TComponent* Create(TComponent& enclosing, const TDefComponent& b);

  TComponent* Inherited(const TDefComponent& b);
};

}  // namespace Reader
