// The report's table exported by the headless run, on a demo database: the
// CSV read back field by field and the workbook opened as the zip it is,
// both against the figures of the same report's pages.
#include <QProcess>
#include <fstream>
#include <map>
#include <sstream>

#include "ScreenFixture.h"

namespace {
struct TRun {
  int code;
  std::string out, err;
};

TRun Exec(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(300000);
  return {p.exitCode(), p.readAllStandardOutput().toStdString(), QString::fromUtf8(p.readAllStandardError()).toStdString()};
}

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// RFC 4180, the reader's side: quoted fields with doubled quotes, records
// ending in CRLF.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text, char sep) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') rows.back().back() += '"', ++i;
      else if (c == '"') quoted = false;
      else rows.back().back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == sep) {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      rows.emplace_back(1);
    } else {
      rows.back().back() += c;
    }
  }
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

// "1.234,56" or "1234.56" as cents.
int64_t Cents(std::string s) {
  std::string t;
  for (char c : s)
    if (c == ',') t += '.';
    else if (c != '.' || s.find(',') == std::string::npos) t += c;
  int64_t cents = 0;
  EXPECT_EQ(Money::ParseCents(t, cents), Money::TParse::Ok) << s;
  return cents;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// A name with the separator, quotes and accents, as a CSV must carry it.
const std::string kOddName = "Filial; \"Centro\" São João";

// A demo database whose branch 0001 bears kOddName.
void OddDemo(const std::string& db, const char* invoices, const char* seed) {
  TRun demo = Exec(FATURAMENTO_EXE, {"demo-db", "--invoices", invoices, "--seed", seed, QString::fromStdString(db)});
  ASSERT_EQ(demo.code, 0) << demo.err;
  TRun upd = Exec("sqlite3", {QString::fromStdString(db),
                             QString::fromStdString("UPDATE FILIAL SET NMFILIAL = '" + kOddName + "' WHERE CDFILIAL = '0001'")});
  ASSERT_EQ(upd.code, 0) << upd.err;
}
}  // namespace

