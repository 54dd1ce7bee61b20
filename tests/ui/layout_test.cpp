// Every dialog at the default font, at a large one, and with its texts made
// longer as a more verbose language would: each visible text fits in its
// control, and no two sibling controls cover each other.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <cmath>
#include <optional>

#include "tests/ui/GuiFixture.h"

namespace zvtest {
namespace {

using M = zv::shell::MainCommand;

// Gives, for instance, "QPushButton okButton"; a widget without an object name gives its class
// alone.
QString Describe(const QWidget& widget) {
  const QString name = widget.objectName();
  return QString(widget.metaObject()->className()) + (name.isEmpty() ? QString() : " " + name);
}

// What the user reads: rich text without its markup.
QString Shown(const QLabel& label) {
  // An AutoText label settles by its content whether it is rich, so the same test is made here;
  // otherwise its tags would be measured as if the user read them.
  const bool rich =
      label.textFormat() == Qt::RichText || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
  return rich ? QTextDocumentFragment::fromHtml(label.text()).toPlainText() : label.text();
}

// The room a control gives its text, and the text's own size.
struct Room {
  QString text;
  // Faults compares width and height separately; one of them too small is enough for a report.
  QSize needed, available;
};

// Measures by the kind of the widget, with the widget's own style and font. A kind that has no
// branch here gives nullopt, which Faults passes over; tab bars are measured in Faults itself.
std::optional<Room> RoomOf(QWidget& widget) {
  const QStyle& style = *widget.style();
  const QFontMetrics metrics = widget.fontMetrics();
  // The words: spaces around them are padding a centred text may lose.
  auto textSize = [&](const QString& text) { return metrics.size(Qt::TextShowMnemonic, text.trimmed()); };
  if (auto* label = qobject_cast<QLabel*>(&widget)) {
    const QString text = Shown(*label);
    // contentsRect() does not take the label's margin into account, so it comes off each side
    // here.
    const int margin = label->margin();
    return Room{text, textSize(text), label->contentsRect().adjusted(margin, margin, -margin, -margin).size()};
  }
  // Their width hints are made of the text, the indicator and the icon.
  if (widget.inherits("QCheckBox") || widget.inherits("QRadioButton")) {
    const QString text = static_cast<QAbstractButton&>(widget).text();
    // The width compares the whole hint with the whole widget, so the indicator counts on both
    // sides; the height is that of the text alone.
    return Room{text, QSize(widget.sizeHint().width(), textSize(text).height()), widget.size()};
  }
  if (auto* button = qobject_cast<QPushButton*>(&widget)) {
    // The button's own initStyleOption is protected, so the fields the contents rectangle depends
    // on are filled in by hand.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // A style may keep a margin for the default indicator around such a button, which leaves less
    // room for the text.
    if (button->autoDefault() || button->isDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    return Room{option.text, textSize(option.text),
                style.subElementRect(QStyle::SE_PushButtonContents, &option, button).size()};
  }
  if (auto* button = qobject_cast<QToolButton*>(&widget)) {
    // The frame takes its width on both sides, hence twice in each direction. A button with only
    // an icon has an empty text and is skipped by Faults.
    const int frame = style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    return Room{button->text(), textSize(button->text()), button->size() - QSize(2 * frame, 2 * frame)};
  }
  if (auto* box = qobject_cast<QGroupBox*>(&widget)) {
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isFlat()) option.features |= QStyleOptionFrame::Flat;
    const QRect title = style.subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    // The style places the title at its full length; the box cuts what lies outside.
    return Room{option.text, textSize(option.text), title.intersected(box->rect()).size()};
  }
  return std::nullopt;
}

// Parents whose children are the dialog's own controls, not a widget's inner parts.
bool HoldsControls(const QWidget& parent) {
  // The meta object is compared for the exact class, since a cast to QWidget would accept every
  // widget. Combo boxes and the like stay out, as their inner parts may lie over each other by
  // design.
  return parent.isWindow() || parent.metaObject() == &QWidget::staticMetaObject ||
         qobject_cast<const QGroupBox*>(&parent) || qobject_cast<const QDialogButtonBox*>(&parent);
}

// Cut texts, controls reaching out of their parent, overlapping siblings.
QStringList Faults(QWidget& dialog) {
  QStringList faults;
  QList<QWidget*> widgets = dialog.findChildren<QWidget*>();
  // findChildren does not return the dialog itself, yet its direct children have to be checked
  // too.
  widgets.prepend(&dialog);
  for (QWidget* parent : widgets) {
    // Widgets in a window of their own below the dialog are placed apart from it and are left out.
    if (!parent->isVisible() || parent->window() != &dialog || !HoldsControls(*parent)) continue;
    QList<QWidget*> children;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (child->isVisible() && !child->isWindow()) children << child;
    for (int i = 0; i < children.size(); ++i) {
      QWidget& child = *children[i];
      // Both rectangles are in the parent's coordinates, so they compare without mapping.
      if (!parent->rect().contains(child.geometry()))
        faults << Describe(child) + " reaches out of " + Describe(*parent);
      // Starting at i + 1 reports each pair once. Neighbours that only touch do not intersect:
      // with x from 0 to 9 and from 10 to 19 there is no fault.
      for (int j = i + 1; j < children.size(); ++j)
        if (child.geometry().intersects(children[j]->geometry()))
          faults << Describe(child) + " overlaps " + Describe(*children[j]);
    }
  }
  for (QWidget* widget : widgets) {
    if (!widget->isVisible()) continue;
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
      // The style's padding beside a tab's text; the text and this space together must fit into
      // the tab's width.
      const int space = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
      for (int i = 0; i < tabs->count(); ++i)
        if (tabs->fontMetrics().size(Qt::TextShowMnemonic, tabs->tabText(i)).width() + space > tabs->tabRect(i).width())
          faults << "tab \"" + tabs->tabText(i) + "\" is cut";
      continue;
    }
    const std::optional<Room> room = RoomOf(*widget);
    if (!room || room->text.trimmed().isEmpty()) continue;
    if (room->needed.width() > room->available.width() || room->needed.height() > room->available.height())
      faults << QString("%1 \"%2\" needs %3x%4, has %5x%6")
                    .arg(Describe(*widget), room->text)
                    .arg(room->needed.width())
                    .arg(room->needed.height())
                    .arg(room->available.width())
                    .arg(room->available.height());
  }
  return faults;
}

// 40 % more of the same letters.
QString Longer(const QString& text) {
  // The length is rounded up and counts the mnemonic sign: "&Add" has 4 characters, 1.6 becomes 2,
  // and the result is "&AddAd". The sign is removed from the added part so that no second mnemonic
  // arises.
  return text + QString(text).remove('&').left(static_cast<int>(std::ceil(text.size() * 0.4)));
}

// Hidden controls are lengthened as well, so pages and advanced options shown later already have
// their longer texts.
void LengthenTexts(QWidget& dialog) {
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    const QString shown = Shown(*label);
    // The visible words are replaced inside the markup: "<b>Name</b>" becomes "<b>NameNa</b>".
    // Where tags split the words, the replacement finds nothing and the label keeps its text.
    if (!shown.trimmed().isEmpty()) label->setText(QString(label->text()).replace(shown, Longer(shown)));
  }
  for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
    if (!button->text().isEmpty()) button->setText(Longer(button->text()));
  for (QGroupBox* box : dialog.findChildren<QGroupBox*>())
    if (!box->title().isEmpty()) box->setTitle(Longer(box->title()));
  for (QTabWidget* tabs : dialog.findChildren<QTabWidget*>())
    for (int i = 0; i < tabs->count(); ++i) tabs->setTabText(i, Longer(tabs->tabText(i)));
}

