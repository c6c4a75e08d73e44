#pragma once
// Unit Adoibquery: a query written once per SQL dialect of the host's two
// database engines. The host picks the engine for a run (its data module
// installs it for as long as it lives); each query then runs the text and
// the connection of that engine on its inner dataset, to which data sources
// attach.
#include <string>

#include "Classes.h"
#include "Connection.h"
#include "DataSet.h"
#include "Db.h"
#include "Scoped.h"

// Settings of the ADO engine's dataset, as the definitions name them.
enum TCursorLocation { clUseServer, clUseClient };
enum TADOLockType { ltUnspecified, ltReadOnly, ltPessimistic, ltOptimistic, ltBatchOptimistic };

class TADOIBQuery : public TComponent {
  DECLARE_CLASSINFO(TADOIBQuery)
public:
  explicit TADOIBQuery(TComponent* AOwner);
  ~TADOIBQuery() override;

  // The two statements, kept line by line as given (blank lines included).
  TStringList& SQL() { return sql_; }
  const TStringList& SQL() const { return sql_; }
  void SetSQL(const TStringList& l) { sql_ = l; }
  TStringList& SQL_IB() { return sqlIB_; }
  const TStringList& SQL_IB() const { return sqlIB_; }
  void SetSQL_IB(const TStringList& l) { sqlIB_ = l; }

  TADOConnection* ADOConnection() const { return ado_; }
  void SetADOConnection(TADOConnection* c) { ado_ = c; }
  TIBDatabase* DataBase() const { return ibdb_; }
  void SetDataBase(TIBDatabase* d) { ibdb_ = d; }
  TIBTransaction* Transaction() const { return ibtr_; }
  void SetTransaction(TIBTransaction* t) { ibtr_ = t; }

  // The inner dataset, owned and named "Query".
  TSQLDataSet* Query() const { return query_; }
  TComponent* FindSubComponent(const std::string& name) const override;

  TParams& ParamData() { return query_->Params(); }
  TParams& Params() { return query_->Params(); }
  TParam& ParamByName(const std::string& name) { return query_->ParamByName(name); }

  // Open runs the statement of the current engine with the current parameter
  // values. Raises EDatabaseError when that engine's connection is not set.
  void Open();
  void Close();
  bool Active() const { return query_->Active(); }
  void SetActive(bool b);
  bool IsEmpty() { return query_->IsEmpty(); }
  int RecordCount() const { return query_->RecordCount(); }
  TField* FieldByName(const std::string& name) const { return query_->FieldByName(name); }
  TField* FindField(const std::string& name) const { return query_->FindField(name); }

  // The data source named by the definition; kept for inspection only (it is
  // normally the one attached to Query, so nothing follows from it).
  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* d) { dataSource_ = d; }

  bool ParamCheck() const { return query_->ParamCheck(); }
  void SetParamCheck(bool b) { query_->SetParamCheck(b); }

  int ADOCacheSize() const { return cacheSize_; }
  void SetADOCacheSize(int n);
  TCursorLocation ADOCursorLocation() const { return cursorLocation_; }
  void SetADOCursorLocation(TCursorLocation l);
  TADOLockType ADOLockType() const { return lockType_; }
  void SetADOLockType(TADOLockType t);
  int ADOMaxRecords() const { return query_->MaxRecords(); }
  void SetADOMaxRecords(int n) { query_->SetMaxRecords(n); }

  // A definition that sets Active True opens the query once it is loaded.
  void Loaded() override;

private:
  TSQLDataSet* query_;
  TStringList sql_, sqlIB_;
  TADOConnection* ado_ = nullptr;
  TIBDatabase* ibdb_ = nullptr;
  TIBTransaction* ibtr_ = nullptr;
  TDataSource* dataSource_ = nullptr;
  int cacheSize_ = 1;
  TCursorLocation cursorLocation_ = clUseClient;
  TADOLockType lockType_ = ltOptimistic;
  bool openWhenLoaded_ = false;
};

// A persistent string field of a TADOIBQuery: nested inside the query in a
// definition, it becomes a field of the query's inner dataset.
class TADOIBStringField : public TStringField {
  DECLARE_CLASSINFO(TADOIBStringField)
public:
  explicit TADOIBStringField(TComponent* AOwner);
  void SetParentComponent(TComponent* p) override;
  TComponent* GetParentComponent() const override;

private:
  TADOIBQuery* query_ = nullptr;
};
