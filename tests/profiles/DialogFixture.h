// What the Output Options tests share: a view that records every operation
// it is told, a decoder on a real fixture, the main window's option records,
// and the dialog wired to them the way a window would wire it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Decoder.h"
#include "profiles/HeadlessOutputOptionsView.h"
#include "profiles/OutputOptionsController.h"
#include "tests/support/TestSupport.h"

namespace zvtest {

class RecordingView : public zv::profiles::HeadlessOutputOptionsView {
 public:
  // Stands in for a window: the preview's pictures are drawn.
  RecordingView() { showsPreview = true; }
  std::vector<std::string> calls;
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& call : calls) n += call.rfind(prefix, 0) == 0;
    return n;
  }

 protected:
  void Told(const std::string& call) override { calls.push_back(call); }
};

class DialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoadMediaLibraries(); }

  // Opens file (a fixture name) in the decoder and creates the dialog on it.
  zv::profiles::OutputOptionsController& Create(const std::string& file, const std::string& format = "") {
    EXPECT_TRUE(decoder.LoadFile(Fixture(file), format)) << decoder.LastErrMsg();
    dialog = std::make_unique<zv::profiles::OutputOptionsController>(
        view, decoder,
        zv::profiles::OutputOptionsTargets{mainInput, mainOutput, outputFolder, [this] { ++folderButtonEnables; }});
    view.onScrubberChange = [this] { dialog->ScrubberMoved(); };
    dialog->services.processorCount = [] { return 4; };
    return *dialog;
  }
  // A new add: created on the A/V fixture and shown.
  zv::profiles::OutputOptionsController& Shown(const std::string& file = "av_640x480_25.mp4") {
    zv::profiles::OutputOptionsController& dialog = Create(file);
    dialog.Show();
    return dialog;
  }
  // OK, and the option text the main window received.
  std::string Confirm() {
    dialog->Accept();
    return mainOutput.options;
  }

  RecordingView view;
  zv::engine::Decoder decoder;
  zv::engine::InputOptions mainInput;
  zv::engine::OutputOptions mainOutput;
  std::string outputFolder;
  int folderButtonEnables = 0;
  std::unique_ptr<zv::profiles::OutputOptionsController> dialog;
};

}  // namespace zvtest
