/*
 * Implements a query component that holds one SQL text for ADO and another for InterBase and runs
 * the one that matches the engine in use. The work is done by an inner TSQLDataSet: the setters
 * mostly store values, and Open copies connection, text and fetch settings into it. Activation
 * requested while a form is loading waits for Loaded. The string field class attaches itself to
 * that inner dataset when its parent is such a query.
 */
#include "Adoibquery.h"

#include "DefValue.h"
#include "ParamData.h"
#include "Sysutils.h"

namespace {

using Q = TADOIBQuery;

}  // namespace

// The property table is built once, on the first call, and shared by every instance. Its setters
// are the public ones, so values set through it meet the same checks, such as the minimum cache
// size.
const TClassInfo& TADOIBQuery::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo i("TADOIBQuery", &TComponent::StaticClassInfo(), [](TComponent* o) { return new TADOIBQuery(o); });
    i.Prop<Q>("SQL", [](const Q& q) -> const TStringList& { return q.SQL(); }, &Q::SetSQL)
        .Prop<Q>("SQL_IB", [](const Q& q) -> const TStringList& { return q.SQL_IB(); }, &Q::SetSQL_IB)
        .Prop<Q>("ADOConnection", &Q::ADOConnection, &Q::SetADOConnection, RefType<TADOConnection>{"uma conexão ADO"})
        .Prop<Q>("DataBase", &Q::DataBase, &Q::SetDataBase, RefType<TIBDatabase>{"um banco de dados InterBase"})
        .Prop<Q>("Transaction", &Q::Transaction, &Q::SetTransaction, RefType<TIBTransaction>{"uma transação InterBase"})
        .Prop<Q>("DataSource", &Q::DataSource, &Q::SetDataSource, RefType<TDataSource>{"uma fonte de dados"})
        .Prop<Q>("ParamData", [](const Q& q) -> const TParams& { return q.Query()->Params(); },
                 [](Q& q, TParams ps) { q.ParamData() = std::move(ps); }, ParamDataType())
        .Prop<Q>("Active", &Q::Active, &Q::SetActive)
        .Prop<Q>("ParamCheck", &Q::ParamCheck, &Q::SetParamCheck)
        .Prop<Q>("ADOCacheSize", &Q::ADOCacheSize, &Q::SetADOCacheSize)
        .Prop<Q>("ADOCursorLocation", &Q::ADOCursorLocation, &Q::SetADOCursorLocation,
                 EnumType({"clUseServer", "clUseClient"}))
        .Prop<Q>("ADOLockType", &Q::ADOLockType, &Q::SetADOLockType,
                 EnumType({"ltUnspecified", "ltReadOnly", "ltPessimistic", "ltOptimistic", "ltBatchOptimistic"}))
        .Prop<Q>("ADOMaxRecords", &Q::ADOMaxRecords, &Q::SetADOMaxRecords);
    // Settings of the ADO engine's dataset that the host's engines have no
    // counterpart for: checked, and without effect. Constraints hold check
    // expressions with messages; none are evaluated here.
    i.Ignored("AutoCalcFields", BooleanType())
        .Ignored("CachedUpdates", BooleanType())
        .Ignored("ObjectView", BooleanType())
        .Ignored("Constraints")
        .Ignored("ADOCursorType", EnumType({"ctUnspecified", "ctOpenForwardOnly", "ctKeyset", "ctDynamic", "ctStatic"}))
        .Ignored("ADOMarshalOptions", EnumType({"moMarshalAll", "moMarshalModifiedOnly"}))
        .Ignored("ADOExecuteOptions",
                 SetType({"eoAsyncExecute", "eoAsyncFetch", "eoAsyncFetchNonBlocking", "eoExecuteNoRecords"}))
        .Ignored("ADOEnableBCD", BooleanType())
        .Ignored("ADOFiltered", BooleanType())
        .Ignored("ADOPrepared", BooleanType());
    return i;
  }();
  return info;
}

// The dataset is created with this component as its owner, a link that
// TADOIBStringField::GetParentComponent relies on.
TADOIBQuery::TADOIBQuery(TComponent* AOwner) : TComponent(AOwner), query_(new TSQLDataSet(this)) {
  query_->SetName("Query");
  SetADOLockType(lockType_);
  SetADOCursorLocation(cursorLocation_);
  // Hands the default batch size to the dataset, which otherwise would not hear of it until the
  // property is set.
  SetADOCacheSize(cacheSize_);
}

TADOIBQuery::~TADOIBQuery() { query_->Close(); }

