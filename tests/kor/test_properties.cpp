// The property declarations of the toolkit, the database layer and the shared
// components, read from definition text onto real components: one rule for
// names (case does not matter), one message for a name that is not there,
// and current values that read back as themselves.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Adoibquery.h"
#include "Dateeditplus.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "KorTestApp.h"
#include "Reader.h"
#include "StdCtrls.h"

namespace {

// A form holding one component of cls with the given property lines.
std::unique_ptr<TForm> Build(const std::string& cls, const std::string& props) {
  EnsureApplication();
  // The packages register their classes when loaded; naming one of each
  // keeps them on the program's list.
  (void)TADOIBQuery::StaticClassInfo();
  (void)TDateEditPlus::StaticClassInfo();
  auto f = std::make_unique<TForm>(nullptr);
  Reader::Apply(*f, Reader::Parse("object f: TForm\n  object c: " + cls + "\n" + props + "  end\nend\n"));
  return f;
}

std::string Current(const TComponent& c, const std::string& prop) {
  for (const auto& [name, text] : Classes::CurrentValues(c))
    if (name == prop) return text;
  return "(sem valor)";
}

struct CaseRule {
  const char* cls;
  const char* line;  // as a person may type it
  const char* prop;
  const char* current;  // as the component has it afterwards
};

TEST(Properties, NamesOfEnumerationsSetsColoursAndBooleansIgnoreCase) {
  const CaseRule cases[] = {
      {"TPanel", "Align = alclient", "Align", "alClient"},
      {"TADOIBQuery", "ADOCursorLocation = clUseclient", "ADOCursorLocation", "clUseClient"},
      {"TADOIBQuery", "ADOLockType = LTREADONLY", "ADOLockType", "ltReadOnly"},
      {"TADOIBQuery", "ADOExecuteOptions = [eoasyncfetch]", "ADOCacheSize", "1"},
      {"TADOIBQuery", "ParamData = <item Name = \"P\" DataType = ftstring ParamType = ptinput end>", "ParamData",
       "<item Name = \"P\" DataType = ftString ParamType = ptInput end>"},
      {"TLabel", "Alignment = tacenter", "Alignment", "taCenter"},
      {"TLabel", "Font.Style = [fsbold, FSITALIC]", "Font.Style", "[fsBold, fsItalic]"},
      {"TLabel", "Font.Charset = ansi_charset", "Font.Charset", "ANSI_CHARSET"},
      {"TPanel", "Color = clwindow", "Color", "clWindow"},
      {"TPanel", "BevelOuter = BVNONE", "BevelOuter", "bvNone"},
      {"TDateEditPlus", "EditStyle = desbutton", "EditStyle", "desButton"},
      {"TDateEditPlus", "ShowDia = TRUE", "ShowDia", "True"},
      {"TComboBox", "Style = csdropdownlist", "Style", "csDropDownList"},
  };
  for (const CaseRule& c : cases) {
    SCOPED_TRACE(c.line);
    auto f = Build(c.cls, std::string("    ") + c.line + "\n");
    EXPECT_EQ(Current(*f->FindComponent("c"), c.prop), c.current);
  }
}

TEST(Properties, AnUnknownNameIsRefusedAlikeInEveryPackage) {
  const struct {
    const char* cls;
    const char* line;
    const char* message;
  } cases[] = {
      {"TPanel", "Align = alMiddle", "Valor inválido 'alMiddle' para Align"},
      {"TADOIBQuery", "ADOCursorLocation = clUseNowhere", "Valor inválido 'clUseNowhere' para ADOCursorLocation"},
      {"TADOIBQuery", "ADOExecuteOptions = [eoLater]", "Valor inválido 'eoLater' para ADOExecuteOptions"},
      {"TLabel", "Font.Style = [fsBold, fsShadow]", "Valor inválido 'fsShadow' para Font.Style"},
      {"TDateEditPlus", "EditStyle = desSpinner", "Valor inválido 'desSpinner' para EditStyle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    try {
      Build(c.cls, std::string("    ") + c.line + "\n");
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Bare(), c.message);
      EXPECT_EQ(e.Line(), 3);  // the property's line
    }
  }
}

// Whatever a component's properties are now, written as a definition they
// give a component with the same values: the writers speak the readers'
// language.
TEST(Properties, CurrentValuesReadBackAsThemselves) {
  const char* control = "    Font.Style = [fsUnderline]\n    Color = 12345\n    Caption = \"Fim \\\"do\\\" mês\"\n";
  const struct {
    const char* cls;
    const char* props;
  } cases[] = {{"TPanel", control}, {"TLabel", control}, {"TGroupBox", control},
               {"TComboBox", "    Items.Strings = (\"a\" \"b\")\n    ItemIndex = 1\n"},
               {"TDateEditPlus", "    ShowDia = False\n    ValidDateColor = clRed\n"},
               {"TBevel", "    Shape = bsTopLine\n"},
               {"TADOIBQuery", "    ADOLockType = ltReadOnly\n    SQL = (\"SELECT 1\" \"\")\n"}};
  for (const auto& [cls, props] : cases) {
    SCOPED_TRACE(cls);
    auto first = Build(cls, props);
    std::string lines;
    auto values = Classes::CurrentValues(*first->FindComponent("c"));
    for (const auto& [prop, text] : values)
      // References name nothing here; empty images are no BMP to read.
      if (!text.empty() && text != "{0 bytes}") lines += "    " + prop + " = " + text + "\n";
    auto second = Build(cls, lines);
    EXPECT_EQ(Classes::CurrentValues(*second->FindComponent("c")), values) << lines;
  }
}

}  // namespace
