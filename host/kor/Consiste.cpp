#include "Consiste.h"

#include "Dialogs.h"
#include "Sysutils.h"

namespace Consiste {

bool EmptyString(const std::string& s) {
  // Bytes of multi-byte UTF-8 characters count as content too: a field holding
  // "É" is not blank.
  for (unsigned char c : s) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80) return false;
  }
  return true;
}

void MensErro(const std::string& text, bool Abort) {
  Dialogs::ShowError(text);
  if (Abort) throw EAbort();
}

std::string NomeMes(TDateTime d) {
  static const char* const nomes[12] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                                        "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
  int y = 0, m = 0, dd = 0;
  Sysutils::DecodeDate(d, y, m, dd);
  if (m < 1 || m > 12) return "";
  return nomes[m - 1];
}

}  // namespace Consiste
