#pragma once
// A value as written in a form definition, handed to property setters.
#include <any>
#include <cstdint>
#include <string>
#include <vector>

class TComponent;
struct TDefProperty;

// One item of a collection value (a query's parameter list).
struct TDefItem {
  std::vector<TDefProperty> props;
  int line = 0, col = 0;
};

struct TDefValue {
  enum class Kind { Integer, Float, String, Ident, Set, StringList, Binary, Collection };
  Kind kind = Kind::Integer;
  int64_t i = 0;
  double f = 0;
  std::string s;                    // String text, or Ident (dotted for references: "qryFilial.Query")
  std::vector<std::string> list;    // Set members or StringList lines
  std::vector<unsigned char> bin;   // Binary
  std::vector<TDefItem> items;      // Collection
  int line = 0, col = 0;

  // Typed access; each raises EReadError naming what was expected.
  int64_t AsInteger() const;
  double AsFloat() const;           // accepts integers too
  const std::string& AsString() const;
  const std::string& AsIdent() const;
  bool AsBoolean() const;           // the identifiers True and False
  const std::vector<std::string>& AsSet() const;
  const std::vector<std::string>& AsStringList() const;
  const std::vector<unsigned char>& AsBinary() const;
  const std::vector<TDefItem>& AsCollection() const;

  // How the value reads back, for DefinedProperties and inspection.
  std::string ToText() const;
};

struct TDefProperty {
  std::string name;  // dotted for nested properties: "Font.Style"
  TDefValue value;
  int line = 0, col = 0;
};

// What a setter may ask of the reader while a form is being built.
class TReadContext {
public:
  virtual ~TReadContext() = default;
  // The form (or data module) under construction.
  virtual TComponent& Root() = 0;
  // Resolves "name", "name.Inner" or "module.name": first the root and its
  // components, then the global components. Raises EReadError if unresolved.
  virtual TComponent* ResolveReference(const std::string& path) = 0;
  // The root class's published method of that name, bound to the root, after
  // checking it fits the event type. Raises EReadError otherwise.
  virtual std::any BindMethod(const std::string& name, const std::string& signature) = 0;

  template <class Event>
  Event Bind(const std::string& name, const std::string& signature) {
    return std::any_cast<Event>(BindMethod(name, signature));
  }
};

// Last: the component model's property declarations read these values.
#include "Classes.h"
