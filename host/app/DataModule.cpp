/*
 * Builds the module's four database components and points them at the configured engine. The
 * constructor names them and registers the module globally, which the destructor undoes; Configure
 * then sets drivers and addresses and records the engine kind in engine_.
 */
#include "DataModule.h"

TdtmDBGeral* dtmDBGeral = nullptr;

const TClassInfo& TdtmDBGeral::StaticClassInfo() {
  static const TClassInfo info("TdtmDBGeral", &TComponent::StaticClassInfo());
  return info;
}

TdtmDBGeral::TdtmDBGeral(TComponent* AOwner)
    : TComponent(AOwner), adcGeral(new TADOConnection(this)), dtbGeral(new TIBDatabase(this)),
      ibtGeral(new TIBTransaction(this)), adcRelatorios(new TADOConnection(this)) {
  SetName("dtmDBGeral");
  adcRelatorios->SetName("adcRelatorios");
  adcGeral->SetName("adcGeral");
  dtbGeral->SetName("dtbGeral");
  ibtGeral->SetName("ibtGeral");
  ibtGeral->SetDefaultDatabase(dtbGeral);
  Classes::RegisterGlobalComponent(this);
  // The first instance claims the global pointer; a later one leaves it, and only the claimant's
  // destructor clears it.
  if (!dtmDBGeral) dtmDBGeral = this;
}

TdtmDBGeral::~TdtmDBGeral() {
  Classes::UnregisterGlobalComponent(this);
  if (dtmDBGeral == this) dtmDBGeral = nullptr;
}

void TdtmDBGeral::Configure(const Settings::THostSettings& s) {
  // Cleared first, so reconfiguring to another engine leaves no earlier reports database behind.
  adcRelatorios->SetDatabaseName("");
  if (s.engine == "postgresql" && !s.reportsDatabase.empty()) {
    adcRelatorios->SetDriver(TDbDriver::PostgreSQL);
    adcRelatorios->SetDatabaseName(s.reportsDatabase);
    adcRelatorios->SetHostName(s.host);
    adcRelatorios->SetPort(s.port);
    adcRelatorios->SetUserName(s.user);
  }
  if (s.engine == "firebird") {
    dtbGeral->SetDriver(TDbDriver::Firebird);
    // Host "srv", port 3050 and database "/d/a.fdb" give "srv/3050:/d/a.fdb"; port 0 drops
    // "/3050", and an empty host leaves the bare database, ignoring the port.
    dtbGeral->SetDatabaseName(s.host.empty() ? s.database
                                             : s.host + (s.port > 0 ? "/" + std::to_string(s.port) : "") + ":" + s.database);
    dtbGeral->SetUserName(s.user);
    adcGeral->SetDriver(TDbDriver::SQLite);
    adcGeral->SetDatabaseName("");
    engine_.emplace(Db::TDBEngine::IB);
  } else if (s.engine == "postgresql") {
    adcGeral->SetDriver(TDbDriver::PostgreSQL);
    adcGeral->SetDatabaseName(s.database);
    adcGeral->SetHostName(s.host);
    adcGeral->SetPort(s.port);
    adcGeral->SetUserName(s.user);
    dtbGeral->SetDatabaseName("");
    engine_.emplace(Db::TDBEngine::ADO);
  } else {
    // Any other engine value lands here, with both connections on the same SQLite database.
    adcGeral->SetDriver(TDbDriver::SQLite);
    adcGeral->SetDatabaseName(s.database);
    dtbGeral->SetDriver(TDbDriver::SQLite);
    dtbGeral->SetDatabaseName(s.database);
    engine_.emplace(Db::TDBEngine::ADO);
  }
}