TEST_F(ScreenTest, ExportedSheetsHoldTheReportsExactFigures) {
  const std::string db = *tmp / "export-demo.db";
  ASSERT_NO_FATAL_FAILURE(OddDemo(db, "3000", "18"));
  const std::string& odd = kOddName;

  const QString reports = QString::fromStdString(std::string(TEST_SOURCE_DIR) + "/reports");
  const QStringList base{"run", "FAI13000", "--database", QString::fromStdString(db), "--reports", reports,
                         "--month", "11/2026", "--todas"};
  auto file = [&](const char* name) { return QString::fromStdString(*tmp / name); };
  for (auto [opt, name] : {std::pair{"--text", "e.txt"}, {"--export", "e.csv"}, {"--export", "e.xlsx"}}) {
    TRun r = Exec(FATURAMENTO_EXE, base + QStringList{opt, file(name)});
    ASSERT_EQ(r.code, 0) << name << "\n" << r.err;
  }
  TRun intl = Exec(FATURAMENTO_EXE, base + QStringList{"--export", file("i.csv"), "--csv-format", "international"});
  ASSERT_EQ(intl.code, 0) << intl.err;

  // The pages: code -> the figures of its line; the grand total's figures.
  std::map<std::string, std::vector<int64_t>> pageRows;
  std::vector<int64_t> pageTotal;
  std::istringstream text(ReadAll((*tmp / "e.txt")));
  for (std::string line; std::getline(text, line);) {
    std::vector<std::string> w = Words(line);
    const bool code = !w.empty() && w[0].size() == 4 && std::isdigit(static_cast<unsigned char>(w[0][0]));
    if (w.size() < 6 || !(code || w[0] == "Total")) continue;
    std::vector<int64_t> figures;
    for (size_t i = w.size() - 5; i < w.size(); ++i) figures.push_back(Cents(w[i]));
    if (w[0] == "Total") pageTotal = figures;
    else pageRows[w[0]] = figures;
  }
  ASSERT_FALSE(pageRows.empty());
  ASSERT_EQ(pageTotal.size(), 5u);

  for (auto [name, sep] : {std::pair{"e.csv", ';'}, {"i.csv", ','}}) {
    SCOPED_TRACE(name);
    const auto rows = ParseCsv(ReadAll(*tmp / name), sep);
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[0][0], "Resumo de faturamento por filial");
    EXPECT_EQ(rows[2][0].rfind("Emitido em ", 0), 0u) << rows[2][0];
    EXPECT_EQ(rows[4][0], "Filial");
    std::map<std::string, std::vector<int64_t>> csvRows;
    for (size_t r = 5; r + 1 < rows.size(); ++r) {
      ASSERT_EQ(rows[r].size(), 7u);
      std::vector<int64_t>& f = csvRows[rows[r][0]];
      for (size_t i = 2; i < 7; ++i) f.push_back(Cents(rows[r][i]));
      if (rows[r][0] == "0001") { EXPECT_EQ(rows[r][1], odd); }
      // Exact decimal text: two places always, the form's own point.
      EXPECT_NE(rows[r][3].find(sep == ';' ? ',' : '.'), std::string::npos) << rows[r][3];
    }
    EXPECT_EQ(csvRows, pageRows);
    std::vector<int64_t> total;
    for (size_t i = 2; i < 7; ++i) total.push_back(Cents(rows.back()[i]));
    EXPECT_EQ(total, pageTotal);
    EXPECT_EQ(rows.back()[0].rfind("Total geral", 0), 0u) << rows.back()[0];
  }

  // The workbook, opened as a zip.
  const std::string xlsx = *tmp / "e.xlsx";
  auto part = [&](const char* p) {
    TRun r = Exec("unzip", {"-p", QString::fromStdString(xlsx), p});
    EXPECT_EQ(r.code, 0) << p << r.err;
    return r.out;
  };
  const std::string book = part("xl/workbook.xml"), styles = part("xl/styles.xml"), sheet = part("xl/worksheets/sheet1.xml");
  // The title is 32 characters; a sheet name holds 31.
  EXPECT_NE(book.find("<sheet name=\"Resumo de faturamento por filia\""), std::string::npos) << book;
  EXPECT_NE(sheet.find("ySplit=\"5\" topLeftCell=\"A6\" activePane=\"bottomLeft\" state=\"frozen\""), std::string::npos);
  EXPECT_NE(styles.find("formatCode=\"#,##0.00\""), std::string::npos) << styles;
  EXPECT_NE(styles.find("<b/>"), std::string::npos);
  // A code is text: its zeros stay.
  const size_t a6 = sheet.find("<c r=\"A6\"");
  ASSERT_NE(a6, std::string::npos);
  const std::string code = sheet.substr(a6, sheet.find("</c>", a6) - a6);
  EXPECT_NE(code.find("t=\"inlineStr\""), std::string::npos) << code;
  EXPECT_NE(code.find("<t>0001</t>"), std::string::npos) << code;
  // The last row: the grand total, bold, with the pages' figures as numbers.
  const size_t last = sheet.rfind("<row ");
  ASSERT_NE(last, std::string::npos);
  const std::string totalRow = sheet.substr(last);
  std::vector<int64_t> cells;
  for (size_t at = totalRow.find("<v>"); at != std::string::npos; at = totalRow.find("<v>", at + 1))
    cells.push_back(Cents(totalRow.substr(at + 3, totalRow.find("</v>", at) - at - 3)));
  EXPECT_EQ(cells, pageTotal) << totalRow;
  EXPECT_NE(totalRow.find("Total geral"), std::string::npos);

  // A refused request writes nothing, whatever the kind.
  for (const char* name : {"r.csv", "r.xlsx"}) {
    TRun r = Exec(FATURAMENTO_EXE, {"run", "FAI13000", "--database", QString::fromStdString(db), "--reports", reports,
                                   "--month", "11/2026", "--lista", "", "--export", file(name)});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(*tmp / name)) << name;
  }
  TRun bad = Exec(FATURAMENTO_EXE, base + QStringList{"--export", file("r.ods")});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find(".xlsx ou .csv"), std::string::npos) << bad.err;
}

