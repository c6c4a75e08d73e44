#include <atomic>

#include "Connection.h"

namespace Db {
namespace {
std::atomic<TDBEngine> g_engine{TDBEngine::ADO};
}
void SetEngine(TDBEngine e) { g_engine = e; }
TDBEngine Engine() { return g_engine; }
}  // namespace Db
