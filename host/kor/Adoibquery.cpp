#include "Adoibquery.h"

#include "DbProps.h"
#include "DefValue.h"
#include "Sysutils.h"

namespace Adoibquery {
Rtl::TScoped<TDBEngine>& EngineSetting() {
  static Rtl::TScoped<TDBEngine> engine(TDBEngine::ADO);
  return engine;
}
TDBEngine Engine() { return EngineSetting().Get(); }
}  // namespace Adoibquery

namespace {

using Q = TADOIBQuery;
using DbProps::Value;

template <class C>
TPropInfo Ref(const std::string& name, void (Q::*set)(C*), const char* what) {
  return {name, TPropInfo::Phase::Reference, [set, what](TComponent& self, const TDefValue& v, TReadContext& ctx) {
            TComponent* c = ctx.ResolveReference(v.AsIdent());
            C* typed = dynamic_cast<C*>(c);
            if (!typed) throw EReadError("'" + v.AsIdent() + "' não é " + what);
            (static_cast<Q&>(self).*set)(typed);
          }};
}

TFieldType FieldTypeOf(const TDefValue& v) {
  static const std::initializer_list<const char*> names = {"ftUnknown", "ftString", "ftInteger", "ftFloat", "ftDateTime", "ftBoolean"};
  const std::string& id = v.AsIdent();
  // Types the definitions may name that this layer keeps as their nearest kind.
  if (id == "ftSmallint" || id == "ftWord" || id == "ftLargeint" || id == "ftAutoInc") return ftInteger;
  if (id == "ftCurrency" || id == "ftBCD" || id == "ftFMTBcd") return ftFloat;
  if (id == "ftDate" || id == "ftTime" || id == "ftTimeStamp") return ftDateTime;
  if (id == "ftWideString" || id == "ftFixedChar" || id == "ftMemo") return ftString;
  return static_cast<TFieldType>(DbProps::EnumIndex(v, names));
}

void ReadParamData(Q& q, const TDefValue& v) {
  TParams& ps = q.ParamData();
  ps.Clear();
  for (const TDefItem& item : v.AsCollection()) {
    std::string name;
    TFieldType type = ftUnknown;
    TParamType ptype = ptUnknown;
    const TDefValue* value = nullptr;
    for (const TDefProperty& p : item.props) {
      if (Sysutils::SameText(p.name, "Name"))
        name = p.value.AsString();
      else if (Sysutils::SameText(p.name, "DataType"))
        type = FieldTypeOf(p.value);
      else if (Sysutils::SameText(p.name, "ParamType"))
        ptype = static_cast<TParamType>(DbProps::EnumIndex(p.value, {"ptUnknown", "ptInput", "ptOutput", "ptInputOutput"}));
      else if (Sysutils::SameText(p.name, "Value"))
        value = &p.value;
      else if (!Sysutils::SameText(p.name, "Size"))
        throw EReadError("Propriedade de parâmetro desconhecida: '" + p.name + "'", p.line, p.col);
    }
    if (name.empty()) throw EReadError("Parâmetro sem nome", item.line, item.col);
    TParam& par = ps.Add(name, type, ptype);
    if (value) {
      switch (value->kind) {
        case TDefValue::Kind::Integer: par.SetAsVariant(Variant(value->i)); break;
        case TDefValue::Kind::Float: par.SetAsVariant(Variant(value->f)); break;
        case TDefValue::Kind::String: par.SetAsVariant(Variant(value->s)); break;
        case TDefValue::Kind::Ident:
          if (value->s == "Null") break;
          par.SetAsVariant(Variant(value->AsBoolean()));
          break;
        default: throw EReadError("Valor de parâmetro inválido", value->line, value->col);
      }
    }
  }
}

unsigned ExecuteOptionsOf(const TDefValue& v) {
  unsigned out = 0;
  for (const std::string& m : v.AsSet()) {
    TDefValue one;
    one.kind = TDefValue::Kind::Ident;
    one.s = m;
    one.line = v.line;
    one.col = v.col;
    out |= 1u << DbProps::EnumIndex(one, {"eoAsyncExecute", "eoAsyncFetch", "eoAsyncFetchNonBlocking", "eoExecuteNoRecords"});
  }
  return out;
}

}  // namespace