namespace {
// Every cell of the workbook's sheet as openpyxl, an independent reader,
// sees it: "row<TAB>column<TAB>kind<TAB>number format<TAB>bold<TAB>value",
// kind one of str, int, float, date; a float as its two-place text when it
// is exactly that, a date as dd/mm/yyyy and its time when it has one.
const char* const kReadBack = R"(
import datetime, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print('sheet', ws.title, ws.freeze_panes, sep='\t')
for row in ws.iter_rows():
    for c in row:
        v = c.value
        if v is None:
            continue
        if isinstance(v, datetime.datetime):
            kind, text = 'date', v.strftime('%d/%m/%Y') + ('' if v.time() == datetime.time() else v.strftime(' %H:%M:%S'))
        elif isinstance(v, bool) or isinstance(v, str):
            kind, text = 'str', str(v)
        elif isinstance(v, int):
            kind, text = 'int', str(v)
        else:
            kind, text = 'float', '%.2f' % v if float('%.2f' % v) == v else repr(v)
        print(c.row, c.column, kind, c.number_format, int(bool(c.font.b)), text, sep='\t')
)";

struct TCell {
  std::string kind, format, text;
  bool bold = false;
};

// A page's figure: "1.234,56" as cents, a count ("1.234") as its units x 100.
int64_t Figure(const std::string& s) {
  if (s.find(',') != std::string::npos) return Cents(s);
  std::string digits;
  for (char c : s)
    if (c != '.') digits += c;
  return std::stoll(digits) * 100;
}
}  // namespace

