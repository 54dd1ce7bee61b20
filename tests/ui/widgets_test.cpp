// The Qt pieces under the windows: the Output Options dialog with its
// preview, the realtime preview window driven from a worker thread, the
// main-thread hand-off, and the engine's bitmaps as images.
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <atomic>
#include <thread>

#include "engine/Bitmap.h"
#include "engine/MainThread.h"
#include "profiles/HeadlessOutputOptionsView.h"
#include "tests/ui/GuiFixture.h"
#include "ui/BitmapImage.h"
#include "ui/OutputOptionsDialog.h"
#include "ui/PreviewWindow.h"

namespace zvtest {
namespace {

using namespace zv;
using namespace zv::engine;
using namespace zv::profiles;
using C = OptionControl;

QString Text(QWidget& dialog, const char* name) {
  if (auto* box = dialog.findChild<QComboBox*>(name)) return box->currentText();
  return Child<QLabel>(dialog, name).text();
}

using OptionsDialogTest = GuiTest;

TEST_F(OptionsDialogTest, ShowsTheSourceAndFollowsTheUser) {
  Start();
  bool looked = false;
  AnswerNextModal([&](QWidget& givenDialog) {
    auto& dialog = static_cast<ui::QtOutputOptionsDialog&>(givenDialog);
    EXPECT_EQ(dialog.windowTitle(), "Output Options");
    EXPECT_EQ(dialog.height(), 388);
    EXPECT_EQ(Text(dialog, "profile"), "Sony PSP MPEG-4 H264 Movie (*.mp4)");
    EXPECT_EQ(Text(dialog, "quality"), "4 - Normal");
    EXPECT_EQ(Text(dialog, "frameSize"), "480x272");
    EXPECT_EQ(Text(dialog, "videoBitrateLabel"), "768 kbps");
    EXPECT_EQ(Text(dialog, "volumeLabel"), "Volume: 0 - Normal");
    QStringList categories;
    for (const Category& category : Categories)
      categories << Child<QAbstractButton>(dialog, ControlName(category.button)).text();
    EXPECT_EQ(categories, QStringList({"To PSP", "To Older PSP", "PSP for TV Out", "To PS3", "   To MP4  General    ",
                                       "To Audio"}));

    // The first picture, fitted into the black area: 640x480 in 306x226
    // leaves two black columns at each side.
    auto& area = Child<ui::PreviewCanvas>(dialog, "previewImage");
    const QImage& canvas = area.Canvas();
    EXPECT_EQ(canvas.pixelColor(0, canvas.height() / 2), QColor(Qt::black));
    EXPECT_NE(canvas.pixelColor(canvas.width() / 2, canvas.height() / 2), QColor(Qt::black));
    EXPECT_EQ(Text(dialog, "previewTime"), "00:00:00.000 ");

    // One step of the scrubber decodes the next picture.
    auto& scrubber = Child<QSlider>(dialog, "scrubber");
    EXPECT_EQ(scrubber.maximum(), 250);
    EXPECT_EQ(scrubber.pageStep(), 12);
    const int drawn = dialog.PicturesDrawn();
    scrubber.setFocus();
    QTest::keyClick(&scrubber, Qt::Key_Right);
    EXPECT_EQ(Text(dialog, "previewTime"), "00:00:00.040 ");
    EXPECT_EQ(dialog.PicturesDrawn(), drawn + 1);
    // A jump seeks: half-way is 5 s.
    scrubber.setValue(125);
    EXPECT_EQ(Text(dialog, "previewTime"), "00:00:05.000 ");
    Screenshot(dialog, "output_options");
    // End: the last picture, one frame before the 10 s the scrubber's end stands for.
    QTest::keyClick(&scrubber, Qt::Key_End);
    EXPECT_EQ(scrubber.value(), 250);
    EXPECT_EQ(Text(dialog, "previewTime"), "00:00:09.960 ");
    EXPECT_EQ(dialog.PicturesDrawn(), drawn + 3);
    Screenshot(dialog, "output_options_end");

    Click(Child<QAbstractButton>(dialog, "advanced"));
    EXPECT_EQ(dialog.height(), 630);
    // The volume, on the advanced panel, follows its check box, and its
    // label the track bar.
    auto& volume = Child<QSlider>(dialog, "volume");
    EXPECT_FALSE(volume.isEnabled());
    Click(Child<QAbstractButton>(dialog, "adjustVolume"));
    EXPECT_TRUE(volume.isEnabled());
    volume.setValue(300);
    EXPECT_EQ(Text(dialog, "volumeLabel"), "Volume: +44");
    Screenshot(dialog, "output_options_advanced");
    Click(Child<QAbstractButton>(dialog, "advanced"));
    EXPECT_EQ(dialog.height(), 388);

    Click(Child<QAbstractButton>(dialog, "categoryAudio"));  // "To Audio"
    EXPECT_EQ(Text(dialog, "profile"), "MP3 Audio (*.mp3)");
    EXPECT_EQ(Text(dialog, "frameSize"), "N/A");
    EXPECT_FALSE(Child<QComboBox>(dialog, "frameSize").isEnabled());
    EXPECT_FALSE(Child<QAbstractButton>(dialog, "categoryPsp").isChecked());

    looked = true;
    Click(Child<QAbstractButton>(dialog, "cancelButton"));
  });
  Drop({Fixture("av_640x480_25.mp4")});
  ASSERT_TRUE(WaitFor([&] { return looked; }, 30000));
  QTest::qWait(100);
  EXPECT_EQ(RowCount(), 0);  // Cancel adds nothing
}

// A worker thread's calls run in the GUI thread, whose event loop runs while
// the test waits.
template <class F>
void OnWorker(F work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  EXPECT_TRUE(WaitFor([&] { return done.load(); }, 10000));
  worker.join();
}

TEST(PreviewWindow, ShowsPicturesUnscaledOnTopUntilClosed) {
  Bitmap bitmap(64, 48, PixelFormat::pf24bit);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* pixel = bitmap.ScanLine(y) + 3 * x;
      pixel[0] = 0, pixel[1] = 0, pixel[2] = 255;  // B, G, R: red
    }
  std::unique_ptr<Previewer> previewer = CreatePreviewer();
  ASSERT_NE(previewer, nullptr);
  auto& qt = static_cast<ui::QtPreviewer&>(*previewer);
  bool shown = false;
  OnWorker([&] { shown = previewer->ShowFrame(bitmap, 7, 3723456789); });
  EXPECT_TRUE(shown);
  ui::PreviewerForm* form = qt.Form();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  EXPECT_EQ(form->windowTitle(), "01:02:03.456");
  EXPECT_EQ(form->size(), QSize(64, 48));
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form->windowType(), Qt::Tool);
  EXPECT_EQ(form->grab().toImage().pixelColor(10, 10), QColor(Qt::red));