// Makes the inner dataset reachable by the name the constructor gave it, in any letter case.
TComponent* TADOIBQuery::FindSubComponent(const std::string& name) const {
  if (Sysutils::SameText(name, "Query")) return query_;
  return TComponent::FindSubComponent(name);
}

void TADOIBQuery::SetADOCacheSize(int n) {
  // Checked before anything is stored, so a refused value leaves both the field and the dataset as
  // they were.
  if (n < 1) throw EDatabaseError("ADOCacheSize deve ser maior que zero");
  cacheSize_ = n;
  query_->SetFetchBatchSize(n);
}

// Only stored: Open turns it into a fetch mode, so a change on an open query waits for the next
// Close and Open. The lock type below works the same way.
void TADOIBQuery::SetADOCursorLocation(TCursorLocation l) {
  cursorLocation_ = l;
}

void TADOIBQuery::SetADOLockType(TADOLockType t) {
  lockType_ = t;
}

void TADOIBQuery::SetActive(bool b) {
  // During loading the connection or the SQL may not have been read yet, so the request is only
  // remembered; the last value set wins.
  if (Loading()) {
    openWhenLoaded_ = b;
    return;
  }
  b ? Open() : Close();
}

void TADOIBQuery::Loaded() {
  TComponent::Loaded();
  if (openWhenLoaded_) {
    // Cleared before Open, so that an exception there does not leave the request pending.
    openWhenLoaded_ = false;
    Open();
  }
}

void TADOIBQuery::Open() {
  // An open query stays as it is: new SQL or another connection takes effect only after Close.
  if (query_->Active()) return;
  bool ado = Db::Engine() == Db::TDBEngine::ADO;
  TCustomConnection* conn = ado ? static_cast<TCustomConnection*>(ado_) : ibdb_;
  if (!conn)
    throw EDatabaseError(std::string("A consulta '") + Name() + "' não tem " + (ado ? "ADOConnection" : "DataBase"));
  // A transaction without a default database takes this query's; one already set is kept.
  if (!ado && ibtr_ && !ibtr_->DefaultDatabase()) ibtr_->SetDefaultDatabase(ibdb_);
  query_->SetConnection(conn);
  // Overwrites the dataset's text on each opening, so SQL edited directly on the inner dataset
  // does not survive. It must come before the parameter step below, which parses that text.
  query_->SQL() = ado ? sql_ : sqlIB_;
  // The ADO settings belong to that engine's dataset; the InterBase engine
  // fetches every row and leaves the dataset's lock to the transaction.
  if (ado) {
    query_->SetFetchMode(cursorLocation_ == clUseClient ? TFetchMode::All : TFetchMode::OnDemand);
    query_->SetReadOnly(lockType_ == ltReadOnly);
  } else {
    query_->SetFetchMode(TFetchMode::All);
    query_->SetReadOnly(false);
  }
  // Items already in the list keep their values: with ":A" and ":B" in the text and only A listed,
  // B alone is added.
  if (query_->ParamCheck()) {
    // The list follows the text: a placeholder without an item gets one, null.
    for (const std::string& n : Db::ParseSQL(query_->SQL().Text()).names)
      if (!query_->Params().FindParam(n)) query_->Params().Add(n, ftUnknown, ptInput);
  }
  query_->Open();
}

void TADOIBQuery::Close() { query_->Close(); }

// ---------------------------------------------------------------- field

const TClassInfo& TADOIBStringField::StaticClassInfo() {
  static const TClassInfo info("TADOIBStringField", &TStringField::StaticClassInfo(),
                               [](TComponent* o) { return new TADOIBStringField(o); });
  return info;
}

TADOIBStringField::TADOIBStringField(TComponent* AOwner) : TStringField(AOwner) {}

// The query is not itself a dataset, so the field is attached to the inner one and the query
// remembered as its parent; any other parent takes the inherited path.
void TADOIBStringField::SetParentComponent(TComponent* p) {
  if (auto* q = dynamic_cast<TADOIBQuery*>(p)) {
    query_ = q;
    SetDataSet(q->Query());
    return;
  }
  query_ = nullptr;
  TStringField::SetParentComponent(p);
}

TComponent* TADOIBStringField::GetParentComponent() const {
  // The remembered query is reported only while the field's dataset still belongs to it. After a
  // move to another dataset the inherited answer applies.
  if (query_ && DataSet() && DataSet()->Owner() == query_) return query_;
  return TStringField::GetParentComponent();
}

namespace {
// These objects register both classes during static initialization, before any form that names
// them can be read.
const Classes::ClassRegistration regQuery(&TADOIBQuery::StaticClassInfo());
const Classes::ClassRegistration regField(&TADOIBStringField::StaticClassInfo());
}  // namespace
