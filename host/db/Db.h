#pragma once
// Parameters of the database layer. Values are Variants: null (no value) and
// the empty string are different all the way to the engine.
#include <memory>
#include <string>
#include <vector>

#include "System.h"

// ftCurrency: an exact decimal of two places, carried as a Money Variant.
enum TFieldType { ftUnknown, ftString, ftInteger, ftFloat, ftDateTime, ftBoolean, ftCurrency };
enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput };

class TParam {
public:
  TParam() = default;
  TParam(std::string name, TFieldType type = ftUnknown, TParamType ptype = ptUnknown)
      : name_(std::move(name)), type_(type), ptype_(ptype) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  TFieldType DataType() const { return type_; }
  void SetDataType(TFieldType t) { type_ = t; }
  TParamType ParamType() const { return ptype_; }
  void SetParamType(TParamType t) { ptype_ = t; }

  const Variant& Value() const { return value_; }
  bool IsNull() const { return value_.IsNull(); }
  // Leaves the parameter without a value (null).
  void Clear() { value_ = Variant(); }
  void SetAsVariant(const Variant& v) { value_ = v; }
  void SetAsString(const std::string& s) {
    value_ = Variant(s);
    if (type_ == ftUnknown) type_ = ftString;
  }
  void SetAsInteger(int64_t i) {
    value_ = Variant(i);
    if (type_ == ftUnknown) type_ = ftInteger;
  }
  void SetAsFloat(double d) {
    value_ = Variant(d);
    if (type_ == ftUnknown) type_ = ftFloat;
  }
  void SetAsDateTime(TDateTime d) {
    value_ = Variant::FromDateTime(d);
    type_ = ftDateTime;
  }
  std::string AsString() const { return value_.AsString(); }
  TDateTime AsDateTime() const { return value_.AsDateTime(); }

private:
  std::string name_;
  TFieldType type_ = ftUnknown;
  TParamType ptype_ = ptUnknown;
  Variant value_;
};

class TParams {
public:
  int Count() const { return static_cast<int>(items_.size()); }
  TParam& Items(int i) { return *items_.at(static_cast<size_t>(i)); }
  const TParam& Items(int i) const { return *items_.at(static_cast<size_t>(i)); }
  TParam& Add(const std::string& name, TFieldType t = ftUnknown, TParamType pt = ptUnknown);
  void Clear() { items_.clear(); }
  // Case-insensitive; nullptr when the list has no parameter of that name.
  TParam* FindParam(const std::string& name);
  const TParam* FindParam(const std::string& name) const;
  // Raises EDatabaseError "Parâmetro 'X' não encontrado" when absent.
  TParam& ParamByName(const std::string& name);

private:
  std::vector<std::unique_ptr<TParam>> items_;  // stable addresses
};
