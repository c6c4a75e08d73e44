// Reading report definitions: the block syntax of the form definitions
// (Reader::Parse), interpreted here with the report's own vocabulary.
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "Connection.h"
#include "Properties.h"
#include "Qrreport.h"
#include "Reader.h"
#include "Sysutils.h"

namespace Qrreport {
namespace {

using Sysutils::SameText;

[[noreturn]] void Fail(const std::string& msg, int line, int col) { throw EReadError(msg, line, col); }

// Each property is read by one of these; unknown names are refused where
// they stand, so a misspelt property never goes unnoticed.
template <class T>
using Setter = void (*)(T&, const TDefProperty&);

template <class T, size_t N>
void ReadProps(T& target, const std::vector<TDefProperty>& props, const std::pair<const char*, Setter<T>> (&table)[N],
               const char* cls) {
  for (const TDefProperty& p : props) {
    bool found = false;
    for (const auto& [name, set] : table)
      if (SameText(p.name, name)) {
        set(target, p);
        found = true;
        break;
      }
    if (!found) Fail("Propriedade desconhecida '" + p.name + "' em " + cls, p.line, p.col);
  }
}

std::vector<std::string> Lines(const TDefProperty& p) {
  if (p.value.kind == TDefValue::Kind::String) return {p.value.s};
  return p.value.AsStringList();
}

double Millimetres(const TDefProperty& p) {
  double v = p.value.AsFloat();
  if (v < 0 || v > 400) Fail("Largura inválida para '" + p.name + "': use milímetros entre 0 e 400", p.value.line, p.value.col);
  return v;
}

// Report definitions name their enumerations as the form definitions do:
// without regard to case, through the component model's one comparison.
template <class E, size_t N>
E NamedValue(const TDefValue& v, const std::pair<const char*, E> (&names)[N], const std::string& failure) {
  std::vector<std::string> all;
  for (const auto& n : names) all.emplace_back(n.first);
  int k = Classes::NameIndex(all, v.AsIdent());
  if (k < 0) Fail(failure, v.line, v.col);
  return names[k].second;
}

TAlign AlignOf(const TDefProperty& p) {
  static const std::pair<const char*, TAlign> names[] = {
      {"taLeftJustify", TAlign::Left}, {"taCenter", TAlign::Center}, {"taRightJustify", TAlign::Right}};
  return NamedValue(p.value, names,
                    "Alinhamento inválido '" + p.value.s + "': use taLeftJustify, taCenter ou taRightJustify");
}

TTotal TotalOf(const TDefProperty& p) {
  static const std::pair<const char*, TTotal> names[] = {
      {"tkNone", TTotal::None}, {"tkSum", TTotal::Sum}, {"tkCount", TTotal::Count}};
  return NamedValue(p.value, names, "Total inválido '" + p.value.s + "': use tkNone, tkSum ou tkCount");
}

TFieldType TypeOf(const TDefValue& v) {
  static const std::pair<const char*, TFieldType> names[] = {{"ftUnknown", ftUnknown}, {"ftString", ftString},
                                                              {"ftInteger", ftInteger}, {"ftFloat", ftFloat},
                                                              {"ftDateTime", ftDateTime}, {"ftDate", ftDateTime},
                                                              {"ftBoolean", ftBoolean}};
  return NamedValue(v, names, "Tipo de parâmetro inválido '" + v.s + "'");
}

void CheckFormat(const TDefProperty& p) {
  // A format that is neither a number mask nor a date pattern would print
  // the raw value; better to say so while the definition is read.
  const std::string& f = p.value.AsString();
  if (f.empty()) return;
  if (!IsDatePattern(f) && !IsNumberMask(f))
    Fail("Formato inválido '" + f + "': use uma máscara de número (\"#.##0,00\") ou de data (\"dd/mm/yyyy\")",
         p.value.line, p.value.col);
}

const std::pair<const char*, Setter<TReportDef>> kReportProps[] = {
    {"Title", [](TReportDef& r, const TDefProperty& p) { r.title = p.value.AsString(); }},
    {"Company", [](TReportDef& r, const TDefProperty& p) { r.company = p.value.AsString(); }},
    {"Header", [](TReportDef& r, const TDefProperty& p) { r.header = Lines(p); }},
    {"DataSet", [](TReportDef& r, const TDefProperty& p) { r.dataSet = p.value.AsIdent(); }},
    {"SummaryCaption", [](TReportDef& r, const TDefProperty& p) { r.summary = p.value.AsString(); }},
    {"EmptyText", [](TReportDef& r, const TDefProperty& p) { r.emptyText = p.value.AsString(); }},
    {"FontSize",
     [](TReportDef& r, const TDefProperty& p) {
       r.fontSize = p.value.AsFloat();
       if (r.fontSize < 5 || r.fontSize > 14) Fail("Tamanho de fonte inválido: use de 5 a 14 pontos", p.value.line, p.value.col);
     }},
    {"Orientation",
     [](TReportDef& r, const TDefProperty& p) {
       const std::string& s = p.value.AsIdent();
       if (SameText(s, "poPortrait")) r.landscape = false;
       else if (SameText(s, "poLandscape")) r.landscape = true;
       else Fail("Orientação inválida '" + s + "': use poPortrait ou poLandscape", p.value.line, p.value.col);
     }},
};

const std::pair<const char*, Setter<TQueryDef>> kQueryProps[] = {
    {"SQL", [](TQueryDef& q, const TDefProperty& p) { q.sql = p.value.AsStringList(); }},
    {"SQL_IB", [](TQueryDef& q, const TDefProperty& p) { q.sqlIB = p.value.AsStringList(); }},
    {"SQL_PG", [](TQueryDef& q, const TDefProperty& p) { q.sqlPG = p.value.AsStringList(); }},
    {"ParamData",
     [](TQueryDef& q, const TDefProperty& p) {
       for (const TDefItem& item : p.value.AsCollection()) {
         std::string name;
         TFieldType type = ftUnknown;
         for (const TDefProperty& ip : item.props) {
           if (SameText(ip.name, "Name")) name = ip.value.AsString();
           else if (SameText(ip.name, "DataType")) type = TypeOf(ip.value);
           else if (SameText(ip.name, "ParamType")) ip.value.AsIdent();
           else Fail("Propriedade desconhecida '" + ip.name + "' em item de ParamData", ip.line, ip.col);
         }
         if (name.empty()) Fail("Item de ParamData sem Name", item.line, item.col);
         q.params.emplace_back(name, type);
       }
     }},
};

const std::pair<const char*, Setter<TColumnDef>> kColumnProps[] = {
    {"Field", [](TColumnDef& c, const TDefProperty& p) { c.field = p.value.AsString(); }},
    {"Caption", [](TColumnDef& c, const TDefProperty& p) { c.caption = p.value.AsString(); }},
    {"Width", [](TColumnDef& c, const TDefProperty& p) { c.width = Millimetres(p); }},
    {"Alignment", [](TColumnDef& c, const TDefProperty& p) { c.align = AlignOf(p); }},
    {"Format",
     [](TColumnDef& c, const TDefProperty& p) {
       CheckFormat(p);
       c.format = p.value.AsString();
     }},
    {"Total", [](TColumnDef& c, const TDefProperty& p) { c.total = TotalOf(p); }},
};

const std::pair<const char*, Setter<TGroupDef>> kGroupProps[] = {
    {"Field", [](TGroupDef& g, const TDefProperty& p) { g.field = p.value.AsString(); }},
    {"Header", [](TGroupDef& g, const TDefProperty& p) { g.header = p.value.AsString(); }},
    {"Footer", [](TGroupDef& g, const TDefProperty& p) { g.footer = p.value.AsString(); }},
    {"NewPage", [](TGroupDef& g, const TDefProperty& p) { g.newPage = p.value.AsBoolean(); }},
};

const std::pair<const char*, Setter<TChartDef>> kChartProps[] = {
    {"Kind",
     [](TChartDef& c, const TDefProperty& p) {
       static const std::pair<const char*, TChartKind> names[] = {{"ckColumns", TChartKind::Columns},
                                                                  {"ckBars", TChartKind::Bars}};
       c.kind = NamedValue(p.value, names, "Tipo de gráfico inválido '" + p.value.s + "': use ckColumns ou ckBars");
     }},
    {"Title", [](TChartDef& c, const TDefProperty& p) { c.title = p.value.AsString(); }},
    {"Category", [](TChartDef& c, const TDefProperty& p) { c.category = p.value.AsString(); }},
    {"Value", [](TChartDef& c, const TDefProperty& p) { c.value = p.value.AsString(); }},
    {"Label", [](TChartDef& c, const TDefProperty& p) { c.label = p.value.AsString(); }},
    {"CategoryFormat",
     [](TChartDef& c, const TDefProperty& p) {
       CheckFormat(p);
       c.categoryFormat = p.value.AsString();
     }},
    {"Limit",
     [](TChartDef& c, const TDefProperty& p) {
       const double v = p.value.AsFloat();
       if (v < 0 || v > 200 || v != std::floor(v))
         Fail("Limite inválido: use um número inteiro de 0 a 200", p.value.line, p.value.col);
       c.limit = static_cast<int>(v);
     }},
    {"RestCaption", [](TChartDef& c, const TDefProperty& p) { c.restCaption = p.value.AsString(); }},
    {"MeanCaption", [](TChartDef& c, const TDefProperty& p) { c.meanCaption = p.value.AsString(); }},
    {"Period",
     [](TChartDef& c, const TDefProperty& p) {
       const std::vector<std::string> names = p.value.AsStringList();
       if (names.size() != 2)
         Fail("Period leva dois parâmetros: ( \"P_INICIO\" \"P_FIM\" )", p.value.line, p.value.col);
       c.periodFrom = names[0];
       c.periodTo = names[1];
     }},
};

// A chart draws two of the report's columns, which the spreadsheet's chart
// refers to as well.
void CheckChart(const TReportDef& r, const TChartDef& c) {
  for (const auto* f : {&c.category, &c.value}) {
    if (f->empty()) Fail("O gráfico '" + c.name + "' não tem " + (f == &c.value ? "Value" : "Category"), c.line, c.col);
    bool found = false;
    for (const TColumnDef& col : r.columns) found = found || SameText(col.field, *f);
    if (!found) Fail("O campo '" + *f + "' do gráfico '" + c.name + "' não é uma coluna do relatório", c.line, c.col);
  }
  if (c.limit > 0 && c.kind != TChartKind::Bars) Fail("Limit vale só para ckBars", c.line, c.col);
}

// Printable width of the page in millimetres (margins of 15 mm).
double UsableWidth(bool landscape) { return (landscape ? 297.0 : 210.0) - 30.0; }

TReportDef Interpret(const TDefComponent& root) {
  TReportDef r;
  if (root.mode != TDefComponent::Mode::Object) Fail("Um relatório começa por 'object'", root.line, root.col);
  if (!SameText(root.className, "TReport"))
    Fail("Esperada a classe TReport, encontrada '" + root.className + "'", root.line, root.col);
  r.name = root.name;
  // Property errors keep the position of the property; a value of the wrong
  // kind (EReadError without position) gets the value's.
  for (const TDefProperty& p : root.props) {
    try {
      ReadProps(r, {p}, kReportProps, "TReport");
    } catch (const EReadError& e) {
      if (e.Line()) throw;
      Fail(e.Bare(), p.value.line, p.value.col);
    }
  }
  auto guarded = [](auto& target, const TDefComponent& b, const auto& table, const char* cls) {
    for (const TDefProperty& p : b.props) {
      try {
        ReadProps(target, {p}, table, cls);
      } catch (const EReadError& e) {
        if (e.Line()) throw;
        Fail(e.Bare(), p.value.line, p.value.col);
      }
    }
  };
  for (const TDefComponent& b : root.children) {
    if (b.mode != TDefComponent::Mode::Object) Fail("Use 'object' dentro de um relatório", b.line, b.col);
    if (!b.children.empty())
      Fail("'" + b.name + "' não pode conter outros componentes", b.children[0].line, b.children[0].col);
    if (SameText(b.className, "TReportQuery")) {
      TQueryDef q;
      q.name = b.name;
      q.line = b.line;
      q.col = b.col;
      guarded(q, b, kQueryProps, "TReportQuery");
      if (q.sql.empty() && q.sqlIB.empty()) Fail("A consulta '" + q.name + "' não tem SQL nem SQL_IB", b.line, b.col);
      r.queries.push_back(std::move(q));
    } else if (SameText(b.className, "TReportColumn")) {
      TColumnDef c;
      c.name = b.name;
      c.line = b.line;
      c.col = b.col;
      guarded(c, b, kColumnProps, "TReportColumn");
      if (c.field.empty()) Fail("A coluna '" + c.name + "' não tem Field", b.line, b.col);
      r.columns.push_back(std::move(c));
    } else if (SameText(b.className, "TReportGroup")) {
      TGroupDef g;
      g.name = b.name;
      g.line = b.line;
      g.col = b.col;
      guarded(g, b, kGroupProps, "TReportGroup");
      if (g.field.empty()) Fail("O grupo '" + g.name + "' não tem Field", b.line, b.col);
      r.groups.push_back(std::move(g));
    } else if (SameText(b.className, "TReportChart")) {
      if (r.chart) Fail("Um relatório tem um gráfico só", b.line, b.col);
      TChartDef c;
      c.name = b.name;
      c.line = b.line;
      c.col = b.col;
      guarded(c, b, kChartProps, "TReportChart");
      r.chart = std::move(c);
    } else {
      Fail("Classe desconhecida '" + b.className + "': use TReportQuery, TReportGroup, TReportColumn ou TReportChart",
           b.line, b.col);
    }
  }
  if (r.title.empty()) Fail("O relatório não tem Title", root.line, root.col);
  if (r.queries.empty()) Fail("O relatório não tem consulta (TReportQuery)", root.line, root.col);
  if (r.columns.empty()) Fail("O relatório não tem colunas (TReportColumn)", root.line, root.col);
  if (r.chart) CheckChart(r, *r.chart);
  if (r.dataSet.empty()) {
    r.dataSet = r.queries.front().name;
  } else {
    bool found = false;
    for (const TQueryDef& q : r.queries) found = found || SameText(q.name, r.dataSet);
    if (!found) {
      for (const TDefProperty& p : root.props)
        if (SameText(p.name, "DataSet")) Fail("DataSet '" + r.dataSet + "' não é uma consulta do relatório", p.value.line, p.value.col);
    }
  }
  double fixed = 0;
  for (const TColumnDef& c : r.columns) fixed += c.width;
  double usable = UsableWidth(r.landscape);
  if (fixed > usable + 1e-6) {
    const TColumnDef& last = r.columns.back();
    Fail("As colunas somam " + FormatNumber(fixed, 0, false) + " mm, mais que a largura útil da página (" +
             FormatNumber(usable, 0, false) + " mm)",
         last.line, last.col);
  }
  return r;
}

}  // namespace

TReportDef Parse(std::string_view text, const std::string& file) {
  try {
    TReportDef r = Interpret(Reader::Parse(text));
    r.file = file;
    return r;
  } catch (const EReadError& e) {
    throw EReadError(e.Bare() + " no relatório '" + file + "'", e.Line(), e.Col());
  }
}

TReportDef Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EReadError("Não foi possível ler o relatório '" + path + "'");
  std::ostringstream ss;
  ss << in.rdbuf();
  return Parse(ss.str(), path);
}

void BuildParams(const TReportDef& def, TParams& params) {
  params.Clear();
  auto add = [&](const std::string& name, TFieldType t) {
    if (TParam* p = params.FindParam(name)) {
      if (p->DataType() == ftUnknown) p->SetDataType(t);
      return;
    }
    params.Add(name, t, ptInput);
  };
  for (const TQueryDef& q : def.queries) {
    for (const auto& [name, type] : q.params) add(name, type);
    for (const auto* text : {&q.sql, &q.sqlIB, &q.sqlPG}) {
      std::string joined;
      for (const std::string& l : *text) joined += l + "\n";
      for (const std::string& n : Db::ParseSQL(joined).names) add(n, ftUnknown);
    }
  }
}

int TResult::Column(const std::string& name) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (SameText(columns[i], name)) return static_cast<int>(i);
  return -1;
}

}  // namespace Qrreport
