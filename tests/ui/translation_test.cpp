// The window in German: the translations the program finds beside itself for a
// German locale reach the menus, the buttons, the dialogs, the grid, and the
// texts the toolkit-free logic makes (the status line of a finished run).
#include <QMenuBar>
#include <QStatusBar>

#include "tests/ui/GuiFixture.h"
#include "ui/Translations.h"

namespace zvtest {
namespace {

using M = zv::shell::MainCommand;
using zv::shell::GridColumn;

class TranslationTest : public GuiTest {
 protected:
  QString StatusCell(int row) {
    return Window().Grid().model()->index(row, zv::shell::Index(GridColumn::Status)).data().toString();
  }
};

TEST_F(TranslationTest, AGermanLocaleGivesAGermanWindow) {
  const zv::ui::Translations german(QLocale(QLocale::German, QLocale::Germany),
                                    zv::ui::TranslationFolders(QFileInfo(ZV_PROGRAM).absolutePath()));
  ASSERT_TRUE(german.ProgramTranslated());
  Start();

  QStringList menus;
  for (const QAction* menu : Window().menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, QStringList({"&Datei", "&Umwandeln", "&Optionen", "&Hilfe"}));
  EXPECT_EQ(Command(M::Convert).text(), "Umwandeln");
  // The longer words still leave every command on the tool bar, none behind its overflow button.
  auto* overflow = Window().ToolBar().findChild<QWidget*>("qt_toolbar_ext_button");
  ASSERT_NE(overflow, nullptr);
  EXPECT_FALSE(overflow->isVisible());
  EXPECT_EQ(Window().Grid().model()->headerData(zv::shell::Index(GridColumn::Status), Qt::Horizontal).toString(),
            " Status");
  EXPECT_EQ(Window().Grid().model()->headerData(zv::shell::Index(GridColumn::Progress), Qt::Horizontal).toString(),
            " Fortschritt");

  QString dialogTitle;
  AddWithDialog({Fixture("av_3s.mkv")}, [&](QWidget& dialog) { dialogTitle = dialog.windowTitle(); });
  EXPECT_EQ(dialogTitle, "Ausgabeoptionen");
  EXPECT_EQ(StatusCell(0), "Wartet");

  Press(M::Convert);
  ASSERT_TRUE(WaitFor([&] { return RunEnded() && RowCount() == 1 && StatusCell(0) == "Umgewandelt"; }, 60000))
      << StatusCell(0).toStdString();
  EXPECT_EQ(Window().statusBar()->currentMessage(), "1 umgewandelt");
}

// Without a translation for the locale the window keeps its English texts.
TEST_F(TranslationTest, ALocaleWithoutATranslationKeepsEnglish) {
  const zv::ui::Translations french(QLocale(QLocale::French, QLocale::France),
                                    zv::ui::TranslationFolders(QFileInfo(ZV_PROGRAM).absolutePath()));
  EXPECT_FALSE(french.ProgramTranslated());
  Start();
  EXPECT_EQ(Command(M::Convert).text(), "Convert");
}

// Translated sentences put the pieces where their language wants them.
TEST(FillTest, PlaceholdersTakeTheirArgumentsInAnyOrder) {
  const struct {
    const char* text;
    std::initializer_list<std::string> args;
    const char* filled;
  } cases[] = {
      {"%1 converted, %2 failed", {"3", "1"}, "3 converted, 1 failed"},
      {"%2 fehlgeschlagen, %1 umgewandelt", {"3", "1"}, "1 fehlgeschlagen, 3 umgewandelt"},
      {"noch %1", {"50%"}, "noch 50%"},      // a % in an argument stays
      {"%1 of %2", {"%2", "x"}, "%2 of x"},  // an argument is never read again
      {"100% of %3", {"a"}, "100% of %3"},   // no such argument: left as written
  };
  for (const auto& c : cases) EXPECT_EQ(zv::i18n::Fill(c.text, c.args), c.filled) << c.text;
}

}  // namespace
}  // namespace zvtest
