#include <cstdio>

#include "Commands.h"

namespace HostApp {
int CmdInspect(int, char**) {
  std::fputs("faturamento: comando ainda não disponível\n", stderr);
  return 2;
}
}  // namespace HostApp
