/*
 * Adds parameters to a list and finds them by a linear scan. Add accepts a name already present,
 * and lookups then keep returning the earlier one.
 */
#include "Db.h"

#include "Sysutils.h"

TParam& TParams::Add(const std::string& name, TFieldType t, TParamType pt) {
  items_.push_back(std::make_unique<TParam>(name, t, pt));
  return *items_.back();
}

TParam* TParams::FindParam(const std::string& name) {
  for (auto& p : items_)
    if (Sysutils::SameText(p->Name(), name)) return p.get();
  return nullptr;
}

const TParam* TParams::FindParam(const std::string& name) const {
  // The cast only shares the search, which modifies nothing.
  return const_cast<TParams*>(this)->FindParam(name);
}

TParam& TParams::ParamByName(const std::string& name) {
  if (TParam* p = FindParam(name)) return *p;
  throw EDatabaseError("Parâmetro '" + name + "' não encontrado");
}
