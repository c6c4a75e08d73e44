#include "Lexer.h"

#include <cstring>
#include <charconv>

#include "Classes.h"
#include "Reader.h"

namespace Reader {
namespace {
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Lexer::Lexer(std::string_view text) : t_(text) { CheckUtf8(); }

Token Lexer::Next() {
  SkipBlanks();
  Token tok;
  tok.line = line_;
  tok.col = col_;
  if (p_ >= t_.size()) return tok;
  char c = t_[p_];
  if (IsIdentStart(c)) {
    tok.type = Token::Type::Ident;
    ReadIdent(tok);
  } else if (IsDigit(c) || (c == '-' && p_ + 1 < t_.size() && IsDigit(t_[p_ + 1]))) {
    ReadNumber(tok);
  } else if (c == '"') {
    tok.type = Token::Type::String;
    ReadString(tok);
  } else if (c == '{') {
    tok.type = Token::Type::Binary;
    ReadBinary(tok);
  } else if (std::strchr("=:[](),<>", c)) {
    tok.type = Token::Type::Punct;
    tok.text = std::string(1, c);
    Advance();
  } else {
    std::string shown = c == '\t' ? "\\t" : std::string(t_.substr(p_, Utf8Len(c)));
    throw EReadError("Caractere inesperado '" + shown + "'", line_, col_);
  }
  return tok;
}

size_t Lexer::Utf8Len(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 0x80 ? 1 : u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : u >= 0xC0 ? 2 : 1;
}

// Strings reach the host as UTF-8; a file saved in another encoding is
// refused where it goes wrong rather than showing garbled captions. Only the
// shortest form of a code point counts, and none of the surrogates or of
// what lies beyond U+10FFFF. A NUL byte has no place anywhere in a
// definition: it would end every C string that carries its text on.
void Lexer::CheckUtf8() const {
  int line = 1, col = 1;
  for (size_t k = 0; k < t_.size();) {
    auto u = static_cast<unsigned char>(t_[k]);
    if (u == 0) throw EReadError("Caractere inesperado '\\0'", line, col);
    size_t n = u < 0x80 ? 1 : u >= 0xC2 && u <= 0xDF ? 2 : (u & 0xF0) == 0xE0 ? 3 : u >= 0xF0 && u <= 0xF4 ? 4 : 0;
    bool ok = n != 0 && k + n <= t_.size();
    for (size_t j = 1; ok && j < n; ++j) ok = (static_cast<unsigned char>(t_[k + j]) & 0xC0) == 0x80;
    if (ok && n >= 3) {
      // The second byte's range decides between the shortest form, an
      // overlong one, a surrogate and a code point out of range.
      auto v = static_cast<unsigned char>(t_[k + 1]);
      unsigned lo = u == 0xE0 ? 0xA0 : u == 0xF0 ? 0x90 : 0x80;
      unsigned hi = u == 0xED ? 0x9F : u == 0xF4 ? 0x8F : 0xBF;
      ok = v >= lo && v <= hi;
    }
    if (!ok) throw EReadError("Texto não está em UTF-8", line, col);
    if (u == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
    k += n;
  }
}

// Moves one character (a whole code point) forward, keeping the position.
void Lexer::Advance() {
  if (t_[p_] == '\n') {
    ++line_;
    col_ = 1;
    ++p_;
    return;
  }
  p_ += Utf8Len(t_[p_]);
  ++col_;
}

void Lexer::SkipBlanks() {
  while (p_ < t_.size()) {
    char c = t_[p_];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      Advance();
    } else if (c == '#' || (c == '/' && p_ + 1 < t_.size() && t_[p_ + 1] == '/')) {
      while (p_ < t_.size() && t_[p_] != '\n') Advance();
    } else {
      break;
    }
  }
}

// Dotted names are one token: "Font.Style", "dtmDBGeral.adcGeral".
void Lexer::ReadIdent(Token& tok) {
  size_t start = p_;
  for (;;) {
    while (p_ < t_.size() && IsIdentChar(t_[p_])) Advance();
    if (p_ + 1 < t_.size() && t_[p_] == '.' && IsIdentStart(t_[p_ + 1])) {
      Advance();
      continue;
    }
    break;
  }
  if (p_ < t_.size() && t_[p_] == '.')
    throw EReadError("Nome incompleto '" + std::string(t_.substr(start, p_ - start + 1)) + "'", tok.line, tok.col);
  tok.text = std::string(t_.substr(start, p_ - start));
}

void Lexer::ReadNumber(Token& tok) {
  size_t start = p_;
  if (t_[p_] == '-') Advance();
  while (p_ < t_.size() && IsDigit(t_[p_])) Advance();
  bool isFloat = false;
  if (p_ + 1 < t_.size() && t_[p_] == '.' && IsDigit(t_[p_ + 1])) {
    isFloat = true;
    Advance();
    while (p_ < t_.size() && IsDigit(t_[p_])) Advance();
  }
  if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
    size_t q = p_ + 1;
    if (q < t_.size() && (t_[q] == '+' || t_[q] == '-')) ++q;
    if (q < t_.size() && IsDigit(t_[q])) {
      isFloat = true;
      while (p_ < q) Advance();
      while (p_ < t_.size() && IsDigit(t_[p_])) Advance();
    }
  }
  std::string_view s = t_.substr(start, p_ - start);
  if (p_ < t_.size() && IsIdentChar(t_[p_]))
    throw EReadError("Número inválido '" + std::string(s) + t_[p_] + "'", tok.line, tok.col);
  if (isFloat) {
    tok.type = Token::Type::Float;
    auto r = std::from_chars(s.data(), s.data() + s.size(), tok.f);
    if (r.ec != std::errc()) throw EReadError("Número fora do intervalo '" + std::string(s) + "'", tok.line, tok.col);
  } else {
    tok.type = Token::Type::Integer;
    auto r = std::from_chars(s.data(), s.data() + s.size(), tok.i);
    if (r.ec != std::errc()) throw EReadError("Número fora do intervalo '" + std::string(s) + "'", tok.line, tok.col);
  }
}

void Lexer::ReadString(Token& tok) {
  Advance();  // opening quote
  for (;;) {
    if (p_ >= t_.size() || t_[p_] == '\n')
      throw EReadError("Texto não terminado: falta '\"'", tok.line, tok.col);
    char c = t_[p_];
    if (c == '"') {
      Advance();
      return;
    }
    if (c == '\\') {
      int l = line_, cl = col_;
      Advance();
      char e = p_ < t_.size() ? t_[p_] : '\0';
      switch (e) {
        case '"': tok.text += '"'; break;
        case '\\': tok.text += '\\'; break;
        case 'n': tok.text += '\n'; break;
        case 't': tok.text += '\t'; break;
        default: throw EReadError("Sequência de escape inválida no texto", l, cl);
      }
      Advance();
      continue;
    }
    size_t n = Utf8Len(c);
    tok.text.append(t_.substr(p_, n));
    if (tok.text.size() > kMaxStringBytes)
      throw EReadError("Texto com mais de " + std::to_string(kMaxStringBytes) + " bytes", tok.line, tok.col);
    Advance();
  }
}

void Lexer::ReadBinary(Token& tok) {
  Advance();  // '{'
  int pending = -1;
  // Whether the current run of non-blanks is the first word of its line:
  // a word there that is not hex, on a line without '}', is most likely
  // the definition going on after a forgotten '}'.
  bool lineHead = false;
  for (;;) {
    if (p_ >= t_.size()) throw EReadError("Dados binários não terminados: falta '}'", tok.line, tok.col);
    char c = t_[p_];
    if (c == '}') {
      if (pending >= 0) throw EReadError("Dados binários com número ímpar de dígitos", tok.line, tok.col);
      Advance();
      return;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (c == '\n') lineHead = true;
      else if (lineHead && p_ > 0 && t_[p_ - 1] != ' ' && t_[p_ - 1] != '\t' && t_[p_ - 1] != '\n') lineHead = false;
      Advance();
      continue;
    }
    int h = HexValue(c);
    if (h < 0) {
      size_t eol = t_.find('\n', p_);
      bool closesOnLine = t_.substr(p_, eol == std::string_view::npos ? std::string_view::npos : eol - p_)
                              .find('}') != std::string_view::npos;
      if (lineHead && !closesOnLine)
        throw EReadError("Dados binários não terminados: falta '}'", tok.line, tok.col);
      throw EReadError("Dígito hexadecimal inválido nos dados binários", line_, col_);
    }
    if (pending < 0) {
      pending = h;
    } else {
      tok.bin.push_back(static_cast<unsigned char>(pending << 4 | h));
      pending = -1;
    }
    Advance();
  }
}
}  // namespace Reader
