// What the Output Options tests share: a view that records every operation
// it is told, a decoder on a real fixture, the main window's option records,
// and the dialog wired to them the way a window would wire it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FFDecode.h"
#include "OptionsU.h"
#include "OptionsViewState.h"
#include "TestSupport.h"

namespace zvtest {

class TRecordingView : public zv::TOptionsViewState {
 public:
  std::vector<std::string> Calls;
  int Count(const std::string& APrefix) const {
    int n = 0;
    for (const std::string& call : Calls) n += call.rfind(APrefix, 0) == 0;
    return n;
  }

 protected:
  void Told(const std::string& ACall) override { Calls.push_back(ACall); }
};

class DialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoadMediaLibraries(); }

  // Opens AFile (a fixture name) in the decoder and creates the dialog on it.
  zv::TfrmOption& Create(const std::string& AFile, const std::string& AFormat = "") {
    EXPECT_TRUE(Decoder.LoadFile(Fixture(AFile), AFormat)) << Decoder.LastErrMsg();
    Dialog = std::make_unique<zv::TfrmOption>(
        View, Decoder, zv::TOptionsTargets{MainInput, MainOutput, OutputFolder, [this] { ++FolderButtonEnables; }});
    View.OnScrubberChange = [this] { Dialog->trcPreviewChange(); };
    Dialog->Services.ProcessorCount = [] { return 4; };
    return *Dialog;
  }
  // A new add: created on the A/V fixture and shown.
  zv::TfrmOption& Shown(const std::string& AFile = "av_640x480_25.mp4") {
    zv::TfrmOption& dialog = Create(AFile);
    dialog.FormShow();
    return dialog;
  }
  // OK, and the option text the main window received.
  std::string Confirm() {
    Dialog->btnOkClick();
    return MainOutput.Options;
  }

  TRecordingView View;
  zv::TFFDecoder Decoder;
  zv::TInputOptions MainInput;
  zv::TOutputOptions MainOutput;
  std::string OutputFolder;
  int FolderButtonEnables = 0;
  std::unique_ptr<zv::TfrmOption> Dialog;
};

}  // namespace zvtest
