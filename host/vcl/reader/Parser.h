#pragma once
// The parser: definition text to a tree of component blocks.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Lexer.h"
#include "Reader.h"

namespace Reader {

class [[gnu::visibility("hidden")]] Parser {
public:
  explicit Parser(std::string_view text);

  TDefComponent ParseDefinition();

private:
  Lexer lex_;
  Token tok_;
  // Every block read so far with the column of the 'end' that closed it: an
  // 'end' left of its block's header shows where one is missing.
  struct Closed {
    int line, col, endCol;
    std::string name;
  };
  std::vector<Closed> closed_;
  int depth_ = 0;  // blocks open around the current one
  int valueDepth_ = 0;  // collections open around the current value

  // One token of look-ahead past the current one, used to tell a keyword
  // from a property of the same name.
  std::optional<Token> peeked_;
  const Token& Peek();
  void Step();
  bool NextIsEquals();

  bool IsPunct(char c) const;
  bool IsKeyword(const char* kw) const;

  static std::string Describe(const Token& t);

  EReadError Unexpected(const std::string& wanted) const;

  std::string ExpectSimpleIdent(const char* what);

  void Expect(char c);

  [[noreturn]] void Unterminated(const TDefComponent& innermost);

  TDefComponent ParseBlock(bool isRoot);

  TDefProperty ParseProperty();

  TDefValue ParseValue();
};

}  // namespace Reader
