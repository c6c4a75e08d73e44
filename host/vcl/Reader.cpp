/*
 * Turns the text definitions of components into live objects. The Lexer cuts the text into tokens,
 * the Parser builds a TDefComponent tree from them without touching a component, and the Applier
 * walks that tree, setting properties and creating or looking up child components. ReadRoot does
 * this for each class of the root's ancestry that has a definition, base class first, then fills
 * the class fields and calls Loaded. Failures surface as EReadError, with the line and column of
 * the text at fault where one is known.
 */
#include "Reader.h"

#include <charconv>
#include <cstring>
#include <optional>

#include "Forms.h"
#include "Resources.h"
#include "Sysutils.h"

// The grammar is in docs/form-definitions.md. Positions are 1-based; a
// column counts characters (UTF-8 code points), not bytes, so that it matches
// what an editor shows for a line with accented letters.

namespace {

// ---------------------------------------------------------------- lexer

struct Token {
  enum class Type { End, Ident, Integer, Float, String, Binary, Punct };
  Type type = Type::End;
  std::string text;  // Ident (may be dotted), String contents, Punct character
  int64_t i = 0;
  double f = 0;
  std::vector<unsigned char> bin;
  // Where the token starts; errors about an unfinished string or binary block point here and not
  // at the place where the text ran out.
  int line = 0, col = 0;
};


// ASCII only and independent of the locale: an accented letter may stand in strings and comments
// but not in a name.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Lexer {
public:
  // The whole text is checked before the first token is read, so the other methods can step by
  // lead byte without running past the end. Only a view is kept: the text must outlive the lexer.
  explicit Lexer(std::string_view text) : t_(text) { CheckUtf8(); }

