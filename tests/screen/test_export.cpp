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
}  // namespace

TEST_F(ScreenTest, ExportedSheetsHoldTheReportsExactFigures) {
  const std::string db = *tmp / "export-demo.db";
  TRun demo = Exec(FATURAMENTO_EXE, {"demo-db", "--invoices", "3000", "--seed", "18", QString::fromStdString(db)});
  ASSERT_EQ(demo.code, 0) << demo.err;
  // A name with the separator, quotes and accents, as a CSV must carry it.
  const std::string odd = "Filial; \"Centro\" São João";
  TRun upd = Exec("sqlite3", {QString::fromStdString(db),
                             QString::fromStdString("UPDATE FILIAL SET NMFILIAL = '" + odd + "' WHERE CDFILIAL = '0001'")});
  ASSERT_EQ(upd.code, 0) << upd.err;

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
    EXPECT_EQ(rows[3][0], "Filial");
    std::map<std::string, std::vector<int64_t>> csvRows;
    for (size_t r = 4; r + 1 < rows.size(); ++r) {
      ASSERT_EQ(rows[r].size(), 7u);
      std::vector<int64_t>& f = csvRows[rows[r][0]];
      for (size_t i = 2; i < 7; ++i) f.push_back(Cents(rows[r][i]));
      if (rows[r][0] == "0001") EXPECT_EQ(rows[r][1], odd);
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
  EXPECT_NE(sheet.find("ySplit=\"4\" topLeftCell=\"A5\" activePane=\"bottomLeft\" state=\"frozen\""), std::string::npos);
  EXPECT_NE(styles.find("formatCode=\"#,##0.00\""), std::string::npos) << styles;
  EXPECT_NE(styles.find("<b/>"), std::string::npos);
  // A code is text: its zeros stay.
  const size_t a5 = sheet.find("<c r=\"A5\"");
  ASSERT_NE(a5, std::string::npos);
  const std::string code = sheet.substr(a5, sheet.find("</c>", a5) - a5);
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
