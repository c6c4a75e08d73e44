#include "System.h"

#include <cmath>
#include <cstdio>

#include "Sysutils.h"

bool Variant::AsBoolean() const {
  switch (kind()) {
    case Kind::Null: return false;
    case Kind::Boolean: return std::get<bool>(v_);
    case Kind::Integer: return std::get<int64_t>(v_) != 0;
    case Kind::Float: return std::get<double>(v_) != 0.0;
    case Kind::DateTime: return std::get<DateBox>(v_).d != 0.0;
    case Kind::String: {
      const auto& s = std::get<std::string>(v_);
      if (Sysutils::SameText(s, "true")) return true;
      if (Sysutils::SameText(s, "false") || s.empty()) return false;
      return AsFloat() != 0.0;
    }
  }
  return false;
}

int64_t Variant::AsInteger() const {
  switch (kind()) {
    case Kind::Null: return 0;
    case Kind::Boolean: return std::get<bool>(v_) ? 1 : 0;
    case Kind::Integer: return std::get<int64_t>(v_);
    case Kind::Float: return static_cast<int64_t>(std::llround(std::get<double>(v_)));
    case Kind::DateTime: return static_cast<int64_t>(std::get<DateBox>(v_).d);
    case Kind::String: {
      const auto& s = std::get<std::string>(v_);
      try {
        size_t pos = 0;
        long long r = std::stoll(s, &pos);
        if (pos != s.size()) throw EConvertError("'" + s + "' não é um número inteiro válido");
        return r;
      } catch (const std::logic_error&) {
        throw EConvertError("'" + s + "' não é um número inteiro válido");
      }
    }
  }
  return 0;
}

double Variant::AsFloat() const {
  switch (kind()) {
    case Kind::Null: return 0.0;
    case Kind::Boolean: return std::get<bool>(v_) ? 1.0 : 0.0;
    case Kind::Integer: return static_cast<double>(std::get<int64_t>(v_));
    case Kind::Float: return std::get<double>(v_);
    case Kind::DateTime: return std::get<DateBox>(v_).d;
    case Kind::String: {
      const auto& s = std::get<std::string>(v_);
      try {
        size_t pos = 0;
        double r = std::stod(s, &pos);
        if (pos != s.size()) throw EConvertError("'" + s + "' não é um número válido");
        return r;
      } catch (const std::logic_error&) {
        throw EConvertError("'" + s + "' não é um número válido");
      }
    }
  }
  return 0.0;
}

std::string Variant::AsString() const {
  switch (kind()) {
    case Kind::Null: return "";
    case Kind::Boolean: return std::get<bool>(v_) ? "True" : "False";
    case Kind::Integer: return std::to_string(std::get<int64_t>(v_));
    case Kind::Float: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(v_));
      return buf;
    }
    case Kind::String: return std::get<std::string>(v_);
    case Kind::DateTime: return Sysutils::DateTimeToStr(std::get<DateBox>(v_).d);
  }
  return "";
}

TDateTime Variant::AsDateTime() const {
  if (kind() == Kind::DateTime) return std::get<DateBox>(v_).d;
  if (kind() == Kind::String) throw EConvertError("'" + std::get<std::string>(v_) + "' não é uma data válida");
  return AsFloat();
}

int TStringList::IndexOf(const std::string& s) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == s) return static_cast<int>(i);
  return -1;
}

std::string TStringList::Text() const {
  std::string r;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i) r += '\n';
    r += items_[i];
  }
  return r;
}

void TStringList::SetText(const std::string& t) {
  items_.clear();
  if (t.empty()) return;
  size_t start = 0;
  while (true) {
    size_t nl = t.find('\n', start);
    std::string line = t.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    items_.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
}
