#pragma once
// The host data module dtmDBGeral: the shared connections that every screen's
// queries name ("dtmDBGeral.adcGeral"). Built in code, registered as a global
// component for the form reader's references.
#include <optional>

#include "Adoibquery.h"
#include "Classes.h"
#include "Connection.h"
#include "Settings.h"

class TdtmDBGeral : public TComponent {
  DECLARE_CLASSINFO(TdtmDBGeral)
public:
  explicit TdtmDBGeral(TComponent* AOwner);
  ~TdtmDBGeral() override;

  TADOConnection* adcGeral;
  TIBDatabase* dtbGeral;
  TIBTransaction* ibtGeral;
  // The reports' own connection, when the settings give one (on PostgreSQL
  // only); its database name is empty otherwise, and reports use adcGeral.
  TADOConnection* adcRelatorios;

  // Points the connections at the configured database and chooses the engine
  // of every TADOIBQuery: sqlite -> ADO on SQLite (dtbGeral on the same file,
  // for the InterBase dialect); firebird -> InterBase on Firebird;
  // postgresql -> ADO on PostgreSQL. Connections open when first used. The
  // engine stays installed until the next Configure or the data module's
  // end, which restore the one before.
  void Configure(const Settings::THostSettings& s);

private:
  std::optional<Db::TEngineScope> engine_;
};

// The data module of the running host (nullptr before it is made).
extern TdtmDBGeral* dtmDBGeral;
