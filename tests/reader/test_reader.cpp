/*
 * Feeds small definition texts to the reader and checks what comes out. Reader::Parse turns text
 * into a tree of TDefComponent blocks, and Reader::Apply puts one tree onto a form that already
 * exists, while Reader::ReadRoot starts from the definitions registered for the classes of the
 * component it is given. Tests of pure syntax stop at Parse; those that need classes, setters or
 * references go on to live components through Build or ReadRoot. Bad input has to surface as
 * EReadError, whose bare message, line and column are compared exactly. The log of handler and
 * Loaded calls is global, so a test that compares it clears it first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <memory>
#include <optional>

#include "Reader.h"
#include "Resources.h"
#include "TestComponents.h"

namespace {

// Builds a form of class T from one definition text, as a caller would:
// on failure the half-built form is deleted and the error passes on.
template <class T = TTestForm>
std::unique_ptr<T> Build(const std::string& text) {
  // The null owner leaves the unique_ptr as the one owner of the form, so an exception from Parse
  // or Apply deletes it during unwinding, together with the components it owns.
  auto f = std::make_unique<T>(nullptr);
  // Build goes around ReadRoot, so it marks the form as loading itself. No Loaded pass follows,
  // and the components of the returned form are still loading.
  f->SetLoading(true);
  Reader::Apply(*f, Reader::Parse(text));
  return f;
}

// Looks a component up by name and casts it. An unknown name and a component of another class both
// give null. The ASSERT macros of gtest need a function returning void, so the failure is recorded
// here with the name and the null still goes back to the caller.
TTestControl* Control(TComponent& root, const char* name) {
  auto* c = dynamic_cast<TTestControl*>(root.FindComponent(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Gives the text recorded for a property, matching the name exactly. The marker for a property
// that was not set cannot be mistaken for an empty text, which is recorded with its quotes.
std::string Defined(const TComponent& c, const std::string& prop) {
  for (auto& [k, v] : c.DefinedProperties())
    if (k == prop) return v;
  return "<unset>";
}

// One form takes a value of each kind, and the checks come in two halves: first the typed fields
// that the setters filled, then the text recorded for the same properties.
TEST(Reader, EachKindOfValueArrivesInItsSetter) {
  auto f = Build(R"(object frmTeste: TTestForm   # root
  Caption = "Mês de Competência \"já\" \\ fim"
  Left = 65483
  Tag = -9000000000   // beyond 32 bits
  Ratio = 1.5
  Visible = True
  Align = alClient
  Font.Style = [fsBold, fsItalic]
  Lines = (
    "Domingo"
    "Sábado"
    ""
    " ")
  Glyph = {424D 3604
           00ff}
  Params = <
    item
      Name = "P_CDFILIAL"
      DataType = ftString
    end
    item
      Name = "P_TODOS"
    end>
end
)");
  EXPECT_EQ(f->Name(), "frmTeste");
  EXPECT_EQ(f->caption, "Mês de Competência \"já\" \\ fim");
  EXPECT_EQ(f->left, 65483);
  EXPECT_EQ(f->tag, -9000000000LL);
  EXPECT_DOUBLE_EQ(f->ratio, 1.5);
  EXPECT_TRUE(f->visible);
  EXPECT_EQ(f->align, "alClient");
  EXPECT_EQ(f->fontStyle, (std::vector<std::string>{"fsBold", "fsItalic"}));
  // The empty line and the line holding one blank are entries of their own, neither dropped nor
  // trimmed.
  EXPECT_EQ(f->lines, (std::vector<std::string>{"Domingo", "Sábado", "", " "}));
  // Blanks and line breaks between hex digits do not count and both letter cases are accepted, so
  // 424D 3604 and 00ff on the next line give six bytes.
  EXPECT_EQ(f->glyph, (std::vector<unsigned char>{0x42, 0x4D, 0x36, 0x04, 0x00, 0xFF}));
  ASSERT_EQ(f->params.size(), 2u);
  EXPECT_EQ(f->params[0].name, "P_CDFILIAL");
  EXPECT_EQ(f->params[0].dataType, "ftString");
  EXPECT_EQ(f->params[1].name, "P_TODOS");
  // The second item has no DataType line, so its field keeps the empty default and takes nothing
  // over from the item before it.
  EXPECT_EQ(f->params[1].dataType, "");

  EXPECT_EQ(Defined(*f, "Left"), "65483");
  EXPECT_EQ(Defined(*f, "Font.Style"), "[fsBold, fsItalic]");
  EXPECT_EQ(Defined(*f, "Lines"), R"(("Domingo" "Sábado" "" " "))");
  // Binary data and collections are recorded as a size or a count, unlike the scalars, sets and
  // string lists, whose text is written out in full.
  EXPECT_EQ(Defined(*f, "Glyph"), "{6 bytes}");
  EXPECT_EQ(Defined(*f, "Params"), "<2 items>");
}

// The text a value records reads back as the same value.
TEST(Reader, ScalarValuesReadBackFromTheirText) {
  const char* values[] = {"65483",        "-11",           "9223372036854775807", "1.5",         "-0.25",
                          "1.0",          "2.5e-07",       "\"Mês\"",             "\"a\\\"b\\\\c\\n\\td\"",
                          "\"\"",         "fsMDIChild",    "dtmDBGeral.adcGeral", "[fsBold]",    "[]",
                          "(\"\" \" \")", "(\"Terça\")"};
  for (const char* v : values) {
    SCOPED_TRACE(v);
    // Parse is enough for this round trip, so X need not be a property of the form, and
    // identifiers such as dtmDBGeral.adcGeral need nothing to refer to.
    auto first = Reader::Parse(std::string("object a: TTestForm\n  X = ") + v + "\nend");
    ASSERT_EQ(first.props.size(), 1u);
    const TDefValue& a = first.props[0].value;
    auto second = Reader::Parse("object a: TTestForm\n  X = " + a.ToText() + "\nend");
    const TDefValue& b = second.props[0].value;
    // Equal text alone would not be enough. Were 1.0 written as 1 and read again as an integer,
    // the change of kind would show here.
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.ToText(), b.ToText());
    EXPECT_EQ(a.i, b.i);
    // The comparison is exact, with no tolerance, so ToText has to write enough digits to give
    // back the same double, for 2.5e-07 as well.
    EXPECT_EQ(a.f, b.f);
    EXPECT_EQ(a.s, b.s);
    EXPECT_EQ(a.list, b.list);
  }
}

TEST(Reader, NestedComponentsTakeParentsAndPositions) {
  // The module must exist before Build, because dtmDBGeral.adcGeral is resolved while the
  // definition is applied. Being declared first, it is also destroyed last, so the connection held
  // by the query does not outlive its target.
  TestModule dm;
  auto f = Build(R"(object frm: TTestForm
  object grb: TTestControl
    object a: TTestControl
    end
    object b: TTestControl
      Caption = "B"
    end
    object c: TTestControl [0]
    end
    object d: TTestControl [2]
      FocusControl = a
    end
  end
  object qry: TTestQuery
    Connection = dtmDBGeral.adcGeral
    DataSource = frm
    SQL = ("SELECT" "")
  end
  object lbl: TTestControl
    FocusControl = qry.Query
    OnClick = sbtPrintClick
  end
end)");
  TTestControl* grb = Control(*f, "grb");
  // The query lies between the two in the text, but it is no TTestControl and takes no place among
  // the children. It still counts as a component owned by the form.
  EXPECT_EQ(f->ChildNames(), (std::vector<std::string>{"grb", "lbl"}));
  // Positions apply to the order at hand. After a and b the list is a, b; c at 0 makes it c, a, b;
  // d at 2 then goes in before b, giving c, a, d, b.
  EXPECT_EQ(grb->ChildNames(), (std::vector<std::string>{"c", "a", "d", "b"}));
  // Owner is always the form, whatever the nesting.
  EXPECT_EQ(f->ComponentCount(), 7);
  EXPECT_EQ(Control(*f, "d")->Owner(), f.get());
  EXPECT_EQ(Control(*f, "d")->focusControl, f->FindComponent("a"));

  auto* qry = dynamic_cast<TTestQuery*>(f->FindComponent("qry"));
  ASSERT_NE(qry, nullptr);
  EXPECT_EQ(qry->connection, dm.module->FindComponent("adcGeral"));
  // The root's own name can be used in a reference too, although FindComponent on the form is used
  // elsewhere to find what it owns.
  EXPECT_EQ(qry->dataSource, f.get());
  EXPECT_EQ(qry->sql, (std::vector<std::string>{"SELECT", ""}));
  // The part after the dot is looked up inside the query, so the reference ends at its inner
  // component and not at the query itself.
  EXPECT_EQ(Control(*f, "lbl")->focusControl, qry->inner);

  Log().clear();
  // The handlers of the test classes ignore the sender, so null will do.
  Control(*f, "lbl")->OnClick(nullptr);
  EXPECT_EQ(Log(), (std::vector<std::string>{"TTestForm.sbtPrintClick"}));
  // Created components stay Loading until ReadRoot's Loaded pass.
  EXPECT_TRUE(grb->Loading());
}

// References may name components defined after them.
TEST(Reader, ReferencesResolveAfterEveryComponentExists) {
  auto f = Build(R"(object frm: TTestForm
  object lbl: TTestControl
    FocusControl = edt
  end
  object edt: TTestControl
  end
end)");
  // When FocusControl is read, edt does not exist yet, so the name has to be kept until the whole
  // tree has been created.
  EXPECT_EQ(Control(*f, "lbl")->focusControl, f->FindComponent("edt"));
}

// A keyword spelled as a property name is still a property.
TEST(Reader, KeywordsAreOnlyKeywordsWhereNoEqualsFollows) {
  // The token after the word decides. The first end, the Item and the object are each followed by
  // an equals sign and become three properties; the last end has none and closes the block.
  auto def = Reader::Parse("object frm: TTestForm\n  end = 1\n  Item = 2\n  object = x\nend");
  ASSERT_EQ(def.props.size(), 3u);
  EXPECT_EQ(def.props[0].name, "end");
  EXPECT_EQ(def.props[2].name, "object");
  EXPECT_TRUE(def.children.empty());
}

// Definition for TTestForm. The names lblCodTela and grbDadosRel must stay equal to the published
// fields of that class, since ReadRoot reports a field without a component. The nested panel and
// button give the derived text something to reach into and a handler to override.
const char* kBase = R"(object frmBase: TTestForm
  Caption = "Base"
  OnShow = FormShow
  object lblCodTela: TTestControl
    Caption = "XXX00000"
    Left = 10
  end
  object grbDadosRel: TTestControl
    object bvlSeparator: TTestControl
    end
    object panRelat: TTestControl
      object sbtPrint: TTestControl
        OnClick = sbtPrintClick
      end
    end
  end
end
)";

// Definition for TTestDerived, laid over the base one. An inherited block finds the existing
// component and changes just the properties it lists, while an object block creates a new one,
// here also inside an inherited parent. lblMesIni asks for a position between existing children
// and refers to depMesIni, defined after it.
const char* kDerived = R"(inherited frmResumoFat: TTestDerived
  Caption = "Resumo de Faturamento"
  inherited lblCodTela: TTestControl
    Caption = "FAI13000"
  end
  inherited grbDadosRel: TTestControl
    Align = alTop
    inherited panRelat: TTestControl
      Left = 62
    end
    object lblMesIni: TTestControl [1]
      Caption = "Mês de Competência"
      FocusControl = depMesIni
    end
    object depMesIni: TTestControl
      OnClick = rdgFilialClick
    end
  end
  object qryFilial: TTestQuery
  end
end
)";

TEST(Reader, ReadRootAppliesBaseThenDerivedAndBindsFields) {
  // The registration is given under the class name in capitals. Taking the length from strlen
  // leaves out the closing NUL, which the reader would refuse as a character.
  Resources::Registration base("TTESTFORM", kBase, std::strlen(kBase));
  Resources::Registration derived("TTESTDERIVED", kDerived, std::strlen(kDerived));
  Log().clear();
  auto f = std::make_unique<TTestDerived>(nullptr);
  Reader::ReadRoot(*f);

  // Both definitions name the root. The derived one is applied last, so its name and caption
  // replace those of the base.
  EXPECT_EQ(f->Name(), "frmResumoFat");
  EXPECT_EQ(f->caption, "Resumo de Faturamento");
  // A single property overridden; the rest keeps the base's value.
  EXPECT_EQ(Control(*f, "lblCodTela")->caption, "FAI13000");
  EXPECT_EQ(Control(*f, "lblCodTela")->left, 10);
  EXPECT_EQ(Defined(*Control(*f, "lblCodTela"), "Caption"), "\"FAI13000\"");
  EXPECT_EQ(Control(*f, "grbDadosRel")->align, "alTop");
  EXPECT_EQ(Control(*f, "panRelat")->left, 62);
  // The base leaves bvlSeparator and panRelat. lblMesIni goes in at 1, between them, and
  // depMesIni, which has no position, is appended.
  EXPECT_EQ(Control(*f, "grbDadosRel")->ChildNames(),
            (std::vector<std::string>{"bvlSeparator", "lblMesIni", "panRelat", "depMesIni"}));
  EXPECT_EQ(Control(*f, "lblMesIni")->focusControl, f->FindComponent("depMesIni"));

  // Fields are bound at both levels of the class: the first two belong to TTestForm, the other two
  // to TTestDerived.
  EXPECT_EQ(f->lblCodTela, f->FindComponent("lblCodTela"));
  EXPECT_EQ(f->grbDadosRel, f->FindComponent("grbDadosRel"));
  EXPECT_EQ(f->lblMesIni, f->FindComponent("lblMesIni"));
  // The query is bound like the controls, but it is absent from the log checked next, because
  // TTestQuery does not override Loaded.
  EXPECT_EQ(f->qryFilial, f->FindComponent("qryFilial"));

  // Loaded: every owned component in creation order, then the form.
  EXPECT_EQ(Log(), (std::vector<std::string>{"Loaded lblCodTela", "Loaded grbDadosRel", "Loaded bvlSeparator",
                                              "Loaded panRelat", "Loaded sbtPrint", "Loaded lblMesIni",
                                              "Loaded depMesIni", "Loaded frmResumoFat"}));
  EXPECT_FALSE(f->Loading());
  EXPECT_FALSE(Control(*f, "lblMesIni")->Loading());

  // The base's binding reaches the derived class's method of that name.
  Log().clear();
  // One click gives two log entries: the call lands in the override of TTestDerived, which logs
  // and then calls the method of TTestForm.
  Control(*f, "sbtPrint")->OnClick(nullptr);
  Control(*f, "depMesIni")->OnClick(nullptr);
  f->OnShow(nullptr);
  EXPECT_EQ(Log(), (std::vector<std::string>{"TTestDerived.sbtPrintClick", "TTestForm.sbtPrintClick",
                                              "TTestDerived.rdgFilialClick", "TTestForm.FormShow"}));
}

TEST(Reader, ADefinitionReadAgainFollowsItsText) {
  // The same class read twice, then under a changed text of the same length
  // registered anew (a module reloaded after a rebuild).
  std::string text = kBase;
  const size_t at = text.find("XXX00000");
  ASSERT_NE(at, std::string::npos);
  std::string captions[3];
  for (int round = 0; round < 3; ++round) {
    // Eight characters replace eight, so the length stays the same and the string normally keeps
    // its storage. A result remembered by address and length alone would give the old caption
    // again in the third round.
    if (round == 2) text.replace(at, 8, "YYY00000");
    // The registration points into text and lives for one round, so it is gone before the next
    // round changes the characters.
    Resources::Registration base("TTESTFORM", text.data(), text.size());
    auto f = std::make_unique<TTestForm>(nullptr);
    Reader::ReadRoot(*f);
    // The caption is copied out because the form is destroyed at the end of the round.
    captions[round] = Control(*f, "lblCodTela")->caption;
  }
  EXPECT_EQ(captions[0], "XXX00000");
  EXPECT_EQ(captions[1], "XXX00000");
  EXPECT_EQ(captions[2], "YYY00000");
}

// With no definition for its class the component gets no children, and it must not be left in the
// loading state either.
TEST(Reader, ReadRootWithoutDefinitionsLeavesTheComponentAlone) {
  TTestControl c(nullptr);
  Reader::ReadRoot(c);
  EXPECT_EQ(c.ComponentCount(), 0);
  EXPECT_FALSE(c.Loading());
}

// One call of ReadRoot on a TTestDerived. A null base or derived means that nothing is registered
// for that class, and message is the full text of the error, with definition and position where it
// has them.
struct ReadRootCase {
  const char* what;
  const char* base;
  const char* derived;
  const char* message;
};

// Errors found by ReadRoot name the definition as well as the position.
TEST(Reader, ReadRootErrorsNameTheDefinition) {
  // Leaves out grbDadosRel, which TTestForm publishes as a field, so reading succeeds up to the
  // point where fields are bound.
  const char* noField = "object frmBase: TTestForm\n  object lblCodTela: TTestControl\n  end\nend\n";
  // Both field names are present, but lblCodTela is a query and does not fit a field declared as
  // TTestControl.
  const char* wrongField =
      "object frmBase: TTestForm\n  object lblCodTela: TTestQuery\n  end\n  object grbDadosRel: TTestControl\n  end\nend\n";
  const ReadRootCase cases[] = {
      {"derived fails", kBase, "inherited frmResumoFat: TTestDerived\n  Captio = \"x\"\nend\n",
       "Propriedade desconhecida 'Captio' em TTestDerived na definição TTESTDERIVED (linha 2, coluna 3)"},
      {"class of another", kBase, "inherited frmResumoFat: TTestForm\nend\n",
       "A definição é da classe 'TTestForm', esperada 'TTestDerived' na definição TTESTDERIVED (linha 1, coluna 1)"},
      {"derived as object", kBase, "object frmResumoFat: TTestDerived\nend\n",
       "A definição de TTestDerived deriva de outra: use 'inherited' na definição TTESTDERIVED (linha 1, coluna 1)"},
      {"inherited without base", nullptr, "inherited frmResumoFat: TTestDerived\nend\n",
       "A definição de TTestDerived é 'inherited', mas nenhuma classe base tem definição na definição TTESTDERIVED "
       "(linha 1, coluna 1)"},
      {"field without component", noField, nullptr,
       "O campo 'grbDadosRel' de TTestForm não tem componente na definição"},
      {"field of another class", wrongField, nullptr,
       "O componente 'lblCodTela' é da classe TTestQuery, mas o campo de TTestForm é TTestControl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty optional stands for a class without a definition. Both are declared before the
    // form, so the registrations last until the form is gone.
    std::optional<Resources::Registration> b, d;
    if (c.base) b.emplace("TTESTFORM", c.base, std::strlen(c.base));
    if (c.derived) d.emplace("TTESTDERIVED", c.derived, std::strlen(c.derived));
    auto f = std::make_unique<TTestDerived>(nullptr);
    try {
      Reader::ReadRoot(*f);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      // Both sides are C strings, so the contents have to be compared; EXPECT_EQ would compare the
      // two addresses.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// One bad text and the error expected for it. Lines and columns start at 1, and columns count
// characters.
struct BadCase {
  const char* what;
  const char* text;
  int line, col;
  const char* message;  // the bare message
};

// Each kind of bad definition, with the exact position it reports.
TEST(Reader, BadDefinitionsGiveLineAndColumn) {
  // Keeps dtmDBGeral available, so that the reference to dtmDBGeral.adcNada fails because of its
  // second part.
  TestModule dm;
  // A value of the wrong kind is reported at the value, as in column 10 for Left = "abc", while a
  // setter's refusal, an unknown method and an unresolved reference are reported at the property.
  // Something unterminated is reported where it opens. In the case about characters the quoted
  // text fills columns 13 to 32, so the stray equals sign is at 34; counting bytes would give 36,
  // since each ê takes two.
  const BadCase cases[] = {
      {"unknown class", "object frm: TTestForm\n  object lbl: TFoo\n  end\nend", 2, 3, "Classe desconhecida 'TFoo'"},
      {"unknown property", "object frm: TTestForm\n  object lbl: TTestControl\n    Captio = \"x\"\n  end\nend", 3, 5,
       "Propriedade desconhecida 'Captio' em TTestControl"},
      {"wrong kind: at the value", "object frm: TTestForm\n  Left = \"abc\"\nend", 2, 10,
       "Valor inválido: esperado um número inteiro, encontrado um texto"},
      {"wrong kind: boolean", "object frm: TTestForm\n  Visible = 1\nend", 2, 13,
       "Valor inválido: esperado True ou False"},
      {"setter without position: at the property", "object frm: TTestForm\n    Align = alFoo\nend", 2, 5,
       "Valor inválido 'alFoo' para Align"},
      {"setter failing otherwise: at the property", "object frm: TTestForm\n  Ratio = -0.5\nend", 2, 3,
       "Razão negativa"},
      {"reference of the form", "object frm: TTestForm\n  FocusControl = edtNada\nend", 2, 3,
       "Referência não resolvida 'edtNada'"},
      {"reference of an inner part", "object frm: TTestForm\n  object q: TTestQuery\n  end\n  FocusControl = q.Nada\nend", 4,
       3, "Referência não resolvida 'q.Nada'"},
      {"reference of a module", "object frm: TTestForm\n  FocusControl = dtmDBGeral.adcNada\nend", 2, 3,
       "Referência não resolvida 'dtmDBGeral.adcNada'"},
      {"method not found", "object frm: TTestForm\n  object b: TTestControl\n    OnClick = FooClick\n  end\nend", 3, 5,
       "Método não encontrado 'FooClick'"},
      {"method of another event type", "object frm: TTestForm\n  OnClick = BeforePesq\nend", 2, 3,
       "O método 'BeforePesq' não é compatível com o evento"},
      {"duplicate name", "object frm: TTestForm\n  object a: TTestControl\n  end\n  object A: TTestControl\n  end\nend", 4,
       3, "Já existe um componente com o nome 'A'"},
      {"unterminated block, told by indentation",
       "object frm: TTestForm\n  object lblMesIni: TTestControl\n    Left = 1\n  object b: TTestControl\n  end\nend\n", 2,
       3, "Bloco não terminado: falta 'end' para 'lblMesIni'"},
      {"unterminated root", "object frm: TTestForm\n  Left = 1\n", 1, 1, "Bloco não terminado: falta 'end' para 'frm'"},
      {"unterminated string", "object frm: TTestForm\n  Caption = \"abc\nend", 2, 13, "Texto não terminado: falta '\"'"},
      {"unterminated string list", "object frm: TTestForm\n  Lines = (\n  \"a\"\n", 2, 11,
       "Lista de textos não terminada: falta ')'"},
      {"unterminated collection item", "object frm: TTestForm\n  Params = <\n    item\n      Name = \"x\"\n", 3, 5,
       "Item não terminado: falta 'end'"},
      {"unterminated binary", "object frm: TTestForm\n  Glyph = {00 11\nend\n", 2, 11,
       "Dados binários não terminados: falta '}'"},
      {"bad hex digit", "object frm: TTestForm\n  Glyph = {00\n   1G}\nend", 3, 5,
       "Dígito hexadecimal inválido nos dados binários"},
      {"odd hex digits", "object frm: TTestForm\n  Glyph = {001}\nend", 2, 11, "Dados binários com número ímpar de dígitos"},
      {"missing equals", "object frm: TTestForm\n  Left 1\nend", 2, 8, "Esperado '=' depois de 'Left', encontrado o número 1"},
      {"missing value", "object frm: TTestForm\n  Left =\nend", 3, 1, "Esperado um valor, encontrado 'end'"},
      {"columns count characters, not bytes", "object frm: TTestForm\n  Caption = \"Mês de Competência\" = 3\nend", 2, 34,
       "Esperado uma propriedade, um componente ou 'end', encontrado '='"},
      {"unexpected character", "object frm: TTestForm\n  Left = @\nend", 2, 10, "Caractere inesperado '@'"},
      {"integer out of range", "object frm: TTestForm\n  Left = 99999999999999999999\nend", 2, 10,
       "Número fora do intervalo '99999999999999999999'"},
      {"set member not an identifier", "object frm: TTestForm\n  Font.Style = [fsBold, 3]\nend", 2, 25,
       "Esperado um elemento do conjunto, encontrado o número 3"},
      {"collection item unknown property",
       "object frm: TTestForm\n  Params = <\n    item\n      Nome = \"x\"\n    end>\nend", 4, 7,
       "Propriedade desconhecida 'Nome' em TTestParam"},
      {"inherited missing", "object frm: TTestForm\n  inherited lblNada: TTestControl\n  end\nend", 2, 3,
       "Componente herdado não encontrado 'lblNada'"},
      {"inherited of another class",
       "object frm: TTestForm\n  object q: TTestQuery\n  end\n  inherited q: TTestControl\n  end\nend", 4, 3,
       "O componente herdado 'q' é da classe TTestQuery, não TTestControl"},
      {"nesting a component that cannot hold it",
       "object frm: TTestForm\n  object q: TTestQuery\n    object c: TTestQuery\n    end\n  end\nend", 3, 5,
       "O componente 'c' (TTestQuery) não pode ficar dentro de 'q'"},
      {"root of another class", "object frm: TTestQuery\nend", 1, 1,
       "A definição é da classe 'TTestQuery', mas o componente é TTestForm"},
      {"text after the root", "object frm: TTestForm\nend\nLeft = 1", 3, 1,
       "Esperado o fim da definição, encontrado 'Left'"},
      {"not a block", "Left = 1", 1, 1, "Esperado 'object' ou 'inherited', encontrado 'Left'"},
      {"empty", "  # nothing\n", 2, 1, "Definição vazia"},
      {"position on the root", "object frm: TTestForm [1]\nend", 1, 23, "Posição '[n]' não se aplica ao componente raiz"},
      {"not UTF-8", "object frm: TTestForm\n  Caption = \"M\xEAs\"\nend", 2, 15, "Texto não está em UTF-8"},
      {"overlong form of '/'", "object frm: TTestForm\n  Caption = \"\xE0\x80\xAF\"\nend", 2, 14,
       "Texto não está em UTF-8"},
      {"overlong four-byte form", "object frm: TTestForm\n  Caption = \"\xF0\x8F\xBF\xBF\"\nend", 2, 14,
       "Texto não está em UTF-8"},
      {"surrogate", "object frm: TTestForm\n  Caption = \"a\xED\xA0\x80\"\nend", 2, 15, "Texto não está em UTF-8"},
      {"above U+10FFFF", "object frm: TTestForm\n  Caption = \"\xF4\x90\x80\x80\"\nend", 2, 14,
       "Texto não está em UTF-8"},
      {"lead byte beyond any code point", "object frm: TTestForm\n  Caption = \"\xF5\x80\x80\x80\"\nend", 2, 14,
       "Texto não está em UTF-8"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // The whole path is needed, as many cases are well formed and fail only when classes,
      // setters or references come into play.
      Build(c.text);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Bare(), c.message);
      EXPECT_EQ(e.Line(), c.line);
      EXPECT_EQ(e.Col(), c.col);
    }
  }
}

// A NUL byte is no punctuation and no text: it is refused where it stands,
// and the message around it stays whole.
TEST(Reader, ANulByteIsRefusedWithItsPosition) {
  TestModule dm;
  using namespace std::string_literals;
  // The text is a std::string built from literals with the s suffix, which keep their full length.
  // A const char* would end at the NUL, and the reader would not get to see it.
  const struct {
    const char* what;
    std::string text;
    int line, col;
  } cases[] = {
      {"where a value goes", "object frm: TTestForm\n  Left = \0\nend"s, 2, 10},
      {"inside a text", "object frm: TTestForm\n  Caption = \"a\0b\"\nend"s, 2, 15},
      {"inside a comment", "object frm: TTestForm\n  # \0\nend"s, 2, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Build(c.text);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      // The message spells the byte as a backslash and a zero, two printable characters.
      EXPECT_EQ(e.Bare(), "Caractere inesperado '\\0'");
      EXPECT_EQ(e.Line(), c.line);
      EXPECT_EQ(e.Col(), c.col);
      EXPECT_EQ(std::strlen(e.what()), std::string(e.what()).size());
    }
  }
}

// Nesting beyond what any form needs is refused at the block that goes too
// deep, long before the reader runs out of stack.
TEST(Reader, NestingIsRefusedBeyondItsLimit) {
  // The root counts as the first level, so depth levels need depth - 1 inner blocks and depth
  // closing ends. Each block opens on a line of its own, which makes the level equal to the line
  // number.
  auto nested = [](int depth) {
    std::string text = "object frm: TTestForm\n";
    for (int k = 1; k < depth; ++k) text += "object c" + std::to_string(k) + ": TTestControl\n";
    for (int k = 0; k < depth; ++k) text += "end\n";
    return text;
  };
  EXPECT_NO_THROW(Reader::Parse(nested(Reader::kMaxNesting)));
  // One level too many and far too many must give the same error at the same place, which shows
  // that reading stops at the first block beyond the limit.
  for (int depth : {Reader::kMaxNesting + 1, 40000}) {
    SCOPED_TRACE(depth);
    try {
      Reader::Parse(nested(depth));
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Bare(), "Componentes aninhados em mais de " + std::to_string(Reader::kMaxNesting) + " níveis");
      EXPECT_EQ(e.Line(), Reader::kMaxNesting + 1);
      EXPECT_EQ(e.Col(), 1);
    }
  }
}

// Collections nest inside values as deep as blocks do, and are refused the
// same way, at the collection that goes too deep (the 400 KB value of
// "< item Name = < item Name = ..." that once ran out of stack among them).
TEST(Reader, NestedCollectionsAreRefusedBeyondTheirLimit) {
  auto nested = [](int depth) {
    std::string text = "object frm: TTestForm\n  Items = ";
    for (int k = 0; k < depth; ++k) text += "< item Name = ";
    text += "1";
    for (int k = 0; k < depth; ++k) text += " end >";
    return text + "\nend\n";
  };
  EXPECT_NO_THROW(Reader::Parse(nested(Reader::kMaxValueNesting)));
  for (int depth : {Reader::kMaxValueNesting + 1, 30000}) {
    SCOPED_TRACE(depth);
    try {
      Reader::Parse(nested(depth));
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Bare(), "Coleções aninhadas em mais de " + std::to_string(Reader::kMaxValueNesting) + " níveis");
      EXPECT_EQ(e.Line(), 2);
      // The first collection opens in column 11, after the ten characters before it, and each
      // further level adds the 14 characters of "< item Name = ". The one numbered
      // kMaxValueNesting + 1 is therefore 14 * kMaxValueNesting columns further on.
      EXPECT_EQ(e.Col(), 11 + 14 * Reader::kMaxValueNesting);
    }
  }
}

// A definition and a quoted text just at their limits are read; one byte
// more is refused, the definition before any of it is parsed, the text where
// it starts.
TEST(Reader, DefinitionAndTextSizesAreBounded) {
  const std::string head = "object frm: TTestForm\n  Caption = \"";
  const std::string tail = "\"\nend\n";
  // The size is that of the text between the quotes. With the lines around it the definition must
  // still fit in kMaxDefinitionBytes, or the limit on the whole would be met before the one on the
  // text.
  auto withText = [&](size_t bytes) { return head + std::string(bytes, 'x') + tail; };
  EXPECT_NO_THROW(Reader::Parse(withText(Reader::kMaxStringBytes)));
  try {
    Reader::Parse(withText(Reader::kMaxStringBytes + 1));
    ADD_FAILURE() << "long text accepted";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Bare(), "Texto com mais de " + std::to_string(Reader::kMaxStringBytes) + " bytes");
    EXPECT_EQ(e.Line(), 2);
    // Column 13 is the opening quote, not the byte that goes over the limit.
    EXPECT_EQ(e.Col(), 13);
  }
  // Blank lines make up the rest: the definition itself stays small.
  const std::string body = "object frm: TTestForm\nend\n";
  // The size asked for must be at least that of body, because the subtraction is unsigned and
  // would wrap round to a huge count.
  auto padded = [&](size_t bytes) { return body + std::string(bytes - body.size(), '\n'); };
  EXPECT_NO_THROW(Reader::Parse(padded(Reader::kMaxDefinitionBytes)));
  try {
    Reader::Parse(padded(Reader::kMaxDefinitionBytes + 1));
    ADD_FAILURE() << "large definition accepted";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Bare(), "Definição de " + std::to_string(Reader::kMaxDefinitionBytes + 1) + " bytes, mais que o limite de " +
                            std::to_string(Reader::kMaxDefinitionBytes));
    EXPECT_EQ(e.Line(), 1);
  }
}

// A definition that fails halfway leaves components behind in the root only:
// deleting the root frees them all, and the module keeps its own.
TEST(Reader, AFailedDefinitionLeavesOnlyOwnedComponents) {
  TestModule dm;
  auto f = std::make_unique<TTestForm>(nullptr);
  // Parsing stays outside the expected throw: the text is well formed, and TFoo becomes an error
  // only when Apply looks the class up, after a, b and q have been created.
  auto def = Reader::Parse(
      "object frm: TTestForm\n  object a: TTestControl\n    object b: TTestControl\n    end\n  end\n"
      "  object q: TTestQuery\n    Connection = dtmDBGeral.adcGeral\n  end\n  object c: TFoo\n  end\nend");
  EXPECT_THROW(Reader::Apply(*f, def), EReadError);
  // The nested b must belong to the form as well, not to its parent a, or deleting the form would
  // not account for it.
  for (int k = 0; k < f->ComponentCount(); ++k) EXPECT_EQ(f->Components(k)->Owner(), f.get());
  f.reset();
  // The query had been given this connection before it was deleted. A reference carries no
  // ownership, so the target must still be there.
  EXPECT_NE(dm.module->FindComponent("adcGeral"), nullptr);
}

}  // namespace

namespace {

// Searches depth first, the block itself before its children, and gives the first exact match or
// null. The pointer leads into the tree passed in and is good for as long as that tree lives
// unchanged.
const TDefComponent* FindBlock(const TDefComponent& b, const std::string& name) {
  if (b.name == name) return &b;
  for (const auto& c : b.children)
    if (const TDefComponent* r = FindBlock(c, name)) return r;
  return nullptr;
}

// Looks at the block's own properties, not at those of its children, and returns a pointer into
// the tree, or null when the property is not set.
const TDefValue* FindValue(const TDefComponent& b, const std::string& prop) {
  for (const auto& p : b.props)
    if (p.name == prop) return &p.value;
  return nullptr;
}

// The screen's own definition uses every kind of value; it must read as
// written, whatever the classes behind it do with the values.
TEST(Reader, TheBillingSummaryDefinitionParses) {
  // Opened as binary so that the bytes and line ends reach the reader unconverted.
  std::ifstream in(std::string(TEST_SOURCE_DIR) + "/screen/TfrmResumoFat.form", std::ios::binary);
  if (!in) GTEST_SKIP() << "screen definition not in this tree";
  std::stringstream ss;
  ss << in.rdbuf();
  TDefComponent def = Reader::Parse(ss.str());
  EXPECT_EQ(def.mode, TDefComponent::Mode::Inherited);
  EXPECT_EQ(def.className, "TfrmResumoFat");

  const TDefComponent* msg = FindBlock(def, "msgMensagens");
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(FindValue(*msg, "Top")->AsInteger(), 65483);

  const TDefComponent* qry = FindBlock(def, "qryFilial");
  ASSERT_NE(qry, nullptr);
  const auto& ib = FindValue(*qry, "SQL_IB")->AsStringList();
  ASSERT_EQ(ib.size(), 11u);
  EXPECT_EQ(ib[9], "");
  EXPECT_EQ(ib[10], " ");
  // Nothing is resolved by Parse, so the reference is still the identifier as written, and the
  // module it names need not exist.
  EXPECT_EQ(FindValue(*qry, "ADOConnection")->AsIdent(), "dtmDBGeral.adcGeral");
  EXPECT_EQ(FindValue(*qry, "ParamData")->AsCollection().size(), 1u);

  const TDefComponent* lbl = FindBlock(def, "lblMesIni");
  ASSERT_NE(lbl, nullptr);
  // The position in brackets after the class name is kept in the block for Apply to use.
  EXPECT_EQ(lbl->childPos, 1);
  EXPECT_EQ(FindValue(*lbl, "Caption")->AsString(), "Mês de Competência");
  EXPECT_EQ(FindValue(*lbl, "Font.Style")->AsSet(), (std::vector<std::string>{"fsBold"}));

  const TDefComponent* btp = FindBlock(def, "btpFilial");
  ASSERT_NE(btp, nullptr);
  const auto& glyph = FindValue(*btp, "Glyph")->AsBinary();
  // Stops the test here if the data is too short, since the next two checks index into it. They
  // expect the two letters that open a Windows bitmap.
  ASSERT_GE(glyph.size(), 2u);
  EXPECT_EQ(glyph[0], 'B');
  EXPECT_EQ(glyph[1], 'M');
}

}  // namespace
