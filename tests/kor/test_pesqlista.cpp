// The list search on the real dialog over a real SQLite table, driven by key
// events while its modal loop runs, and through the answerer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <unistd.h>

#include "Connection.h"
#include "DataSet.h"
#include "KorTestApp.h"
#include "Listas.h"
#include "Pesqlista.h"
#include "Shots.h"

namespace {

namespace fs = std::filesystem;

// Branches in code order; "A|B" and "%7C" are keys that look like the list's
// own separator and escape.
const char* const kKeys[] = {"%7C", "0001", "0002", "0003", "A|B"};

class PesqListaTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication();
    dir = fs::temp_directory_path() / ("kor_pesq_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string path = (dir / "filial.db").string();
    Db::CreateDatabase(TDbDriver::SQLite, path);
    conn = new TADOConnection(&owner);
    conn->SetDatabaseName(path);
    conn->ExecSQL("CREATE TABLE FILIAL (CDFILIAL VARCHAR(4) PRIMARY KEY, NMFILIAL VARCHAR(30))");
    const char* names[] = {"Chave com por cento", "Matriz São Paulo", "Filial Norte", "Filial Sul", "Filial com barra"};
    for (int i = 0; i < 5; ++i) {
      TParams p;
      p.Add("C").SetAsString(kKeys[i]);
      p.Add("N").SetAsString(names[i]);
      conn->ExecSQL("INSERT INTO FILIAL VALUES (:C, :N)", &p);
    }
    qry = new TSQLDataSet(&owner);
    qry->SetConnection(conn);
    qry->SetSQL(TStringList{"SELECT CDFILIAL, NMFILIAL FROM FILIAL ORDER BY CDFILIAL"});
    auto* cd = new TStringField(&owner);
    cd->SetFieldName("CDFILIAL");
    cd->SetDisplayLabel("Código");
    cd->SetDisplayWidth(6);
    cd->SetDataSet(qry);
    auto* nm = new TStringField(&owner);
    nm->SetFieldName("NMFILIAL");
    nm->SetDisplayLabel("Nome");
    nm->SetSize(30);
    nm->SetDataSet(qry);
    dts = new TDataSource(&owner);
    dts->SetDataSet(qry);
    qry->Open();
  }
  void TearDown() override {
    qry->Close();
    conn->Close();
    fs::remove_all(dir);
  }

  // Runs the search with drive() acting on the open dialog; over the
  // branches unless told another source and key.
  bool Run(std::string& list, std::function<void(QDialog&)> drive, bool unico = false, TDataSource* source = nullptr,
           const char* key = "CDFILIAL") {
    bool ran = false;
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      ran = true;
      drive(*dlg);
    });
    bool ok = Pesqlista::PesquisaLista(source ? source : dts, key, "Filial", unico, list);
    EXPECT_TRUE(ran);
    return ok;
  }
  static QTableView* View(QDialog& d) { return d.findChild<QTableView*>("lista"); }
  static QLineEdit* Filter(QDialog& d) { return d.findChild<QLineEdit*>("filtro"); }
  static std::vector<bool> Checks(QDialog& d) {
    QAbstractItemModel* m = View(d)->model();
    std::vector<bool> r;
    for (int i = 0; i < m->rowCount(); ++i) r.push_back(m->index(i, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked);
    return r;
  }

  TComponent owner{nullptr};
  fs::path dir;
  TADOConnection* conn = nullptr;
  TSQLDataSet* qry = nullptr;
  TDataSource* dts = nullptr;
};

