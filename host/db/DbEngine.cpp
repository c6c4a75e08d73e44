/*
 * Keeps one engine setting, created on first use as ADO.
 */
#include "Connection.h"

namespace Db {
Rtl::TScoped<TDBEngine>& EngineSetting() {
  static Rtl::TScoped<TDBEngine> engine(TDBEngine::ADO);
  return engine;
}
TDBEngine Engine() { return EngineSetting().Get(); }
}  // namespace Db
