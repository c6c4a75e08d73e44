#pragma once
// Run-time core: the date-and-time type, the variant, the exception family.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// Days since 30/12/1899 (day 0); the fraction is the time of day.
using TDateTime = double;

class TObject {
public:
  virtual ~TObject() = default;
  // The class name as the definitions and messages spell it.
  virtual const char* ClassName() const { return "TObject"; }
};

// Base of every error the host raises; the message is what the user sees.
class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& msg) : std::runtime_error(msg) {}
  std::string Message() const { return what(); }
};

// Ends the running handler together with its callers. The event dispatch
// swallows it quietly: the message (if any) has already been shown.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
};

// What kind of failure a database error is, whatever engine raised it; the
// headline a person reads is chosen by it.
enum class TDbErrorKind {
  Other,
  Refused,             // nothing listens there, or the host is unknown
  NoAnswer,            // a listener that never answers within the time limit
  Lost,                // the server dropped the connection
  Authentication,      // user or password refused
  UnknownDatabase,
  Permission,          // no right on an object
  ReadOnly,            // a write in a read-only session or transaction
  TooManyConnections,  // the server's slots are full (or reserved)
  NoWritableServer,    // several hosts, none of them read-write
  LockTimeout,
  StatementTimeout,
  Cancelled,
  Constraint,
  Syntax,
  NotThisEngine,       // the other end speaks another protocol
  EngineMissing,       // the engine's own library is not installed
};

// Any failure of the database layer or of an engine below it. The message
// is what the user sees; an engine's failure also carries its kind, the
// engine's own code (SQLSTATE, Firebird's GDS code, SQLite's extended result
// code, as text) and the engine's own text.
class EDatabaseError : public Exception {
public:
  using Exception::Exception;
  EDatabaseError(const std::string& msg, TDbErrorKind kind, std::string code, std::string engineText)
      : Exception(msg), kind_(kind), code_(std::move(code)), engineText_(std::move(engineText)) {}
  TDbErrorKind Kind() const { return kind_; }
  const std::string& NativeCode() const { return code_; }
  const std::string& EngineText() const { return engineText_; }

private:
  TDbErrorKind kind_ = TDbErrorKind::Other;
  std::string code_, engineText_;
};

// A failure converting or reading a value (bad date, bad number).
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

struct TNull {
  bool operator==(const TNull&) const = default;
};

// A dynamically typed value. Null and the empty string are different values.
// Money is an exact amount in cents (an engine's exact decimal of two places);
// it never turns into a floating-point number on its way to a page.
class Variant {
public:
  enum class Kind { Null, Boolean, Integer, Float, String, DateTime, Money };

  Variant() = default;
  Variant(bool b) : v_(b) {}
  Variant(int i) : v_(static_cast<int64_t>(i)) {}
  Variant(int64_t i) : v_(i) {}
  Variant(double d) : v_(d) {}
  Variant(const char* s) : v_(std::string(s)) {}
  Variant(std::string s) : v_(std::move(s)) {}
  static Variant FromDateTime(TDateTime d) {
    Variant v;
    v.v_ = DateBox{d};
    return v;
  }
  // Text made in its place, without a string to move in.
  static Variant FromText(std::string_view s) { return Variant(std::in_place_type<std::string>, s); }
  static Variant FromCents(int64_t cents) {
    Variant v;
    v.v_ = CentsBox{cents};
    return v;
  }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool IsNull() const { return kind() == Kind::Null; }

  bool AsBoolean() const;
  int64_t AsInteger() const;
  double AsFloat() const;
  std::string AsString() const;  // null gives "", dates in dd/mm/yyyy[ hh:nn:ss]
  // The text of a String value, read in place; nullptr for any other kind.
  const std::string* StringIf() const { return std::get_if<std::string>(&v_); }
  TDateTime AsDateTime() const;
  // The amount of a Money value; 0 for any other kind (see Money::ToCents).
  int64_t Cents() const { return kind() == Kind::Money ? std::get<CentsBox>(v_).c : 0; }

  bool operator==(const Variant& o) const { return v_ == o.v_; }

private:
  template <class T, class... A>
  explicit Variant(std::in_place_type_t<T> t, A&&... a) : v_(t, std::forward<A>(a)...) {}
  struct DateBox {
    double d;
    bool operator==(const DateBox&) const = default;
  };
  struct CentsBox {
    int64_t c;
    bool operator==(const CentsBox&) const = default;
  };
  std::variant<TNull, bool, int64_t, double, std::string, DateBox, CentsBox> v_;
};

// Amounts as integer cents. Every engine hands an amount over as an exact
// decimal (text or a scaled integer) or, on SQLite, as the floating-point
// value of a NUMERIC(15,2) column, whose 15 significant digits come back
// exactly from "%.15g". Digits past the cent round half away from zero, as a
// NUMERIC(p,2) column rounds them; totals are sums of cents, checked against
// the int64 range (an 18-digit decimal of two places, 9 x 10^16 reais).
namespace Money {
enum class TParse { Ok, NotANumber, TooLarge };
// A decimal number of any size: (neg ? -1 : 1) x digits x 10^exp.
struct TDecimal {
  bool neg = false;
  std::string digits;  // no leading zeros; empty for zero
  long exp = 0;
};
// "-1234.5678", "1e+13", " 12.3 "; nothing else around the number.
bool ParseDecimal(std::string_view text, TDecimal& out);
// |value| x 10^places rounded half away from zero, as digits ("0" for zero).
std::string ScaledDigits(const TDecimal& d, int places);
TParse ParseCents(std::string_view text, int64_t& cents);
TParse CentsOfDouble(double d, int64_t& cents);
// Any Variant that holds a number: Money as it is, integers as units,
// strings as decimal text, floating point through its 15 digits.
TParse ToCents(const Variant& v, int64_t& cents);
// "-1234.56": the exact decimal text, two places always.
std::string CentsToText(int64_t cents);
// acc += v; false (acc unchanged) when the sum leaves the int64 range.
bool AddCents(int64_t& acc, int64_t v);
}  // namespace Money

// An ordered list of strings; Text joins with "\n".
class TStringList {
public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> l) : items_(l) {}
  explicit TStringList(std::vector<std::string> l) : items_(std::move(l)) {}
  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& operator[](int i) const { return items_.at(static_cast<size_t>(i)); }
  const std::string& Strings(int i) const { return items_.at(static_cast<size_t>(i)); }
  void Add(std::string s) { items_.push_back(std::move(s)); }
  void Clear() { items_.clear(); }
  int IndexOf(const std::string& s) const;
  std::string Text() const;
  void SetText(const std::string& t);
  const std::vector<std::string>& Items() const { return items_; }
  bool operator==(const TStringList&) const = default;

private:
  std::vector<std::string> items_;
};
