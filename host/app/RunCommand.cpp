#include <cstdio>

#include "Commands.h"

namespace HostApp {
int CmdRun(int, char**) {
  std::fputs("faturamento: comando ainda não disponível\n", stderr);
  return 2;
}
}  // namespace HostApp
