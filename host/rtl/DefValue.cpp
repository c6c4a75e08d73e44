/*
 * Gives checked access to a parsed definition value and renders it back as text. The kind field
 * decides which member holds the data; each accessor tests it first and raises EReadError with the
 * value's line and column on a mismatch. ToText switches on the same field and accepts every kind.
 */
#include "DefValue.h"

#include <charconv>

#include "Sysutils.h"

namespace {
const char* KindName(TDefValue::Kind k) {
  switch (k) {
    case TDefValue::Kind::Integer: return "um número inteiro";
    case TDefValue::Kind::Float: return "um número";
    case TDefValue::Kind::String: return "um texto";
    case TDefValue::Kind::Ident: return "um identificador";
    case TDefValue::Kind::Set: return "um conjunto";
    case TDefValue::Kind::StringList: return "uma lista de textos";
    case TDefValue::Kind::Binary: return "dados binários";
    case TDefValue::Kind::Collection: return "uma coleção";
  }
  return "?";
}

[[noreturn]] void Wrong(const TDefValue& v, TDefValue::Kind want) {
  throw EReadError(std::string("Valor inválido: esperado ") + KindName(want) + ", encontrado " + KindName(v.kind),
                   v.line, v.col);
}
}  // namespace

int64_t TDefValue::AsInteger() const {
  if (kind != Kind::Integer) Wrong(*this, Kind::Integer);
  return i;
}
double TDefValue::AsFloat() const {
  // A whole number is accepted where a float is wanted, so 8 reads as 8.0; AsInteger makes no such
  // allowance in the other direction.
  if (kind == Kind::Integer) return static_cast<double>(i);
  if (kind != Kind::Float) Wrong(*this, Kind::Float);
  return f;
}
// The result refers to the value's own storage, as with the other accessors that return
// references, so it must not outlive the value.
const std::string& TDefValue::AsString() const {
  if (kind != Kind::String) Wrong(*this, Kind::String);
  return s;
}
const std::string& TDefValue::AsIdent() const {
  if (kind != Kind::Ident) Wrong(*this, Kind::Ident);
  return s;
}
bool TDefValue::AsBoolean() const {
  // True and False arrive as plain identifiers, matched without regard to case; a quoted "True" or
  // the number 1 is refused.
  if (kind == Kind::Ident) {
    if (Sysutils::SameText(s, "True")) return true;
    if (Sysutils::SameText(s, "False")) return false;
  }
  throw EReadError("Valor inválido: esperado True ou False", line, col);
}
const std::vector<std::string>& TDefValue::AsSet() const {
  if (kind != Kind::Set) Wrong(*this, Kind::Set);
  return list;
}
const std::vector<std::string>& TDefValue::AsStringList() const {
  if (kind != Kind::StringList) Wrong(*this, Kind::StringList);
  return list;
}
const std::vector<unsigned char>& TDefValue::AsBinary() const {
  if (kind != Kind::Binary) Wrong(*this, Kind::Binary);
  return bin;
}
const std::vector<TDefItem>& TDefValue::AsCollection() const {
  if (kind != Kind::Collection) Wrong(*this, Kind::Collection);
  return items;
}

std::string TDefValue::ToText() const {
  auto quote = [](const std::string& t) {
    std::string r = "\"";
    // Escaped as the reader takes them back, so scalar values read back
    // from their text.
    for (char c : t) {
      if (c == '\n') r += "\\n";
      else if (c == '\t') r += "\\t";
      else {
        // A quote or backslash inside the text gets a backslash before it, so neither can end the
        // string early or start a false escape.
        if (c == '"' || c == '\\') r += '\\';
        r += c;
      }
    }
    return r + "\"";
  };
  switch (kind) {
    case Kind::Integer: return std::to_string(i);
    case Kind::Float: {
      // Shortest form that reads back exactly, with '.' whatever the locale
      // (a Qt application takes the user's), and always reads back as a float.
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, f);
      std::string t(buf, r.ptr);
      // A value of 5 comes out of to_chars as "5" and becomes "5.0", while "0.25" and "1e+30" stay
      // as they are. The 'n' catches inf and nan, which must not get a ".0" either.
      if (t.find_first_of(".en") == std::string::npos) t += ".0";
      return t;
    }
    case Kind::String: return quote(s);
    case Kind::Ident: return s;
    case Kind::Set: {
      std::string r = "[";
      for (size_t k = 0; k < list.size(); ++k) r += (k ? ", " : "") + list[k];
      return r + "]";
    }
    case Kind::StringList: {
      std::string r = "(";
      for (size_t k = 0; k < list.size(); ++k) r += (k ? " " : "") + quote(list[k]);
      return r + ")";
    }
    // Binary data and collections give only a size, so their text serves for inspection and cannot
    // restore the value.
    case Kind::Binary: return "{" + std::to_string(bin.size()) + " bytes}";
    case Kind::Collection: return "<" + std::to_string(items.size()) + " items>";
  }
  return "";
}