  // At the end of the text it returns an End token, however often it is called.
  Token Next() {
    SkipBlanks();
    Token tok;
    tok.line = line_;
    tok.col = col_;
    if (p_ >= t_.size()) return tok;
    char c = t_[p_];
    if (IsIdentStart(c)) {
      tok.type = Token::Type::Ident;
      // '-' starts a number only with a digit right after it; alone it ends up as an unexpected
      // character.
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

private:
  std::string_view t_;
  size_t p_ = 0;
  int line_ = 1, col_ = 1;

  // Trusts the lead byte, which holds only after CheckUtf8 has passed the text.
  static size_t Utf8Len(char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x80 ? 1 : u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : u >= 0xC0 ? 2 : 1;
  }

  // Strings reach the host as UTF-8; a file saved in another encoding is
  // refused where it goes wrong rather than showing garbled captions.
  void CheckUtf8() const {
    int line = 1, col = 1;
    for (size_t k = 0; k < t_.size();) {
      auto u = static_cast<unsigned char>(t_[k]);
      // The length comes from the lead byte; 0 marks a byte that cannot start a character, such as
      // a stray continuation byte.
      size_t n = u < 0x80 ? 1 : (u & 0xE0) == 0xC0 ? 2 : (u & 0xF0) == 0xE0 ? 3 : (u & 0xF8) == 0xF0 ? 4 : 0;
      // Lead bytes 0xC0 and 0xC1 would only spell ASCII in two bytes (0xC1 0x81 for 'A') and are
      // refused. The length test comes first, so the loop below never reads past the end.
      bool ok = n != 0 && k + n <= t_.size() && !(n == 2 && u < 0xC2);
      for (size_t j = 1; ok && j < n; ++j) ok = (static_cast<unsigned char>(t_[k + j]) & 0xC0) == 0x80;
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
  void Advance() {
    // Needs p_ inside the text. A line break sets the column back to 1; a tab counts as one
    // column.
    if (t_[p_] == '\n') {
      ++line_;
      col_ = 1;
      ++p_;
      return;
    }
    p_ += Utf8Len(t_[p_]);
    ++col_;
  }

  void SkipBlanks() {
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
  void ReadIdent(Token& tok) {
    size_t start = p_;
    for (;;) {
      while (p_ < t_.size() && IsIdentChar(t_[p_])) Advance();
      // A dot joins two parts only when a name follows it. "Font." and "Font.1" leave the dot
      // unread and fail below.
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

  void ReadNumber(Token& tok) {
    size_t start = p_;
    if (t_[p_] == '-') Advance();
    while (p_ < t_.size() && IsDigit(t_[p_])) Advance();
    bool isFloat = false;
    // The dot needs a digit after it: of "1." only the 1 is taken, and the dot then fails as an
    // unexpected character.
    if (p_ + 1 < t_.size() && t_[p_] == '.' && IsDigit(t_[p_ + 1])) {
      isFloat = true;
      Advance();
      while (p_ < t_.size() && IsDigit(t_[p_])) Advance();
    }
    if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
      // Looks ahead before consuming the 'e': "1e5" and "1e-5" become floats, while "1e" keeps its
      // 'e' unread and is refused below as an invalid number.
      size_t q = p_ + 1;
      if (q < t_.size() && (t_[q] == '+' || t_[q] == '-')) ++q;
      if (q < t_.size() && IsDigit(t_[q])) {
        isFloat = true;
        while (p_ < q) Advance();
        while (p_ < t_.size() && IsDigit(t_[p_])) Advance();
      }
    }
    std::string_view s = t_.substr(start, p_ - start);
    // A number must not run into a name. "12px" fails here, and so does "0x80", where the number
    // stops after the 0.
    if (p_ < t_.size() && IsIdentChar(t_[p_]))
      throw EReadError("Número inválido '" + std::string(s) + t_[p_] + "'", tok.line, tok.col);
    if (isFloat) {
      tok.type = Token::Type::Float;
      // from_chars reads '.' as the decimal point whatever the locale is; "1e400" does not fit a
      // double and is refused.
      auto r = std::from_chars(s.data(), s.data() + s.size(), tok.f);
      if (r.ec != std::errc()) throw EReadError("Número fora do intervalo '" + std::string(s) + "'", tok.line, tok.col);
    } else {
      tok.type = Token::Type::Integer;
      // 9223372036854775807 is the largest integer accepted. One more is an error and does not
      // turn into a float.
      auto r = std::from_chars(s.data(), s.data() + s.size(), tok.i);
      if (r.ec != std::errc()) throw EReadError("Número fora do intervalo '" + std::string(s) + "'", tok.line, tok.col);
    }
  }

  void ReadString(Token& tok) {
    Advance();  // opening quote
    for (;;) {
      // A string cannot span lines. Stopping at the line break keeps a forgotten quote from
      // swallowing the definition after it.
      if (p_ >= t_.size() || t_[p_] == '\n')
        throw EReadError("Texto não terminado: falta '\"'", tok.line, tok.col);
      char c = t_[p_];
      if (c == '"') {
        Advance();
        return;
      }
      if (c == '\\') {
        // Remembered before moving on, so the error points at the backslash and not at the
        // character after it.
        int l = line_, cl = col_;
        Advance();
        // At the end of the text '\0' leads to the default case, so the Advance after the switch
        // has a character to move over.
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
      // Copied as a whole code point, the same step Advance takes, so the contents stay valid
      // UTF-8.
      size_t n = Utf8Len(c);
      tok.text.append(t_.substr(p_, n));
      Advance();
    }
  }

  void ReadBinary(Token& tok) {
    Advance();  // '{'
    // High half of an unfinished byte, or -1. Blanks do not reset it, so the two digits of a byte
    // may even stand on different lines. "{0A 1f}" gives 10 and 31, "{}" no bytes at all.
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
        // A line break starts a new first word; a blank right after a non-blank ends it.
        // Indentation follows a blank or the line break and leaves the flag alone.
        if (c == '\n') lineHead = true;
        else if (lineHead && p_ > 0 && t_[p_ - 1] != ' ' && t_[p_ - 1] != '\t' && t_[p_ - 1] != '\n') lineHead = false;
        Advance();
        continue;
      }
      int h = HexValue(c);
      if (h < 0) {
        size_t eol = t_.find('\n', p_);
        // If '}' is missing and the next line is "Caption = ...", then 'C' and 'a' pass as hex
        // digits and 'p' does not. It still belongs to the line's first word and no '}' follows,
        // so the error names the opening '{'.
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
};

// ---------------------------------------------------------------- parser

class Parser {
public:
  explicit Parser(std::string_view text) : lex_(text) { tok_ = lex_.Next(); }

  // Accepts exactly one root block; anything but blanks and comments after its 'end' is an error.
  TDefComponent ParseDefinition() {
    if (tok_.type == Token::Type::End) throw EReadError("Definição vazia", tok_.line, tok_.col);
    if (!IsKeyword("object") && !IsKeyword("inherited"))
      throw Unexpected("'object' ou 'inherited'");
    TDefComponent root = ParseBlock(true);
    if (tok_.type != Token::Type::End) throw Unexpected("o fim da definição");
    return root;
  }

private:
  Lexer lex_;
  Token tok_;
  // Every block read so far with the column of the 'end' that closed it: an
  // 'end' left of its block's header shows where one is missing.
  struct Closed {
    // line and col are those of the block's header, endCol that of its 'end'.
    int line, col, endCol;
    std::string name;
  };
  std::vector<Closed> closed_;

  // One token of look-ahead past the current one, used to tell a keyword
  // from a property of the same name.
  std::optional<Token> peeked_;
  const Token& Peek() {
    // Reading ahead does not touch tok_, but a lexical error in the next token is already raised
    // here.
    if (!peeked_) peeked_ = lex_.Next();
    return *peeked_;
  }
  // A peeked token has already left the lexer, so it must be used up before a new one is read or
  // it would be lost.
  void Step() {
    if (peeked_) {
      tok_ = std::move(*peeked_);
      peeked_.reset();
    } else {
      tok_ = lex_.Next();
    }
  }
  bool NextIsEquals() {
    const Token& n = Peek();
    return n.type == Token::Type::Punct && n.text == "=";
  }

  bool IsPunct(char c) const { return tok_.type == Token::Type::Punct && tok_.text[0] == c; }
  bool IsKeyword(const char* kw) const {
    return tok_.type == Token::Type::Ident && Sysutils::SameText(tok_.text, kw);
  }

  static std::string Describe(const Token& t) {
    switch (t.type) {
      case Token::Type::End: return "o fim do texto";
      case Token::Type::Ident: return "'" + t.text + "'";
      case Token::Type::Integer: return "o número " + std::to_string(t.i);
      case Token::Type::Float: return "um número";
      case Token::Type::String: return "um texto";
      case Token::Type::Binary: return "dados binários";
      case Token::Type::Punct: return "'" + t.text + "'";
    }
    return "?";
  }

  EReadError Unexpected(const std::string& wanted) const {
    return EReadError("Esperado " + wanted + ", encontrado " + Describe(tok_), tok_.line, tok_.col);
  }

  std::string ExpectSimpleIdent(const char* what) {
    // The lexer joins dotted names into one token, so a component or class name with a dot has to
    // be refused here.
    if (tok_.type != Token::Type::Ident || tok_.text.find('.') != std::string::npos) throw Unexpected(what);
    std::string s = tok_.text;
    Step();
    return s;
  }

  void Expect(char c) {
    if (!IsPunct(c)) throw Unexpected(std::string("'") + c + "'");
    Step();
  }

  [[noreturn]] void Unterminated(const TDefComponent& innermost) {
    // The first block closed by an 'end' standing left of its own header is
    // the one that lacks its 'end' (an indented definition tells us so);
    // without such a hint, the innermost open block is reported.
    for (const Closed& c : closed_)
      if (c.endCol < c.col)
        throw EReadError("Bloco não terminado: falta 'end' para '" + c.name + "'", c.line, c.col);
    throw EReadError("Bloco não terminado: falta 'end' para '" + innermost.name + "'", innermost.line, innermost.col);
  }

  // Expects the current token to be the header keyword and returns with the token after the
  // matching 'end'. Nested blocks recurse, so a child is complete before its parent goes on.
  TDefComponent ParseBlock(bool isRoot) {
    TDefComponent b;
    b.line = tok_.line;
    b.col = tok_.col;
    b.mode = IsKeyword("inherited") ? TDefComponent::Mode::Inherited : TDefComponent::Mode::Object;
    Step();
    b.name = ExpectSimpleIdent("o nome do componente");
    Expect(':');
    b.className = ExpectSimpleIdent("o nome da classe");
    if (IsPunct('[')) {
      if (isRoot) throw EReadError("Posição '[n]' não se aplica ao componente raiz", tok_.line, tok_.col);
      Step();
      // The upper bound keeps the cast to int from overflowing. The Applier takes a negative
      // childPos as no position given.
      if (tok_.type != Token::Type::Integer || tok_.i < 0 || tok_.i > 1000000)
        throw Unexpected("a posição entre os filhos (inteiro não negativo)");
      b.childPos = static_cast<int>(tok_.i);
      Step();
      Expect(']');
    }
    for (;;) {
      if (tok_.type == Token::Type::End) Unterminated(b);
      if (tok_.type != Token::Type::Ident) throw Unexpected("uma propriedade, um componente ou 'end'");
      // Keywords only count where no '=' follows: a property may be named End.
      bool kwEnd = IsKeyword("end");
      // The look-ahead is made only for the three keywords: "End = 5" is a property, a bare "end"
      // closes the block.
      if ((kwEnd || IsKeyword("object") || IsKeyword("inherited")) && !NextIsEquals()) {
        if (kwEnd) {
          // Recorded while tok_ is still the 'end'. If B at column 3 inside A at column 1 lacks
          // its 'end', A's 'end' at column 1 closes B, and the text runs out with A open. As 1 is
          // less than 3, Unterminated names B and not A.
          closed_.push_back({b.line, b.col, tok_.col, b.name});
          Step();
          return b;
        }
        b.children.push_back(ParseBlock(false));
        continue;
      }
      b.props.push_back(ParseProperty());
    }
  }

  // The current token must be the name, dotted or not; on return the current token is the one
  // after the value.
  TDefProperty ParseProperty() {
    TDefProperty p;
    p.line = tok_.line;
    p.col = tok_.col;
    p.name = tok_.text;
    Step();
    if (!IsPunct('=')) throw Unexpected("'=' depois de '" + p.name + "'");
    Step();
    p.value = ParseValue();
    return p;
  }

  // Records where the value starts, then reads it by token type; the bracketed forms follow the
  // switch. Contents are moved out of tok_, which is fine because Step replaces it at once.
  TDefValue ParseValue() {
    TDefValue v;
    v.line = tok_.line;
    v.col = tok_.col;
    switch (tok_.type) {
      case Token::Type::Integer:
        v.kind = TDefValue::Kind::Integer;
        v.i = tok_.i;
        Step();
        return v;
      case Token::Type::Float:
        v.kind = TDefValue::Kind::Float;
        v.f = tok_.f;
        Step();
        return v;
      case Token::Type::String:
        v.kind = TDefValue::Kind::String;
        v.s = std::move(tok_.text);
        Step();
        return v;
      case Token::Type::Ident:
        // A missing value must not swallow the block structure after it.
        if (IsKeyword("end") || IsKeyword("object") || IsKeyword("inherited")) throw Unexpected("um valor");
        v.kind = TDefValue::Kind::Ident;
        v.s = std::move(tok_.text);
        Step();
        return v;
      case Token::Type::Binary:
        v.kind = TDefValue::Kind::Binary;
        v.bin = std::move(tok_.bin);
        Step();
        return v;
      case Token::Type::Punct:
        break;
      case Token::Type::End:
        throw Unexpected("um valor");
    }
    if (IsPunct('[')) {
      v.kind = TDefValue::Kind::Set;
      Step();
      if (!IsPunct(']')) {
        for (;;) {
          // Reached after '[' and after each comma, so "[a, b]" and "[]" are accepted while "[a,]"
          // is not.
          if (tok_.type != Token::Type::Ident) throw Unexpected("um elemento do conjunto");
          v.list.push_back(tok_.text);
          Step();
          if (IsPunct(']')) break;
          if (!IsPunct(',')) throw Unexpected("',' ou ']'");
          Step();
        }
      }
      Step();
      return v;
    }
    if (IsPunct('(')) {
      v.kind = TDefValue::Kind::StringList;
      Step();
      while (!IsPunct(')')) {
        if (tok_.type == Token::Type::End) throw EReadError("Lista de textos não terminada: falta ')'", v.line, v.col);
        // The strings stand side by side with only blanks between them; a comma is an error.
        if (tok_.type != Token::Type::String) throw Unexpected("um texto entre aspas ou ')'");
        v.list.push_back(std::move(tok_.text));
        Step();
      }
      Step();
      return v;
    }
    if (IsPunct('<')) {
      v.kind = TDefValue::Kind::Collection;
      Step();
      while (!IsPunct('>')) {
        if (tok_.type == Token::Type::End) throw EReadError("Coleção não terminada: falta '>'", v.line, v.col);
        // Collections nest, since an item's properties go back through ParseProperty. The 'end' of
        // an item is not recorded in closed_, which covers component blocks only.
        if (!IsKeyword("item")) throw Unexpected("'item' ou '>'");
        TDefItem item;
        item.line = tok_.line;
        item.col = tok_.col;
        Step();
        for (;;) {
          if (tok_.type == Token::Type::End)
            throw EReadError("Item não terminado: falta 'end'", item.line, item.col);
          if (tok_.type != Token::Type::Ident) throw Unexpected("uma propriedade do item ou 'end'");
          // The same rule as in a block: an item may have a property named End.
          if (IsKeyword("end") && !NextIsEquals()) {
            Step();
            break;
          }
          item.props.push_back(ParseProperty());
        }
        v.items.push_back(std::move(item));
      }
      Step();
      return v;
    }
    throw Unexpected("um valor");
  }
};

// ---------------------------------------------------------------- apply

// Re-raises a failure of a setter or of the toolkit with the position of the
// definition text that caused it; errors that know their position keep it.
[[noreturn]] void Rethrow(int line, int col) {
  // Works only inside a catch handler, because the bare throw picks up the exception being
  // handled. EAbort passes unchanged, as the handler for std::exception would turn it into a read
  // error. What is not a std::exception passes as well.
  try {
    throw;
  } catch (const EReadError& e) {
    // A line of 0 means that no position is known yet.
    if (e.Line()) throw;
    throw EReadError(e.Bare(), line, col);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    throw EReadError(e.what(), line, col);
  }
}

class Context : public TReadContext {
public:
  explicit Context(TComponent& root) : root_(root) {}

  TComponent& Root() override { return root_; }

  // "dtmDBGeral.adcGeral" is resolved part by part. The first part is sought as the root itself,
  // then among the root's components, then among the global ones, so a component of the root hides
  // a global one of the same name. Each later part is sought within the component found before it.
  // An empty part, as in "a..b", fails.
  TComponent* ResolveReference(const std::string& path) override {
    size_t start = 0;
    TComponent* c = nullptr;
    for (;;) {
      size_t dot = path.find('.', start);
      std::string seg = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      if (seg.empty()) c = nullptr;
      else if (!c) {
        if (Sysutils::SameText(root_.Name(), seg)) c = &root_;
        else if (!(c = root_.FindComponent(seg))) c = Classes::FindGlobalComponent(seg);
      } else {
        c = c->FindSubComponent(seg);
      }
      if (!c) throw EReadError("Referência não resolvida '" + path + "'");
      if (dot == std::string::npos) return c;
      start = dot + 1;
    }
  }

  std::any BindMethod(const std::string& name, const std::string& signature) override {
    const TMethodInfo* m = root_.ClassInfo().FindMethod(name);
    if (!m) throw EReadError("Método não encontrado '" + name + "'");
    // Signatures are compared as text and must match exactly. Handlers are looked up on the root's
    // class alone, whichever component has the event.
    if (m->signature != signature) throw EReadError("O método '" + name + "' não é compatível com o evento");
    return m->bind(root_);
  }

private:
  TComponent& root_;
};

// The pointers reach into the definition tree, which must stay alive and unchanged until Run has
// worked the list off.
struct Deferred {
  TComponent* comp;
  const TPropInfo* info;
  const TDefProperty* prop;
};

class Applier {
public:
  Applier(TComponent& root) : root_(root), ctx_(root) {}

  void Run(const TDefComponent& def) {
    if (!root_.ClassInfo().InheritsFrom(def.className))
      throw EReadError("A definição é da classe '" + def.className + "', mas o componente é " + root_.ClassInfo().Name(),
                       def.line, def.col);
    try {
      // Named before the blocks are read, so that a reference can use the root's name from the
      // definition.
      root_.SetName(def.name);
    } catch (...) {
      Rethrow(def.line, def.col);
    }
    Block(root_, def);
    // References wait until the whole tree exists, so a property may name a component that comes
    // later in the text.
    for (const Deferred& d : deferred_) Set(*d.comp, *d.info, *d.prop);
  }

private:
  TComponent& root_;
  Context ctx_;
  std::vector<Deferred> deferred_;

  void Set(TComponent& c, const TPropInfo& info, const TDefProperty& p) {
    try {
      info.set(c, p.value, ctx_);
    } catch (...) {
      Rethrow(p.line, p.col);
    }
    // Reached only when the setter has succeeded: a refused value is not recorded.
    c.RecordDefined(p.name, p.value.ToText());
  }

  void Block(TComponent& c, const TDefComponent& b) {
    const TClassInfo& ci = c.ClassInfo();
    // A block's own properties are set before its children exist, apart from the references, which
    // go to the deferred list.
    for (const TDefProperty& p : b.props) {
      const TPropInfo* info = ci.FindProp(p.name);
      if (!info || !info->set)
        throw EReadError("Propriedade desconhecida '" + p.name + "' em " + ci.Name(), p.line, p.col);
      if (info->phase == TPropInfo::Phase::Reference)
        deferred_.push_back({&c, info, &p});
      else
        Set(c, *info, p);
    }
    for (const TDefComponent& child : b.children) {
      TComponent* cc = child.mode == TDefComponent::Mode::Object ? Create(c, child) : Inherited(child);
      Block(*cc, child);
    }
  }

  // The root owns the new component however deep its block is nested, while the enclosing block's
  // component becomes its parent. Single ownership by the root is what lets FindComponent reach it
  // by name alone.
  TComponent* Create(TComponent& enclosing, const TDefComponent& b) {
    const TClassInfo* cls = Classes::FindClass(b.className);
    if (!cls) throw EReadError("Classe desconhecida '" + b.className + "'", b.line, b.col);
    if (!cls->CanCreate()) throw EReadError("A classe '" + b.className + "' não pode ser criada", b.line, b.col);
    TComponent* c = nullptr;
    try {
      c = cls->Create(&root_);
    } catch (...) {
      Rethrow(b.line, b.col);
    }
    if (!c) throw EReadError("A classe '" + b.className + "' não pode ser criada", b.line, b.col);
    // Owned by the root from here on: a failure below leaves it to the
    // root's destructor.
    try {
      // Loading is switched on before the name, the parent and the properties are set, so those
      // steps already find the component in that state.
      c->SetLoading(true);
      c->SetName(b.name);
      c->SetParentComponent(&enclosing);
      if (b.childPos >= 0) enclosing.SetChildOrder(c, b.childPos);
    } catch (...) {
      Rethrow(b.line, b.col);
    }
    return c;
  }

  TComponent* Inherited(const TDefComponent& b) {
    // Looked up by name from the root, so where the block is nested plays no part and the
    // component keeps the parent it has.
    TComponent* c = root_.FindComponent(b.name);
    if (!c) throw EReadError("Componente herdado não encontrado '" + b.name + "'", b.line, b.col);
    // The block may name the component's own class or one of its ancestors.
    if (!c->ClassInfo().InheritsFrom(b.className))
      throw EReadError("O componente herdado '" + b.name + "' é da classe " + c->ClassInfo().Name() + ", não " +
                           b.className,
                       b.line, b.col);
    if (b.childPos >= 0) {
      // The position counts among the children of the actual parent, which need not be the
      // enclosing block; without a parent the root is used.
      TComponent* parent = c->GetParentComponent();
      try {
        (parent ? parent : &root_)->SetChildOrder(c, b.childPos);
      } catch (...) {
        Rethrow(b.line, b.col);
      }
    }
    return c;
  }
};

}  // namespace

namespace Reader {

TDefComponent Parse(std::string_view text) {
  Parser p(text);
  return p.ParseDefinition();
}

void Apply(TComponent& root, const TDefComponent& def) {
  Applier a(root);
  a.Run(def);
}

void ReadRoot(TComponent& root) {
  std::vector<const TClassInfo*> chain;
  // Inserting at the front puts the most distant ancestor first, so a derived definition finds the
  // components of its bases in place and can override their properties.
  for (const TClassInfo* c = &root.ClassInfo(); c; c = c->Parent()) chain.insert(chain.begin(), c);

  root.SetLoading(true);
  bool applied = false;
  for (const TClassInfo* cls : chain) {
    std::string resName = Sysutils::UpperCase(cls->Name());
    auto text = Resources::Find(resName);
    // A class without a definition is simply passed over; it does not break the chain.
    if (!text) continue;
    // Which of the chain's definitions is at fault matters as much as where.
    try {
      TDefComponent def = Parse(*text);
      if (!Sysutils::SameText(def.className, cls->Name()))
        throw EReadError("A definição é da classe '" + def.className + "', esperada '" + cls->Name() + "'", def.line,
                         def.col);
      // The first definition found has to be 'object' and those after it 'inherited'. With
      // definitions for a base and a derived form, the base says 'object' and the derived one
      // 'inherited'.
      if (applied && def.mode == TDefComponent::Mode::Object)
        throw EReadError("A definição de " + cls->Name() + " deriva de outra: use 'inherited'", def.line, def.col);
      if (!applied && def.mode == TDefComponent::Mode::Inherited)
        throw EReadError("A definição de " + cls->Name() + " é 'inherited', mas nenhuma classe base tem definição",
                         def.line, def.col);
      Apply(root, def);
      applied = true;
    } catch (const EReadError& e) {
      // Adds the resource name and keeps the position. Components created before the failure
      // remain with the root.
      throw EReadError(e.Bare() + " na definição " + resName, e.Line(), e.Col());
    }
  }

  for (const TClassInfo* cls : chain)
    for (const TFieldInfo& f : cls->Fields()) {
      // Done after the last definition, as a field of a base class is filled from the finished set
      // of components. A field without a component of its name is an error, not a null pointer.
      TComponent* c = root.FindComponent(f.name);
      if (!c) throw EReadError("O campo '" + f.name + "' de " + cls->Name() + " não tem componente na definição");
      if (!f.assign || !f.assign(root, c))
        throw EReadError("O componente '" + f.name + "' é da classe " + c->ClassInfo().Name() + ", mas o campo de " +
                         cls->Name() + " é " + f.className);
    }

  // Loaded may create components of its own; those are not part of the
  // definition and are not visited.
  std::vector<TComponent*> owned;
  for (int k = 0; k < root.ComponentCount(); ++k) owned.push_back(root.Components(k));
  // The components come before the root, so the root's Loaded runs when theirs have finished.
  for (TComponent* c : owned) c->Loaded();
  root.Loaded();
}

}  // namespace Reader

void ReadComponentDefinitions(TComponent& root) { Reader::ReadRoot(root); }