TEST_F(PesqListaTest, KeyboardChecksAndOkWritesKeysInRowOrder) {
  std::string list;
  bool ok = Run(list, [](QDialog& d) {
    QTableView* v = View(d);
    ASSERT_NE(v, nullptr);
    // Headers and columns come from the fields.
    EXPECT_EQ(v->model()->columnCount(), 3);
    EXPECT_EQ(v->model()->headerData(1, Qt::Horizontal).toString(), QString("Código"));
    EXPECT_EQ(v->model()->headerData(2, Qt::Horizontal).toString(), QString("Nome"));
    EXPECT_EQ(v->model()->rowCount(), 5);
    // From the last row up, so that the order written is the rows' order.
    QTest::keyClick(v, Qt::Key_End);
    QTest::keyClick(v, Qt::Key_Space);  // A|B
    QTest::keyClick(v, Qt::Key_Up);
    QTest::keyClick(v, Qt::Key_Up);
    QTest::keyClick(v, Qt::Key_Space);  // 0002
    QTest::keyClick(v, Qt::Key_Up);
    QTest::keyClick(v, Qt::Key_Space);  // 0001
    QTest::keyClick(v, Qt::Key_Space);  // and off again
    EXPECT_EQ(Checks(d), (std::vector<bool>{false, false, true, false, true}));
    EXPECT_TRUE(SaveShot(d.grab(), "kor_pesqlista.png"));
    QTest::keyClick(v, Qt::Key_Return);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(list, "|0002|A%7CB|");
  EXPECT_EQ(Listas::DecodeKeyList(list), (std::vector<std::string>{"0002", "A|B"}));
}

TEST_F(PesqListaTest, PreCheckedKeysAndCancelLeavesTheListAsItWas) {
  // Includes a key that no row has, and the escaped separator.
  std::string list = Listas::EncodeKeyList({"0003", "A|B", "9999"});
  const std::string before = list;
  bool ok = Run(list, [](QDialog& d) {
    EXPECT_EQ(Checks(d), (std::vector<bool>{false, false, false, true, true}));
    QTest::keyClick(View(d), Qt::Key_Home);
    QTest::keyClick(View(d), Qt::Key_Space);
    QTest::keyClick(View(d), Qt::Key_Escape);
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(list, before);

  // The same list back through OK: only keys of rows survive.
  ok = Run(list, [](QDialog& d) { d.findChild<QPushButton*>("ok")->click(); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(list, "|0003|A%7CB|");
}

TEST_F(PesqListaTest, TypingFiltersAndMarkAllMarksWhatIsShown) {
  std::string list;
  bool ok = Run(list, [](QDialog& d) {
    QTableView* v = View(d);
    // Typing in the list goes on in the filter box; case and accents as typed.
    QTest::keyClicks(v, "FILIAL");
    EXPECT_EQ(Filter(d)->text(), QString("FILIAL"));
    EXPECT_EQ(v->model()->rowCount(), 3);
    QTest::keyClicks(Filter(d), " N");
    EXPECT_EQ(v->model()->rowCount(), 1);
    QTest::keyClick(Filter(d), Qt::Key_Down);
    QTest::keyClick(v, Qt::Key_Space);  // Filial Norte
    Filter(d)->setText("são");
    ASSERT_EQ(v->model()->rowCount(), 1);
    d.findChild<QPushButton*>("marcarTodos")->click();
    Filter(d)->clear();
    EXPECT_EQ(v->model()->rowCount(), 5);
    EXPECT_EQ(Checks(d), (std::vector<bool>{false, true, true, false, false}));
    QTest::keyClick(Filter(d), Qt::Key_Return);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(list, "|0001|0002|");
}

TEST_F(PesqListaTest, MarkAllThenNoneGivesTheEmptyList) {
  std::string list = "|0001|";
  bool ok = Run(list, [](QDialog& d) {
    d.findChild<QPushButton*>("marcarTodos")->click();
    EXPECT_EQ(Checks(d), std::vector<bool>(5, true));
    d.findChild<QPushButton*>("desmarcarTodos")->click();
    QTest::keyClick(View(d), Qt::Key_Enter);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(list, "");

  ok = Run(list, [](QDialog& d) {
    d.findChild<QPushButton*>("marcarTodos")->click();
    QTest::keyClick(View(d), Qt::Key_Return);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(list, "|%257C|0001|0002|0003|A%7CB|");
  EXPECT_EQ(Listas::DecodeKeyList(list), (std::vector<std::string>(std::begin(kKeys), std::end(kKeys))));
}

TEST_F(PesqListaTest, SingleChoiceKeepsOneRow) {
  std::string list = "|0001|0002|";  // a single-choice search keeps only the last it can find
  bool ok = Run(
      list,
      [](QDialog& d) {
        EXPECT_EQ(Checks(d), (std::vector<bool>{false, false, true, false, false}));
        QTest::keyClick(View(d), Qt::Key_End);
        QTest::keyClick(View(d), Qt::Key_Space);
        EXPECT_EQ(Checks(d), (std::vector<bool>{false, false, false, false, true}));
        QTest::keyClick(View(d), Qt::Key_Return);
      },
      true);
  EXPECT_TRUE(ok);
  EXPECT_EQ(list, "|A%7CB|");
}

TEST_F(PesqListaTest, AnswererGoesThroughTheSameEnding) {
  std::string list = "|0001|";
  const Pesqlista::TAnswererScope ok([](Pesqlista::TSearch& s) {
    EXPECT_EQ(s.Title(), "Filial");
    EXPECT_EQ(s.RowCount(), 5);
    EXPECT_TRUE(s.Checked(1));
    EXPECT_TRUE(s.SetChecked("%7C", true));
    EXPECT_FALSE(s.SetChecked("nenhuma", true));
    s.SetFilter("sul");
    EXPECT_EQ(s.VisibleRowCount(), 1);
    s.CheckAll(true);
    return true;
  });
  EXPECT_TRUE(Pesqlista::PesquisaLista(dts, "CDFILIAL", "Filial", false, list));
  EXPECT_EQ(list, "|%257C|0001|0003|");

  const Pesqlista::TAnswererScope cancel([](Pesqlista::TSearch& s) {
    s.CheckAll(false);
    return false;
  });
  EXPECT_FALSE(Pesqlista::PesquisaLista(dts, "CDFILIAL", "Filial", false, list));
  EXPECT_EQ(list, "|%257C|0001|0003|");
}

// A filter matches inside one row's text: " code\tname\t" and any further
// shown column (a number here), folded; never across two rows.
TEST_F(PesqListaTest, FilterMatchesWithinOneRow) {
  qry->Close();
  qry->SetSQL(TStringList{"SELECT CDFILIAL, NMFILIAL, LENGTH(NMFILIAL) AS TAM FROM FILIAL ORDER BY CDFILIAL"});
  auto* tam = new TField(&owner);
  tam->SetFieldName("TAM");
  tam->SetDataSet(qry);
  qry->Open();
  struct Case {
    const char* filter;
    std::vector<std::string> keys;
  } cases[] = {
      {"", {"%7C", "0001", "0002", "0003", "A|B"}},
      {"\t", {"%7C", "0001", "0002", "0003", "A|B"}},
      {" 000", {"0001", "0002", "0003"}},
      {"SÃO", {"0001"}},
      {"sul\t10\t", {"0003"}},
      {"\t16\t", {"0001", "A|B"}},
      {"paulo\t16\t 0002", {}},  // the end of one row and the start of the next
      {"norte\t12\t 0003", {}},
      {"cento\t19\t", {"%7C"}},
  };
  std::string list;
  Run(list, [&](QDialog& d) {
    QTableView* v = View(d);
    for (const Case& k : cases) {
      Filter(d)->setText(QString::fromUtf8(k.filter));
      std::vector<std::string> shown;
      for (int r = 0; r < v->model()->rowCount(); ++r)
        shown.push_back(v->model()->index(r, 1).data().toString().toStdString());
      EXPECT_EQ(shown, k.keys) << k.filter;
    }
    QTest::keyClick(v, Qt::Key_Escape);
  });
}

TEST_F(PesqListaTest, SelectionOutlivesFiltersThatHideIt) {
  std::string list;
  Run(list, [](QDialog& d) {
    QTableView* v = View(d);
    auto selectedKeys = [&] {
      std::vector<std::string> r;
      for (const QModelIndex& i : v->selectionModel()->selectedRows(1)) r.push_back(i.data().toString().toStdString());
      std::sort(r.begin(), r.end());
      return r;
    };
    // "Matriz São Paulo" (0001) and "Filial Sul" (0003), the current one.
    v->selectionModel()->clearSelection();
    v->selectionModel()->select(v->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    v->selectionModel()->setCurrentIndex(v->model()->index(3, 1),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(selectedKeys(), (std::vector<std::string>{"0001", "0003"}));
    QTest::keyClicks(Filter(d), "sul");  // hides 0001
    EXPECT_EQ(v->model()->rowCount(), 1);
    EXPECT_EQ(selectedKeys(), std::vector<std::string>{"0003"});
    EXPECT_EQ(v->currentIndex().sibling(v->currentIndex().row(), 1).data().toString(), QString("0003"));
    QTest::keyClicks(Filter(d), "x");  // hides every row
    EXPECT_EQ(v->model()->rowCount(), 0);
    Filter(d)->clear();  // both come back
    EXPECT_EQ(v->model()->rowCount(), 5);
    EXPECT_EQ(selectedKeys(), (std::vector<std::string>{"0001", "0003"}));
    EXPECT_EQ(v->model()->index(v->currentIndex().row(), 1).data().toString(), QString("0003"));
    // Checks made through a filter land on the rows it showed.
    Filter(d)->setText("norte");
    QTest::keyClick(Filter(d), Qt::Key_Down);
    QTest::keyClick(v, Qt::Key_Space);
    Filter(d)->clear();
    EXPECT_EQ(Checks(d), (std::vector<bool>{false, false, true, false, false}));
    QTest::keyClick(v, Qt::Key_Escape);
  });
}

// The mouse through a filter: a click on a row's box, or anywhere else on
// the row, toggles the row shown there, not the one at that place unfiltered.
TEST_F(PesqListaTest, ClicksThroughAFilterToggleTheRowsShown) {
  std::string list;
  bool ok = Run(list, [](QDialog& d) {
    QTableView* v = View(d);
    d.show();  // a visual rectangle needs laid-out columns
    Filter(d)->setText("filial");  // 0002, 0003, A|B
    ASSERT_EQ(v->model()->rowCount(), 3);
    auto box = [&](int row) {
      QStyleOptionViewItem o;
      o.initFrom(v);
      o.rect = v->visualRect(v->model()->index(row, 0));
      o.features |= QStyleOptionViewItem::HasCheckIndicator;
      return v->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &o, v).center();
    };
    const struct {
      QPoint at;
      std::vector<bool> checks;  // of all rows, the filter cleared
    } clicks[] = {
        {box(1), {false, false, false, true, false}},
        {v->visualRect(v->model()->index(2, 2)).center(), {false, false, false, true, true}},
        {box(1), {false, false, false, false, true}},
        {v->visualRect(v->model()->index(0, 1)).center(), {false, false, true, false, true}},
    };
    for (const auto& c : clicks) {
      QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, c.at);
      const QString typed = Filter(d)->text();
      Filter(d)->clear();
      EXPECT_EQ(Checks(d), c.checks) << c.at.x() << "," << c.at.y();
      Filter(d)->setText(typed);
    }
    QTest::keyClick(Filter(d), Qt::Key_Return);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(list, "|0002|A%7CB|");
}

TEST_F(PesqListaTest, AHundredThousandRows) {
  qry->Close();
  conn->ExecSQL(
      "INSERT INTO FILIAL SELECT printf('X%06d', x), 'Ramo ' || x FROM "
      "(WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) SELECT x FROM c)");
  qry->Open();
  std::string list = "|X050000|";
  bool ok = Run(list, [](QDialog& d) {
    QTableView* v = View(d);
    EXPECT_EQ(v->model()->rowCount(), 100005);
    EXPECT_EQ(v->currentIndex().row(), 50004);  // the first checked row is brought into view
    QTest::keyClick(v, Qt::Key_End);
    QTest::keyClick(v, Qt::Key_Space);
    QTest::keyClicks(Filter(d), "ramo 9999");  // 9999 and 99990 to 99999
    EXPECT_EQ(v->model()->rowCount(), 11);
    d.findChild<QPushButton*>("marcarTodos")->click();
    Filter(d)->clear();
    QTest::keyClick(v, Qt::Key_Return);
  });
  EXPECT_TRUE(ok);
  std::vector<std::string> keys = Listas::DecodeKeyList(list);
  ASSERT_EQ(keys.size(), 13u);  // 050000, the 11 found, 100000
  EXPECT_EQ(keys.front(), "X009999");
  EXPECT_EQ(keys.back(), "X100000");
  EXPECT_NE(std::find(keys.begin(), keys.end(), "X050000"), keys.end());
}

// A list long enough to be folded on several threads filters as one folded
// row at a time would: accented and plain rows alike on both sides of every
// range's edge, numbers and NULLs among the shown cells, the first and the
// last row, and a text that would only match across two rows.
TEST_F(PesqListaTest, LongListFiltersAsRowByRow) {
  constexpr int kRows = 60000;
  conn->ExecSQL("CREATE TABLE LISTA (CD VARCHAR(8) PRIMARY KEY, NUM INTEGER, NM VARCHAR(40))");
  conn->ExecSQL(
      "INSERT INTO LISTA SELECT printf('Y%06d', x), CASE WHEN x % 11 = 0 THEN NULL ELSE x % 1000 END, "
      "CASE x % 3 WHEN 0 THEN 'Ação ' WHEN 1 THEN 'ÉVORA ' ELSE 'Filial ' END || x || "
      "CASE WHEN x IN (1, " + std::to_string(kRows) + ") THEN ' Extremo' ELSE '' END || ' fim' FROM "
      "(WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " + std::to_string(kRows) +
      ") SELECT x FROM c)");
  auto* lista = new TSQLDataSet(&owner);
  lista->SetConnection(conn);
  lista->SetSQL(TStringList{"SELECT CD, NUM, NM FROM LISTA ORDER BY CD"});
  auto* src = new TDataSource(&owner);
  src->SetDataSet(lista);
  lista->Open();

  // The same rows' texts, folded whole by Qt.
  std::vector<QString> texts;
  std::vector<std::string> codes;
  for (int x = 1; x <= kRows; ++x) {
    const char* names[] = {"Ação ", "ÉVORA ", "Filial "};
    QString num = x % 11 == 0 ? QString() : QString::number(x % 1000);
    QString nm = QString::fromUtf8(names[x % 3]) + QString::number(x) +
                 (x == 1 || x == kRows ? QStringLiteral(" Extremo") : QString()) + QStringLiteral(" fim");
    codes.push_back(QString::asprintf("Y%06d", x).toStdString());
    texts.push_back((" " + QString::fromStdString(codes.back()) + "\t" + num + "\t" + nm + "\t").toCaseFolded());
  }
  // In this order, so that narrowing texts follow wider ones.
  const char* const filters[] = {"extremo", "", "É", "évora 4", "ÉVORA 41", "ação 5999", "ação 59991", "Ç", "\t\t",
                                 "7\tfilial", " y0", "fim\t y", "fim\t", "y000001\t1\t", "y060000\t"};
  std::string list;
  Run(list, [&](QDialog& d) {
    QAbstractItemModel* m = View(d)->model();
    for (const char* f : filters) {
      const QString folded = QString::fromUtf8(f).toCaseFolded();
      Filter(d)->setText(QString::fromUtf8(f));
      std::vector<std::string> expected, shown;
      for (int r = 0; r < kRows; ++r)
        if (texts[static_cast<size_t>(r)].contains(folded)) expected.push_back(codes[static_cast<size_t>(r)]);
      for (int r = 0; r < m->rowCount(); ++r) shown.push_back(m->index(r, 1).data().toString().toStdString());
      EXPECT_EQ(shown, expected) << f;
    }
    Filter(d)->setText("extremo");
    EXPECT_EQ(m->rowCount(), 2);
    QTest::keyClick(View(d), Qt::Key_Escape);
  }, false, src, "CD");
  lista->Close();
}

TEST_F(PesqListaTest, ClosedDataSetOrUnknownKeyFieldIsReported) {
  std::string list = "|0001|";
  EXPECT_THROW(Pesqlista::PesquisaLista(dts, "CDXXX", "Filial", false, list), EDatabaseError);
  qry->Close();
  EXPECT_THROW(Pesqlista::PesquisaLista(dts, "CDFILIAL", "Filial", false, list), EDatabaseError);
  EXPECT_EQ(list, "|0001|");
}

}  // namespace

// The filter folds case on the rows' texts with a quick path for ASCII cells,
// eight bytes at a time and then byte by byte: every letter folds on both,
// the characters next to the letters ('@' '[' '`' '{') do not, and a cell
// with any other character folds as Qt folds it, ASCII letters included.
TEST_F(PesqListaTest, FilterFoldsEveryAsciiLetterAndOnlyThem) {
  std::vector<std::string> names;
  for (char c = 'A'; c <= 'Z'; ++c) names.push_back(std::string(11, c));  // 8 on the quick path, 3 after it
  for (const char* n : {"@@@@@@@@@@@", "[[[[[[[[[[[", "ABCDEFGHÉ IJ", "CONCEIÇÃO ÁGUA"}) names.push_back(n);
  conn->ExecSQL("CREATE TABLE LETRA (CD VARCHAR(4) PRIMARY KEY, NM VARCHAR(40))");
  for (size_t i = 0; i < names.size(); ++i) {
    TParams p;
    p.Add("C").SetAsString(std::to_string(1000 + i));
    p.Add("N").SetAsString(names[i]);
    conn->ExecSQL("INSERT INTO LETRA VALUES (:C, :N)", &p);
  }
  TSQLDataSet letras(&owner);
  letras.SetConnection(conn);
  letras.SetSQL(TStringList{"SELECT CD, NM FROM LETRA ORDER BY CD"});
  for (const char* f : {"CD", "NM"}) {
    auto* field = new TStringField(&owner);
    field->SetFieldName(f);
    field->SetSize(40);
    field->SetDataSet(&letras);
  }
  TDataSource source(&owner);
  source.SetDataSet(&letras);
  letras.Open();

  std::vector<std::pair<std::string, int>> cases;  // filter, rows shown
  for (char c = 'a'; c <= 'z'; ++c) {
    cases.emplace_back(std::string(11, c), 1);
    cases.emplace_back(std::string(11, static_cast<char>(c - 'a' + 'A')), 1);
  }
  cases.insert(cases.end(), {{"@@@@@@@@@@@", 1}, {"```````````", 0}, {"[[[[[[[[[[[", 1}, {"{{{{{{{{{{{", 0},
                             {"abcdefghé ij", 1}, {"ABCDEFGHÉ IJ", 1}, {"conceição água", 1}, {"CONCEIÇÃO", 1},
                             {"conceicao", 0}});
  const Pesqlista::TAnswererScope answer([&](Pesqlista::TSearch& s) {
    EXPECT_EQ(s.RowCount(), static_cast<int>(names.size()));
    for (const auto& [filter, shown] : cases) {
      s.SetFilter(filter);
      EXPECT_EQ(s.VisibleRowCount(), shown) << filter;
    }
    // What is shown is the row itself: the last letter's, checked alone.
    s.SetFilter("zzzzzzzzzzz");
    s.CheckAll(true);
    return true;
  });
  std::string list;
  EXPECT_TRUE(Pesqlista::PesquisaLista(&source, "CD", "Letra", false, list));
  EXPECT_EQ(list, "|1025|");
  letras.Close();
}