const TClassInfo& TADOIBQuery::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo i("TADOIBQuery", &TComponent::StaticClassInfo(), [](TComponent* o) { return new TADOIBQuery(o); });
    i.Prop(Value<Q>("SQL", [](Q& q, const TDefValue& v) { q.SetSQL(TStringList(v.AsStringList())); }));
    i.Prop(Value<Q>("SQL_IB", [](Q& q, const TDefValue& v) { q.SetSQL_IB(TStringList(v.AsStringList())); }));
    i.Prop(Ref<TADOConnection>("ADOConnection", &Q::SetADOConnection, "uma conexão ADO"));
    i.Prop(Ref<TIBDatabase>("DataBase", &Q::SetDataBase, "um banco de dados InterBase"));
    i.Prop(Ref<TIBTransaction>("Transaction", &Q::SetTransaction, "uma transação InterBase"));
    i.Prop(Ref<TDataSource>("DataSource", &Q::SetDataSource, "uma fonte de dados"));
    i.Prop(Value<Q>("ParamData", ReadParamData));
    i.Prop(Value<Q>("Active", [](Q& q, const TDefValue& v) { q.SetActive(v.AsBoolean()); }));
    i.Prop(Value<Q>("AutoCalcFields", [](Q& q, const TDefValue& v) { q.SetAutoCalcFields(v.AsBoolean()); }));
    i.Prop(Value<Q>("ParamCheck", [](Q& q, const TDefValue& v) { q.SetParamCheck(v.AsBoolean()); }));
    i.Prop(Value<Q>("CachedUpdates", [](Q& q, const TDefValue& v) { q.SetCachedUpdates(v.AsBoolean()); }));
    i.Prop(Value<Q>("ObjectView", [](Q& q, const TDefValue& v) { q.SetObjectView(v.AsBoolean()); }));
    // Constraints hold check expressions with messages; none are evaluated
    // here, so only their presence is kept.
    i.Prop(Value<Q>("Constraints", [](Q& q, const TDefValue& v) {
      std::vector<std::string> c;
      if (v.kind == TDefValue::Kind::Collection)
        for (const auto& item : v.items) c.push_back(std::to_string(item.props.size()));
      q.SetConstraints(std::move(c));
    }));
    i.Prop(Value<Q>("ADOCacheSize", [](Q& q, const TDefValue& v) { q.SetADOCacheSize(static_cast<int>(v.AsInteger())); }));
    i.Prop(Value<Q>("ADOCursorLocation", [](Q& q, const TDefValue& v) {
      q.SetADOCursorLocation(static_cast<TCursorLocation>(DbProps::EnumIndex(v, {"clUseServer", "clUseClient"})));
    }));
    i.Prop(Value<Q>("ADOCursorType", [](Q& q, const TDefValue& v) {
      q.SetADOCursorType(static_cast<TCursorType>(
          DbProps::EnumIndex(v, {"ctUnspecified", "ctOpenForwardOnly", "ctKeyset", "ctDynamic", "ctStatic"})));
    }));
    i.Prop(Value<Q>("ADOLockType", [](Q& q, const TDefValue& v) {
      q.SetADOLockType(static_cast<TADOLockType>(
          DbProps::EnumIndex(v, {"ltUnspecified", "ltReadOnly", "ltPessimistic", "ltOptimistic", "ltBatchOptimistic"})));
    }));
    i.Prop(Value<Q>("ADOMarshalOptions", [](Q& q, const TDefValue& v) {
      q.SetADOMarshalOptions(static_cast<TMarshalOption>(DbProps::EnumIndex(v, {"moMarshalAll", "moMarshalModifiedOnly"})));
    }));
    i.Prop(Value<Q>("ADOExecuteOptions", [](Q& q, const TDefValue& v) { q.SetADOExecuteOptions(ExecuteOptionsOf(v)); }));
    i.Prop(Value<Q>("ADOEnableBCD", [](Q& q, const TDefValue& v) { q.SetADOEnableBCD(v.AsBoolean()); }));
    i.Prop(Value<Q>("ADOFiltered", [](Q& q, const TDefValue& v) { q.SetADOFiltered(v.AsBoolean()); }));
    i.Prop(Value<Q>("ADOMaxRecords", [](Q& q, const TDefValue& v) { q.SetADOMaxRecords(static_cast<int>(v.AsInteger())); }));
    i.Prop(Value<Q>("ADOPrepared", [](Q& q, const TDefValue& v) { q.SetADOPrepared(v.AsBoolean()); }));
    DbProps::AddDesignPosition(i);
    return i;
  }();
  return info;
}

TADOIBQuery::TADOIBQuery(TComponent* AOwner) : TComponent(AOwner), query_(new TSQLDataSet(this)) {
  query_->SetName("Query");
  SetADOLockType(lockType_);
  SetADOCursorLocation(cursorLocation_);
  SetADOCacheSize(cacheSize_);
}

TADOIBQuery::~TADOIBQuery() { query_->Close(); }

TComponent* TADOIBQuery::FindSubComponent(const std::string& name) const {
  if (Sysutils::SameText(name, "Query")) return query_;
  return TComponent::FindSubComponent(name);
}

void TADOIBQuery::SetADOCacheSize(int n) {
  if (n < 1) throw EDatabaseError("ADOCacheSize deve ser maior que zero");
  cacheSize_ = n;
  query_->SetFetchBatchSize(n);
}

void TADOIBQuery::SetADOCursorLocation(TCursorLocation l) {
  cursorLocation_ = l;
}

void TADOIBQuery::SetADOLockType(TADOLockType t) {
  lockType_ = t;
}

void TADOIBQuery::SetActive(bool b) {
  if (Loading()) {
    openWhenLoaded_ = b;
    return;
  }
  b ? Open() : Close();
}

void TADOIBQuery::Loaded() {
  TComponent::Loaded();
  if (openWhenLoaded_) {
    openWhenLoaded_ = false;
    Open();
  }
}

void TADOIBQuery::Open() {
  if (query_->Active()) return;
  bool ado = Adoibquery::Engine() == Adoibquery::TDBEngine::ADO;
  TCustomConnection* conn = ado ? static_cast<TCustomConnection*>(ado_) : ibdb_;
  if (!conn)
    throw EDatabaseError(std::string("A consulta '") + Name() + "' não tem " + (ado ? "ADOConnection" : "DataBase"));
  if (!ado && ibtr_ && !ibtr_->DefaultDatabase()) ibtr_->SetDefaultDatabase(ibdb_);
  query_->SetConnection(conn);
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
  if (query_ && DataSet() && DataSet()->Owner() == query_) return query_;
  return TStringField::GetParentComponent();
}

namespace {
const Classes::ClassRegistration regQuery(&TADOIBQuery::StaticClassInfo());
const Classes::ClassRegistration regField(&TADOIBStringField::StaticClassInfo());
}  // namespace
