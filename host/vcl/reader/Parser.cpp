/*
 * Recursive descent over the lexer's tokens builds the definition's tree: ParseBlock reads a
 * component and recurses for its children, ParseProperty reads "name = value", and ParseValue goes
 * back to ParseProperty for the items of a collection. tok_ holds the token under consideration
 * and peeked_ at most one token beyond it. Each parsing method starts with tok_ on its construct's
 * first token and leaves it on the first token after. The first error throws EReadError with a
 * position, so no partial tree is returned.
 */
#include "Parser.h"

#include "Sysutils.h"

namespace Reader {

// Reads the first token, so tok_ is valid before any parsing method runs. The lexer has already
// checked the whole text's encoding by then, so construction itself can throw.
Parser::Parser(std::string_view text) : lex_(text) { tok_ = lex_.Next(); }

TDefComponent Parser::ParseDefinition() {
  if (tok_.type == Token::Type::End) throw EReadError("Definição vazia", tok_.line, tok_.col);
  if (!IsKeyword("object") && !IsKeyword("inherited"))
    throw Unexpected("'object' ou 'inherited'");
  TDefComponent root = ParseBlock(true);
  // Exactly one root is accepted: a second block after the root's 'end' is an error.
  if (tok_.type != Token::Type::End) throw Unexpected("o fim da definição");
  return root;
}

// Repeated calls give the same token. The reference holds only until the next Step, which empties
// peeked_.
const Token& Parser::Peek() {
  if (!peeked_) peeked_ = lex_.Next();
  return *peeked_;
}

// A token already peeked must be taken first; asking the lexer again would skip it.
void Parser::Step() {
  if (peeked_) {
    tok_ = std::move(*peeked_);
    peeked_.reset();
  } else {
    tok_ = lex_.Next();
  }
}

bool Parser::NextIsEquals() {
  const Token& n = Peek();
  return n.type == Token::Type::Punct && n.text == "=";
}

bool Parser::IsPunct(char c) const { return tok_.type == Token::Type::Punct && tok_.text[0] == c; }

bool Parser::IsKeyword(const char* kw) const {
  return tok_.type == Token::Type::Ident && Sysutils::SameText(tok_.text, kw);
}

std::string Parser::Describe(const Token& t) {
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

EReadError Parser::Unexpected(const std::string& wanted) const {
  return EReadError("Esperado " + wanted + ", encontrado " + Describe(tok_), tok_.line, tok_.col);
}

// The lexer delivers a dotted name as one token, so the search for '.' is what refuses
// "Panel1.Edit1" as a component or class name.
std::string Parser::ExpectSimpleIdent(const char* what) {
  if (tok_.type != Token::Type::Ident || tok_.text.find('.') != std::string::npos) throw Unexpected(what);
  std::string s = tok_.text;
  Step();
  return s;
}

void Parser::Expect(char c) {
  if (!IsPunct(c)) throw Unexpected(std::string("'") + c + "'");
  Step();
}

// With a root at column 1 and a child at column 3 lacking its 'end', the root's 'end' at column 1
// closes the child instead. The text then ends with the root open, but the closed child has endCol
// 1 < col 3 and is the one reported.
[[noreturn]] void Parser::Unterminated(const TDefComponent& innermost) {
  // The first block closed by an 'end' standing left of its own header is
  // the one that lacks its 'end' (an indented definition tells us so);
  // without such a hint, the innermost open block is reported.
  for (const Closed& c : closed_)
    if (c.endCol < c.col)
      throw EReadError("Bloco não terminado: falta 'end' para '" + c.name + "'", c.line, c.col);
  throw EReadError("Bloco não terminado: falta 'end' para '" + innermost.name + "'", innermost.line, innermost.col);
}

TDefComponent Parser::ParseBlock(bool isRoot) {
  TDefComponent b;
  b.line = tok_.line;
  b.col = tok_.col;
  // Refused at the block that goes too deep, before it recurses further;
  // an error ends the parse, so only a closed block gives its level back.
  if (depth_ >= kMaxNesting)
    throw EReadError("Componentes aninhados em mais de " + std::to_string(kMaxNesting) + " níveis", b.line, b.col);
  // Counts this block too: the root makes it 1, and exactly kMaxNesting levels are accepted.
  ++depth_;
  b.mode = IsKeyword("inherited") ? TDefComponent::Mode::Inherited : TDefComponent::Mode::Object;
  Step();
  b.name = ExpectSimpleIdent("o nome do componente");
  Expect(':');
  b.className = ExpectSimpleIdent("o nome da classe");
  if (IsPunct('[')) {
    if (isRoot) throw EReadError("Posição '[n]' não se aplica ao componente raiz", tok_.line, tok_.col);
    Step();
    // The lexer reads "-1" as one Integer, hence the sign test. The upper bound also keeps the
    // 64-bit value within int for the cast below.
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
    // The look-ahead comes last, so it is read only for keywords: "End = 5" is a property, while
    // "end" before anything but '=' closes the block.
    if ((kwEnd || IsKeyword("object") || IsKeyword("inherited")) && !NextIsEquals()) {
      if (kwEnd) {
        // Must precede Step, while tok_ is still the 'end' whose column is recorded.
        closed_.push_back({b.line, b.col, tok_.col, b.name});
        Step();
        --depth_;
        return b;
      }
      b.children.push_back(ParseBlock(false));
      continue;
    }
    b.props.push_back(ParseProperty());
  }
}

// The callers have checked that tok_ is an identifier. The name may be dotted, and repeated names
// are all kept, in source order.
TDefProperty Parser::ParseProperty() {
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

TDefValue Parser::ParseValue() {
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
      // Moving out of tok_ is fine because Step replaces it at once.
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
    // "[]" gives an empty list. After a comma the loop demands another identifier, so "[a,]" is
    // refused at the ']'.
    if (!IsPunct(']')) {
      for (;;) {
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
    // The strings follow one another without commas, and "()" gives an empty list. The end of the
    // text is tested first so that the error points at the opening '('.
    while (!IsPunct(')')) {
      if (tok_.type == Token::Type::End) throw EReadError("Lista de textos não terminada: falta ')'", v.line, v.col);
      if (tok_.type != Token::Type::String) throw Unexpected("um texto entre aspas ou ')'");
      v.list.push_back(std::move(tok_.text));
      Step();
    }
    Step();
    return v;
  }
  if (IsPunct('<')) {
    v.kind = TDefValue::Kind::Collection;
    // As with blocks: refused before it recurses further; only a closed
    // collection gives its level back.
    if (valueDepth_ >= kMaxValueNesting)
      throw EReadError("Coleções aninhadas em mais de " + std::to_string(kMaxValueNesting) + " níveis", v.line, v.col);
    ++valueDepth_;
    Step();
    while (!IsPunct('>')) {
      if (tok_.type == Token::Type::End) throw EReadError("Coleção não terminada: falta '>'", v.line, v.col);
      if (!IsKeyword("item")) throw Unexpected("'item' ou '>'");
      TDefItem item;
      item.line = tok_.line;
      item.col = tok_.col;
      Step();
      for (;;) {
        if (tok_.type == Token::Type::End)
          throw EReadError("Item não terminado: falta 'end'", item.line, item.col);
        if (tok_.type != Token::Type::Ident) throw Unexpected("uma propriedade do item ou 'end'");
        // As in a block, "end = 1" inside an item is a property, not its close.
        if (IsKeyword("end") && !NextIsEquals()) {
          Step();
          break;
        }
        // The value may itself be a collection; valueDepth_ bounds that recursion.
        item.props.push_back(ParseProperty());
      }
      v.items.push_back(std::move(item));
    }
    Step();
    --valueDepth_;
    return v;
  }
  // Reached by punctuation that opens no value, such as ')' or ','.
  throw Unexpected("um valor");
}
}  // namespace Reader
