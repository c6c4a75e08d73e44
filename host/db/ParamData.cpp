/*
 * Turns a definition's collection of items into a TParams list and back into text. Read gathers
 * one item's properties first and adds the parameter afterwards, so their order within the item
 * doesn't matter. Type names go through an alias step before the enum table, so a parameter read
 * as ftSmallint is written back as ftInteger. Write gives name, data type and direction.
 */
#include "ParamData.h"

#include "Sysutils.h"

namespace {

// In the order of TFieldType.
const EnumType kFieldTypes({"ftUnknown", "ftString", "ftInteger", "ftFloat", "ftDateTime", "ftBoolean", "ftCurrency"});
// Read casts the table's result straight to TParamType, so the names must stand in that enum's
// order.
const EnumType kParamTypes({"ptUnknown", "ptInput", "ptOutput", "ptInputOutput"});

TFieldType FieldTypeOf(const TDefValue& v, TReadContext& ctx) {
  const std::string& id = v.AsIdent();
  // Types the definitions may name that this layer keeps as their nearest kind.
  for (const char* n : {"ftSmallint", "ftWord", "ftLargeint", "ftAutoInc"})
    if (Sysutils::SameText(id, n)) return ftInteger;
  for (const char* n : {"ftCurrency", "ftBCD", "ftFMTBcd"})
    if (Sysutils::SameText(id, n)) return ftCurrency;
  for (const char* n : {"ftDate", "ftTime", "ftTimeStamp"})
    if (Sysutils::SameText(id, n)) return ftDateTime;
  for (const char* n : {"ftWideString", "ftFixedChar", "ftMemo"})
    if (Sysutils::SameText(id, n)) return ftString;
  return static_cast<TFieldType>(kFieldTypes.Read(v, ctx, "DataType"));
}

}  // namespace

TParams ParamDataType::Read(const TDefValue& v, TReadContext& ctx, const std::string&) const {
  TParams ps;
  for (const TDefItem& item : v.AsCollection()) {
    std::string name;
    TFieldType type = ftUnknown;
    TParamType ptype = ptUnknown;
    // Points into the item being read and is applied after the loop, once the parameter exists
    // with its name and type.
    const TDefValue* value = nullptr;
    for (const TDefProperty& p : item.props) {
      if (Sysutils::SameText(p.name, "Name"))
        name = p.value.AsString();
      else if (Sysutils::SameText(p.name, "DataType"))
        type = FieldTypeOf(p.value, ctx);
      else if (Sysutils::SameText(p.name, "ParamType"))
        ptype = static_cast<TParamType>(kParamTypes.Read(p.value, ctx, "ParamType"));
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
        // The bare word Null leaves the parameter as Add made it; other identifiers are taken as
        // booleans.
        case TDefValue::Kind::Ident:
          if (value->s == "Null") break;
          par.SetAsVariant(Variant(value->AsBoolean()));
          break;
        default: throw EReadError("Valor de parâmetro inválido", value->line, value->col);
      }
    }
  }
  return ps;
}

// Items follow one another on one line, parted by a space; an empty list gives "<>".
std::string ParamDataType::Write(const TParams& ps) const {
  std::string r = "<";
  for (int k = 0; k < ps.Count(); ++k) {
    const TParam& p = ps.Items(k);
    r += std::string(k ? " " : "") + "item Name = " + StringType().Write(p.Name()) + " DataType = " +
         kFieldTypes.Write(p.DataType()) + " ParamType = " + kParamTypes.Write(p.ParamType()) + " end";
  }
  return r + ">";
}