// The workbook read back by openpyxl: every cell's value and kind against the
// report's pages, for a report keyed by branch code and one keyed by day.
TEST_F(ScreenTest, WorkbookReadBackByAnIndependentReaderHoldsThePagesFigures) {
  const bool required = std::getenv("FATURAMENTO_TEST_SERVERS") && std::string(std::getenv("FATURAMENTO_TEST_SERVERS")) == "required";
  if (!std::filesystem::exists("/usr/bin/python3") || Exec("/usr/bin/python3", {"-c", "import openpyxl"}).code != 0) {
    if (required) FAIL() << "/usr/bin/python3 with openpyxl is needed (scripts/setup.sh installs python3-openpyxl)";
    GTEST_SKIP() << "no /usr/bin/python3 with openpyxl: the workbook is not read back";
  }
  const std::string db = *tmp / "readback.db";
  ASSERT_NO_FATAL_FAILURE(OddDemo(db, "20000", "7"));
  const QString reports = QString::fromStdString(std::string(TEST_SOURCE_DIR) + "/reports");

  struct TCase {
    const char* report;
    const char* total;  // the grand total's caption, as the pages begin it
    // Kinds of the detail line's cells, from column A; the figures are the
    // line's last five.
    std::vector<std::string> kinds;
  };
  const std::vector<TCase> cases = {
      {"Resumo de faturamento por filial", "Total geral (filiais: 2)", {"str", "str", "int", "money", "money", "money", "money"}},
      {"Resumo de faturamento por dia", "Total do mês", {"date", "int", "int", "money", "money", "money", "money"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.report);
    const QStringList base{"run", "FAI13000", "--database", QString::fromStdString(db), "--reports", reports,
                           "--report", c.report, "--month", "11/2026", "--lista", "0001,0002"};
    const std::string txt = *tmp / "r.txt", xlsx = *tmp / "r.xlsx";
    for (auto [opt, file] : {std::pair{"--text", txt}, {"--export", xlsx}}) {
      TRun r = Exec(FATURAMENTO_EXE, base + QStringList{opt, QString::fromStdString(file)});
      ASSERT_EQ(r.code, 0) << file << "\n" << r.err;
    }

    // The pages: each line's key (code or day) with its five figures, and the grand total.
    std::vector<std::pair<std::string, std::vector<int64_t>>> pageRows;
    std::vector<int64_t> pageTotal;
    std::istringstream text(ReadAll(txt));
    for (std::string line; std::getline(text, line);) {
      const std::vector<std::string> w = Words(line);
      if (w.size() < 6) continue;
      const bool total = line.find(c.total) != std::string::npos;
      const bool key = (w[0].size() == 4 || w[0].size() == 10) && std::isdigit(static_cast<unsigned char>(w[0][0]));
      if (!total && !key) continue;
      std::vector<int64_t> f;
      for (size_t i = w.size() - 5; i < w.size(); ++i) f.push_back(Figure(w[i]));
      if (total) pageTotal = f;
      else pageRows.emplace_back(w[0], f);
    }
    ASSERT_FALSE(pageRows.empty());
    ASSERT_EQ(pageTotal.size(), 5u);

    TRun read = Exec("/usr/bin/python3", {"-c", kReadBack, QString::fromStdString(xlsx)});
    ASSERT_EQ(read.code, 0) << read.err;
    std::map<int, std::map<int, TCell>> sheet;
    std::istringstream lines(read.out);
    std::string head;
    std::getline(lines, head);
    // The sheet is named after the report (31 characters at most), the captions frozen.
    EXPECT_EQ(head, "sheet\t" + std::string(c.report).substr(0, 31) + "\tA7");
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> f;
      std::istringstream in(line);
      for (std::string x; std::getline(in, x, '\t');) f.push_back(x);
      ASSERT_EQ(f.size(), 6u) << line;
      sheet[std::stoi(f[0])][std::stoi(f[1])] = TCell{f[2], f[3], f[5], f[4] == "1"};
    }

    // Title and header lines above the table, the captions bold.
    EXPECT_EQ(sheet[1][1].text, c.report);
    EXPECT_TRUE(sheet[1][1].bold);
    EXPECT_EQ(sheet[2][1].text.rfind("Competência: 11/2026", 0), 0u) << sheet[2][1].text;
    EXPECT_EQ(sheet[3][1].text, "Filiais: 0001, 0002");
    EXPECT_EQ(sheet[4][1].text.rfind("Emitido em ", 0), 0u) << sheet[4][1].text;
    EXPECT_EQ(sheet.count(5), 0u);
    ASSERT_EQ(sheet[6].size(), c.kinds.size());
    for (const auto& [col, cell] : sheet[6]) EXPECT_TRUE(cell.kind == "str" && cell.bold) << col;

    // One row per page line, in the pages' order, every cell of its kind.
    const int first = 7, last = sheet.rbegin()->first;
    ASSERT_EQ(last - first, static_cast<int>(pageRows.size()));
    for (int r = first; r < last; ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      const std::map<int, TCell>& row = sheet[r];
      ASSERT_EQ(row.size(), c.kinds.size());
      std::vector<int64_t> figures;
      for (const auto& [col, cell] : row) {
        const std::string& want = c.kinds[static_cast<size_t>(col - 1)];
        EXPECT_FALSE(cell.bold) << col;
        if (want == "str") {
          EXPECT_EQ(cell.kind, "str") << col;
        } else if (want == "date") {
          EXPECT_EQ(cell.kind, "date") << col;
          EXPECT_EQ(cell.format, "dd/mm/yyyy");
        } else if (want == "int") {
          EXPECT_EQ(cell.kind, "int") << col << " " << cell.text;
          EXPECT_EQ(cell.format, "#,##0");
        } else {
          // A whole amount is stored as "100" and read back as an int.
          EXPECT_TRUE(cell.kind == "float" || cell.kind == "int") << col << " " << cell.kind << " " << cell.text;
          EXPECT_EQ(cell.format, "#,##0.00");
        }
        if (want == "int" || want == "money") figures.push_back(want == "int" ? std::stoll(cell.text) * 100 : Cents(cell.text));
      }
      figures.erase(figures.begin(), figures.end() - 5);
      const auto& [key, pageFigures] = pageRows[static_cast<size_t>(r - first)];
      EXPECT_EQ(row.at(1).text, key);
      EXPECT_EQ(figures, pageFigures);
      // A code is text with its zeros; the name carries its accents, quotes and separator.
      if (c.kinds[0] == "str") {
        EXPECT_EQ(row.at(1).format, "@");
        if (key == "0001") { EXPECT_EQ(row.at(2).text, kOddName); }
      }
    }

    // The grand total last: its caption and figures bold, the figures exact.
    const std::map<int, TCell>& total = sheet[last];
    EXPECT_EQ(total.at(1).text.rfind(c.total, 0), 0u) << total.at(1).text;
    std::vector<int64_t> figures;
    for (const auto& [col, cell] : total) {
      EXPECT_TRUE(cell.bold) << col;
      if (col >= 3) figures.push_back(cell.format == "#,##0" ? std::stoll(cell.text) * 100 : Cents(cell.text));
    }
    EXPECT_EQ(figures, pageTotal);
  }
}