struct LayoutCase {
  // Becomes part of the test's name and of the screenshots' names, so it holds only letters and
  // digits.
  const char* name;
  int pointSize;  // 0: the default font
  bool longerTexts;
};

// GoogleTest finds this by its argument type and prints the name instead of the bytes of the
// struct.
void PrintTo(const LayoutCase& layoutCase, std::ostream* out) { *out << layoutCase.name; }

class LayoutTest : public GuiTest, public ::testing::WithParamInterface<LayoutCase> {
 protected:
  // The font is set before the test body calls Start, so the windows are built with it.
  LayoutTest() : defaultFont_(QApplication::font()) {
    if (GetParam().pointSize > 0) {
      QFont font = defaultFont_;
      font.setPointSize(GetParam().pointSize);
      QApplication::setFont(font);
    }
  }
  ~LayoutTest() override {
    // The program goes first, because setting the application font reaches widgets that still
    // live. The font must be put back, as all tests share one QApplication.
    program.reset();
    QApplication::setFont(defaultFont_);
  }

  // The dialog as the user sees it, texts lengthened when the case says so;
  // a screenshot of it as layout_<case>_<view>.
  void Expect(QWidget& dialog, const std::string& view) {
    if (GetParam().longerTexts && !dialog.property("lengthened").toBool()) {
      // Expect runs several times on one dialog, once per view. Without this mark the texts would
      // grow each time, from 10 letters to 14 and then to 20.
      dialog.setProperty("lengthened", true);
      LengthenTexts(dialog);
      // A dialog's answer to a layout request may raise the next one.
      for (int round = 0; round < 10; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QTest::qWait(20);
    }
    Screenshot(dialog, std::string("layout_") + GetParam().name + "_" + view);
    const QStringList faults = Faults(dialog);
    EXPECT_TRUE(faults.isEmpty()) << view << " at " << dialog.width() << "x" << dialog.height() << ":\n  "
                                  << faults.join("\n  ").toStdString();
  }

  // Opens the dialog with open, lets look at it, and closes it with Escape.
  void InModal(const std::function<void()>& open, const std::function<void(QWidget&)>& look) {
    bool looked = false;
    // The answer is registered before open runs, since a modal dialog can keep open from returning
    // until it is closed.
    AnswerNextModal([&](QWidget& dialog) {
      look(dialog);
      looked = true;
      QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    open();
    // A failure here leaves only InModal; the test goes on to its next dialog.
    ASSERT_TRUE(WaitFor([&] { return looked; }, 30000));
  }

 private:
  QFont defaultFont_;
};

TEST_P(LayoutTest, EveryDialogShowsItsTextsWhole) {
  Start();
  program->dvdPluginFolder = ZV_PLUGIN_DIR;
  InModal([&] { Drop({Fixture("av_640x480_25.mp4")}); },
          [&](QWidget& dialog) {
            Expect(dialog, "output_options");
            Click(Child<QAbstractButton>(dialog, "advanced"));
            Expect(dialog, "output_options_advanced");
          });
  InModal([&] { Command(M::Settings).trigger(); },
          [&](QWidget& dialog) {
            auto& pages = Child<QTabWidget>(dialog, nullptr);
            for (int i = 0; i < pages.count(); ++i) {
              // Faults skips invisible widgets, so each page has to be the current one when it is
              // checked.
              pages.setCurrentIndex(i);
              Expect(dialog, "settings_page" + std::to_string(i));
            }
          });
  InModal([&] { Press(M::AddDvd); },
          [&](QWidget& dialog) {
            auto& folder = Child<QLineEdit>(dialog, "folderEdit");
            folder.setText(QString::fromStdString(Fixture("dvd_ntsc")));
            Click(Child<QAbstractButton>(dialog, "folderSource"));
            // The audio list may fill after the click, and the check needs its entries in place. A
            // failed ASSERT leaves only this lambda, so InModal still sends Escape.
            ASSERT_TRUE(WaitFor([&] { return Child<QComboBox>(dialog, "audioTrack").count() > 0; }, 5000));
            Expect(dialog, "dvd");
          });
  InModal([&] { Command(M::About).trigger(); }, [&](QWidget& dialog) { Expect(dialog, "about"); });
}

// The last two cases differ only in the lengthened texts, so a fault in the third alone comes from
// text length, not from the font.
INSTANTIATE_TEST_SUITE_P(Fonts, LayoutTest,
                         ::testing::Values(LayoutCase{"DefaultFont", 0, false}, LayoutCase{"Font13pt", 13, false},
                                           LayoutCase{"Font13ptLongerTexts", 13, true}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zvtest