  // A bigger picture is drawn at the corner of the same window.
  Bitmap big(100, 80, PixelFormat::pf32bit);
  big.FillBlack();
  OnWorker([&] { shown = previewer->ShowFrame(big, 8, 40000); });
  EXPECT_EQ(form->size(), QSize(64, 48));
  EXPECT_EQ(form->windowTitle(), "00:00:00.040");

  form->close();
  EXPECT_TRUE(previewer->closed);
  OnWorker([&] { shown = previewer->ShowFrame(bitmap, 9, 80000); });
  EXPECT_FALSE(shown);
  // Destroyed from the worker, as the engine does: the window goes in the
  // GUI thread.
  OnWorker([&] { previewer.reset(); });
}

TEST(MainThreadHandOff, RunsInTheGuiThreadAndCarriesExceptionsBack) {
  const std::thread::id gui = std::this_thread::get_id();
  std::thread::id ranOn;
  std::string caught;
  OnWorker([&] {
    CallInMainThread([&] { ranOn = std::this_thread::get_id(); });
    try {
      CallInMainThread([] { throw std::runtime_error("from the GUI thread"); });
    } catch (const std::runtime_error& error) {
      caught = error.what();
    }
  });
  EXPECT_EQ(ranOn, gui);
  EXPECT_EQ(caught, "from the GUI thread");

  // While the GUI thread waits for a worker without its event loop (a
  // stop), pumping serves the worker's call and nothing else.
  std::atomic<bool> done{false};
  bool ran = false;
  std::thread worker([&] {
    CallInMainThread([&] { ran = true; });
    done = true;
  });
  while (!done) PumpMainThread();
  worker.join();
  EXPECT_TRUE(ran);
}

struct PixelCase {
  PixelFormat format;
  std::vector<uint8_t> red, green, blue;  // one pixel's bytes
  bool shared;                            // wrapped without a copy
};

class BitmapImageTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(BitmapImageTest, ColoursSurviveTheWrap) {
  const PixelCase& c = GetParam();
  Bitmap bitmap(3, 2, c.format);
  const std::vector<uint8_t>* pixels[] = {&c.red, &c.green, &c.blue};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      std::copy(pixels[x]->begin(), pixels[x]->end(), bitmap.ScanLine(y) + x * pixels[x]->size());
  const QImage image = ui::BitmapImage(bitmap);
  ASSERT_EQ(image.size(), QSize(3, 2));
  const QColor expected[] = {Qt::red, Qt::green, Qt::blue};
  for (int x = 0; x < 3; ++x) EXPECT_EQ(image.pixelColor(x, 1), expected[x]) << "pixel " << x;
  EXPECT_EQ(image.constBits() == bitmap.Bits(), c.shared);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BitmapImageTest,
    ::testing::Values(PixelCase{PixelFormat::pf24bit, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, true},
                      PixelCase{PixelFormat::pf32bit, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, true},
                      // Red in the low bits: r5 = 0x001F, g6 = 0x07E0, b5 = 0xF800.
                      PixelCase{PixelFormat::pf16bit, {0x1F, 0x00}, {0xE0, 0x07}, {0x00, 0xF8}, false},
                      PixelCase{PixelFormat::pf15bit, {0x1F, 0x00}, {0xE0, 0x03}, {0x00, 0x7C}, false},
                      // b2 g3 r3 from the top bit down.
                      PixelCase{PixelFormat::pf8bit, {0x07}, {0x38}, {0xC0}, false}));

}  // namespace
}  // namespace zvtest
