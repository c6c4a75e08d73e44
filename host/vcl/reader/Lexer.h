#pragma once
// The definitions' tokens. The grammar is in docs/form-definitions.md.
// Positions are 1-based; a column counts characters (UTF-8 code points), not
// bytes, so that it matches what an editor shows for a line with accented
// letters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Reader {

struct Token {
  enum class Type { End, Ident, Integer, Float, String, Binary, Punct };
  Type type = Type::End;
  std::string text;  // Ident (may be dotted), String contents, Punct character
  int64_t i = 0;
  double f = 0;
  std::vector<unsigned char> bin;
  int line = 0, col = 0;
};


// The reader's parts stay inside the toolkit: only Reader.h is exported.
class [[gnu::visibility("hidden")]] Lexer {
public:
  explicit Lexer(std::string_view text);

  Token Next();

private:
  std::string_view t_;
  size_t p_ = 0;
  int line_ = 1, col_ = 1;

  static size_t Utf8Len(char c);

  // Strings reach the host as UTF-8; a file saved in another encoding is
  // refused where it goes wrong rather than showing garbled captions.
  void CheckUtf8() const;

  // Moves one character (a whole code point) forward, keeping the position.
  void Advance();

  void SkipBlanks();

  // Dotted names are one token: "Font.Style", "dtmDBGeral.adcGeral".
  void ReadIdent(Token& tok);

  void ReadNumber(Token& tok);

  void ReadString(Token& tok);

  void ReadBinary(Token& tok);
};

}  // namespace Reader
