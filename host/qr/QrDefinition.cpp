// Reading report definitions: the block syntax of the form definitions
// (Reader::Parse), interpreted here with the report's own vocabulary.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "Connection.h"
#include "ParamData.h"
#include "Properties.h"
#include "Qrreport.h"
#include "Reader.h"
#include "Sysutils.h"

namespace Qrreport {
namespace {

using Sysutils::SameText;

[[noreturn]] void Fail(const std::string& msg, int line, int col) { throw EReadError(msg, line, col); }

// Each block's properties are declared once, on the typed property API, and
// read by its types: unknown names are refused where they stand, so a
// misspelt property never goes unnoticed, and a value reads and fails as it
// would in a form.
struct LinesType {
  static constexpr TPropInfo::Phase phase = TPropInfo::Phase::Value;
  // A text or a list of texts.
  std::vector<std::string> Read(const TDefValue& v, TReadContext&, const std::string&) const {
    // A lone string is read as a list of one, so both ways of writing it reach the setter in the
    // same form.
    if (v.kind == TDefValue::Kind::String) return {v.s};
    return v.AsStringList();
  }
};

// For values written as a bare identifier, such as the name of a query, rather than as quoted
// text. The reference returned points into the parsed value and lives no longer than it does.
struct IdentType {
  static constexpr TPropInfo::Phase phase = TPropInfo::Phase::Value;
  const std::string& Read(const TDefValue& v, TReadContext&, const std::string&) const { return v.AsIdent(); }
};

// The table is built on the first call and shared afterwards; initialisation of a local static is
// thread-safe. Enum setters receive the position of the name in their list, so k == 1 is
// poLandscape, and reordering the names would change what a definition means.
const TRecordProps<TReportDef>& ReportProps() {
  static const TRecordProps<TReportDef> props = [] {
    TRecordProps<TReportDef> p("TReport");
    p.Field("Title", &TReportDef::title)
        .Field("Company", &TReportDef::company)
        .Field("Header", &TReportDef::header, LinesType())
        .Field("DataSet", &TReportDef::dataSet, IdentType())
        .Field("SummaryCaption", &TReportDef::summary)
        .Field("EmptyText", &TReportDef::emptyText)
        .Prop("FontSize", FloatType(),
              [](TReportDef& r, double pt) {
                if (pt < 5 || pt > 14) throw EReadError("Tamanho de fonte inválido: use de 5 a 14 pontos");
                r.fontSize = pt;
              })
        .Prop("Orientation", EnumType({"poPortrait", "poLandscape"}),
              [](TReportDef& r, int k) { r.landscape = k == 1; });
    return p;
  }();
  return props;
}

const TRecordProps<TQueryDef>& QueryProps() {
  static const TRecordProps<TQueryDef> props = [] {
    TRecordProps<TQueryDef> p("TReportQuery");
    p.Field("SQL", &TQueryDef::sql)
        .Field("SQL_IB", &TQueryDef::sqlIB)
        .Field("SQL_PG", &TQueryDef::sqlPG)
        // The forms' own vocabulary; the report keeps each parameter's name
        // and type, and binds the values its screen gives.
        .Prop("ParamData", ParamDataType(), [](TQueryDef& q, const TParams& ps) {
          // Appended as declared, without looking for a name given twice; BuildParams merges
          // repeated names later.
          for (int k = 0; k < ps.Count(); ++k) q.params.emplace_back(ps.Items(k).Name(), ps.Items(k).DataType());
        });
    return p;
  }();
  return props;
}

// A format that is neither a number mask nor a date pattern would print the
// raw value; better to say so while the definition is read.
const std::string& CheckedFormat(const std::string& f) {
  // An empty format is allowed and means that none was given.
  if (!f.empty() && !IsDatePattern(f) && !IsNumberMask(f))
    throw EReadError("Formato inválido '" + f + "': use uma máscara de número (\"#.##0,00\") ou de data (\"dd/mm/yyyy\")");
  // Returns its own argument, so the caller must copy it while that string is alive, as both
  // setters do by assigning it.
  return f;
}

// Alignment and Total map list positions to enum values by hand, so a name added to either list
// needs its own case in the lambda beside it, or it falls into the last one.
const TRecordProps<TColumnDef>& ColumnProps() {
  static const TRecordProps<TColumnDef> props = [] {
    TRecordProps<TColumnDef> p("TReportColumn");
    p.Field("Field", &TColumnDef::field)
        .Field("Caption", &TColumnDef::caption)
        .Prop("Width", FloatType(),
              [](TColumnDef& c, double mm) {
                if (mm < 0 || mm > 400) throw EReadError("Largura inválida para 'Width': use milímetros entre 0 e 400");
                c.width = mm;
              })
        .Prop("Alignment", EnumType({"taLeftJustify", "taCenter", "taRightJustify"}),
              [](TColumnDef& c, int k) { c.align = k == 0 ? TAlign::Left : k == 1 ? TAlign::Center : TAlign::Right; })
        .Prop("Format", StringType(), [](TColumnDef& c, const std::string& f) { c.format = CheckedFormat(f); })
        .Prop("Total", EnumType({"tkNone", "tkSum", "tkCount"}),
              [](TColumnDef& c, int k) { c.total = k == 0 ? TTotal::None : k == 1 ? TTotal::Sum : TTotal::Count; });
    return p;
  }();
  return props;
}

// A missing Field is not noticed here, since the table sees just the properties that are present;
// Interpret tests for it after the read.
const TRecordProps<TGroupDef>& GroupProps() {
  static const TRecordProps<TGroupDef> props = [] {
    TRecordProps<TGroupDef> p("TReportGroup");
    p.Field("Field", &TGroupDef::field)
        .Field("Header", &TGroupDef::header)
        .Field("Footer", &TGroupDef::footer)
        .Field("NewPage", &TGroupDef::newPage);
    return p;
  }();
  return props;
}

const TRecordProps<TChartDef>& ChartProps() {
  static const TRecordProps<TChartDef> props = [] {
    TRecordProps<TChartDef> p("TReportChart");
    p.Prop("Kind", EnumType({"ckColumns", "ckBars"}),
           [](TChartDef& c, int k) { c.kind = k == 0 ? TChartKind::Columns : TChartKind::Bars; })
        .Field("Title", &TChartDef::title)
        .Field("Category", &TChartDef::category)
        .Field("Value", &TChartDef::value)
        .Field("Label", &TChartDef::label)
        .Prop("CategoryFormat", StringType(),
              [](TChartDef& c, const std::string& f) { c.categoryFormat = CheckedFormat(f); })
        .Prop("Limit", FloatType(),
              [](TChartDef& c, double v) {
                // Read as a floating value so that 2.5 is refused with a message of its own
                // instead of being cut to 2; after these tests the cast is exact.
                if (v < 0 || v > 200 || v != std::floor(v))
                  throw EReadError("Limite inválido: use um número inteiro de 0 a 200");
                c.limit = static_cast<int>(v);
              })
        .Field("RestCaption", &TChartDef::restCaption)
        .Field("MeanCaption", &TChartDef::meanCaption)
        .Prop("Period", LinesType(), [](TChartDef& c, const std::vector<std::string>& names) {
          // Exactly two names, the start first. Whether such parameters exist is not tested here;
          // when one is absent or null at run time, Qrchart::Data draws one point per row.
          if (names.size() != 2) throw EReadError("Period leva dois parâmetros: ( \"P_INICIO\" \"P_FIM\" )");
          c.periodFrom = names[0];
          c.periodTo = names[1];
        });
    return p;
  }();
  return props;
}

// A chart draws two of the report's columns, which the spreadsheet's chart
// refers to as well.
void CheckChart(const TReportDef& r, const TChartDef& c) {
  for (const auto* f : {&c.category, &c.value}) {
    // Comparing addresses tells which of the two members the loop is on, and so which property the
    // message names.
    if (f->empty()) Fail("O gráfico '" + c.name + "' não tem " + (f == &c.value ? "Value" : "Category"), c.line, c.col);
    // Names are compared without regard to case, as TResult::Column does when the chart later
    // looks the field up.
    bool found = false;
    for (const TColumnDef& col : r.columns) found = found || SameText(col.field, *f);
    if (!found) Fail("O campo '" + *f + "' do gráfico '" + c.name + "' não é uma coluna do relatório", c.line, c.col);
  }
  // Tested once the whole block has been read, because Limit may be written before Kind.
  if (c.limit > 0 && c.kind != TChartKind::Bars) Fail("Limit vale só para ckBars", c.line, c.col);
}

// Printable width of the page in millimetres (margins of 15 mm).
double UsableWidth(bool landscape) { return (landscape ? 297.0 : 210.0) - 30.0; }

// Reads the root's properties, then its child blocks in any order, and last checks what involves
// several blocks. A chart may therefore stand before the columns it draws. The first failure
// throws, so a report that is returned has passed every check.
TReportDef Interpret(const TDefComponent& root) {
  TReportDef r;
  if (root.mode != TDefComponent::Mode::Object) Fail("Um relatório começa por 'object'", root.line, root.col);
  if (!SameText(root.className, "TReport"))
    Fail("Esperada a classe TReport, encontrada '" + root.className + "'", root.line, root.col);
  r.name = root.name;
  ReportProps().Read(r, root.props);
  for (const TDefComponent& b : root.children) {
    if (b.mode != TDefComponent::Mode::Object) Fail("Use 'object' dentro de um relatório", b.line, b.col);
    // Blocks are one level deep; the error points at the first nested block, not at its parent.
    if (!b.children.empty())
      Fail("'" + b.name + "' não pode conter outros componentes", b.children[0].line, b.children[0].col);
    if (SameText(b.className, "TReportQuery")) {
      TQueryDef q;
      // The position is kept in the definition so that a later error, such as a chart field absent
      // from the result, can still point at the block.
      q.name = b.name;
      q.line = b.line;
      q.col = b.col;
      QueryProps().Read(q, b.props);
      // SQL_PG by itself does not satisfy this: a query needs SQL or SQL_IB.
      if (q.sql.empty() && q.sqlIB.empty()) Fail("A consulta '" + q.name + "' não tem SQL nem SQL_IB", b.line, b.col);
      r.queries.push_back(std::move(q));
    } else if (SameText(b.className, "TReportColumn")) {
      TColumnDef c;
      c.name = b.name;
      c.line = b.line;
      c.col = b.col;
      ColumnProps().Read(c, b.props);
      if (c.field.empty()) Fail("A coluna '" + c.name + "' não tem Field", b.line, b.col);
      r.columns.push_back(std::move(c));
    } else if (SameText(b.className, "TReportGroup")) {
      TGroupDef g;
      g.name = b.name;
      g.line = b.line;
      g.col = b.col;
      GroupProps().Read(g, b.props);
      if (g.field.empty()) Fail("O grupo '" + g.name + "' não tem Field", b.line, b.col);
      r.groups.push_back(std::move(g));
    } else if (SameText(b.className, "TReportChart")) {
      // Tested before the second chart is read, so the message concerns the extra block and not
      // its properties.
      if (r.chart) Fail("Um relatório tem um gráfico só", b.line, b.col);
      TChartDef c;
      c.name = b.name;
      c.line = b.line;
      c.col = b.col;
      ChartProps().Read(c, b.props);
      r.chart = std::move(c);
    } else {
      Fail("Classe desconhecida '" + b.className + "': use TReportQuery, TReportGroup, TReportColumn ou TReportChart",
           b.line, b.col);
    }
  }
  // These wait until the loop is over, as a block may come anywhere, and point at the root because
  // there is no better place for something absent.
  if (r.title.empty()) Fail("O relatório não tem Title", root.line, root.col);
  if (r.queries.empty()) Fail("O relatório não tem consulta (TReportQuery)", root.line, root.col);
  if (r.columns.empty()) Fail("O relatório não tem colunas (TReportColumn)", root.line, root.col);
  if (r.chart) CheckChart(r, *r.chart);
  if (r.dataSet.empty()) {
    // Without a DataSet the first query in the definition supplies the rows; the list was found
    // not empty above.
    r.dataSet = r.queries.front().name;
  } else {
    bool found = false;
    for (const TQueryDef& q : r.queries) found = found || SameText(q.name, r.dataSet);
    if (!found) {
      // The report keeps the name but not where it was written, so the root's properties are
      // searched again to place the error on the value itself.
      for (const TDefProperty& p : root.props)
        if (SameText(p.name, "DataSet")) Fail("DataSet '" + r.dataSet + "' não é uma consulta do relatório", p.value.line, p.value.col);
    }
  }
  // Columns of 100, 60 and 30 mm add up to 190: too wide for a portrait page, with 180 usable, but
  // fine on a landscape one, with 267. The root's properties were read first, so the orientation
  // is already known.
  double fixed = 0;
  for (const TColumnDef& c : r.columns) fixed += c.width;
  double usable = UsableWidth(r.landscape);
  // The small tolerance lets through widths that fill the page exactly but whose floating sum ends
  // a hair above it.
  if (fixed > usable + 1e-6) {
    // There is at least one column, as tested above, so back() is valid.
    const TColumnDef& last = r.columns.back();
    Fail("As colunas somam " + FormatNumber(fixed, 0, false) + " mm, mais que a largura útil da página (" +
             FormatNumber(usable, 0, false) + " mm)",
         last.line, last.col);
  }
  return r;
}

}  // namespace

namespace {
// The texts that reach a page, checked on the parsed tree before anything
// is made of them.
void CheckPageTexts(const TDefComponent& b) {
  // Matched by property name alone, whatever class the block has. A new property whose text is
  // printed must be added here to come under the limit.
  static const char* const kShown[] = {"Title", "Header", "Footer", "Caption", "SummaryCaption", "EmptyText"};
  auto chars = [](const std::string& s) {
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  };
  for (const TDefProperty& p : b.props) {
    bool shown = false;
    for (const char* n : kShown) shown = shown || SameText(p.name, n);
    if (!shown) continue;
    // Pointers into the parsed tree, which is not changed here, so long texts are not copied. A
    // value that is neither a string nor a list of strings adds nothing and is left to the typed
    // read.
    std::vector<const std::string*> texts;
    if (p.value.kind == TDefValue::Kind::String) texts.push_back(&p.value.s);
    if (p.value.kind == TDefValue::Kind::StringList)
      for (const std::string& l : p.value.list) texts.push_back(&l);
    // Each line of a list is measured by itself; the limit does not apply to their sum.
    for (const std::string* t : texts)
      if (chars(*t) > kMaxPageTextChars)
        Fail(p.name + " com " + std::to_string(chars(*t)) + " caracteres, mais que os " +
                 std::to_string(kMaxPageTextChars) + " que uma página mostra",
             p.value.line, p.value.col);
  }
  // Goes down to any depth, since this runs before Interpret refuses nested blocks.
  for (const TDefComponent& c : b.children) CheckPageTexts(c);
}
}  // namespace

// Adds the file name to read errors from all three steps and keeps their line and column.
// Exceptions of other types pass through unchanged. The file argument serves for messages and
// r.file; nothing is opened here.
TReportDef Parse(std::string_view text, const std::string& file) {
  try {
    const TDefComponent root = Reader::Parse(text);
    CheckPageTexts(root);
    TReportDef r = Interpret(root);
    r.file = file;
    return r;
  } catch (const EReadError& e) {
    throw EReadError(e.Bare() + " no relatório '" + file + "'", e.Line(), e.Col());
  }
}

TReportDef Load(const std::string& path) {
  // Told before a byte is read: what is not a regular file (a FIFO would
  // wait for a writer), or is too large to be a definition.
  std::error_code ec;
  // The error_code forms do not throw on a file system error. A path that is missing or cannot be
  // examined goes past both tests and fails at the open below, with that message.
  const auto status = std::filesystem::status(path, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    throw EReadError("O relatório '" + path + "' não é um arquivo comum");
  if (!ec && std::filesystem::is_regular_file(status)) {
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > Reader::kMaxDefinitionBytes)
      throw EReadError("O relatório '" + path + "' tem " + std::to_string(size) + " bytes, mais que o limite de " +
                       std::to_string(Reader::kMaxDefinitionBytes));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EReadError("Não foi possível ler o relatório '" + path + "'");
  std::ostringstream ss;
  // An empty file sets failbit on ss, which is harmless here: the text stays empty and goes to
  // Parse as such.
  ss << in.rdbuf();
  return Parse(ss.str(), path);
}

// Starts from an empty list, so values must be set after this call; those set earlier are lost.
void BuildParams(const TReportDef& def, TParams& params) {
  params.Clear();
  auto add = [&](const std::string& name, TFieldType t) {
    if (TParam* p = params.FindParam(name)) {
      // The first known type wins, and an unknown one is filled in later. A name found just in the
      // first query's SQL starts as ftUnknown and takes its type if the second query declares it.
      if (p->DataType() == ftUnknown) p->SetDataType(t);
      return;
    }
    params.Add(name, t, ptInput);
  };
  for (const TQueryDef& q : def.queries) {
    // Declared parameters go in before the SQL is scanned, so names the scan finds again keep
    // their declared type.
    for (const auto& [name, type] : q.params) add(name, type);
    // All three texts are scanned, so the list covers the parameters of every variant, whichever
    // is run.
    for (const auto* text : {&q.sql, &q.sqlIB, &q.sqlPG}) {
      std::string joined;
      // The line break keeps the last word of a line apart from the first of the next, and ends a
      // "--" comment where its line ends.
      for (const std::string& l : *text) joined += l + "\n";
      for (const std::string& n : Db::ParseSQL(joined).names) add(n, ftUnknown);
    }
  }
}

// Ignores case and returns the first match when two columns share a name. A caller must test for
// -1 before using the result as an index.
int TResult::Column(const std::string& name) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (SameText(columns[i], name)) return static_cast<int>(i);
  return -1;
}

}  // namespace Qrreport
