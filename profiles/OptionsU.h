// TfrmOption: the logic of the "Output Options" dialog, without a toolkit.
// The caller has opened the source in the shared decoder; the dialog offers
// the catalogue's categories and profiles with their settings, previews the
// source, and on OK builds the engine's input and output option records into
// the main window's pair. Control values live here (lists, texts, positions,
// shown and enabled states); check boxes and item indexes live in the view.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "EncoderOptions.h"
#include "OptionBuilder.h"
#include "OptionsView.h"
#include "SourcePreview.h"
#include "TmpVars.h"
#include "profiles_v2.h"

namespace zv {

class TFFDecoder;

// The main window's side of the dialog.
struct TOptionsTargets {
  TInputOptions& InputOptions;
  TOutputOptions& OutputOptions;
  std::string& OutputFolder;  // the output folder box's text
  std::function<void()> EnableOutputFolderButton;
};

// Dialog heights: advanced options hidden, shown.
inline constexpr int CompactHeight = 388;
inline constexpr int AdvancedHeight = 630;

class TfrmOption {
 public:
  // FormCreate. A catalogue that cannot be loaded throws CatalogueException.
  // ALoadCatalogue replaces the built-in catalogue (for tests).
  TfrmOption(TOptionsView& AView, TFFDecoder& ADecoder, TOptionsTargets ATargets,
             const std::function<TXMLRootType()>& ALoadCatalogue = {});
  TfrmOption(const TfrmOption&) = delete;
  TfrmOption& operator=(const TfrmOption&) = delete;

  // Set by the caller before showing.
  bool EditMode = false;
  bool FromDVD = false;
  TTmpVars Vars;
  // The machine as the builder sees it; replaceable for tests.
  TBuilderServices Services{zv::AudioEncoderName, zv::ProcessorCount};

  // Called by the queue.
  void FormShow();
  void OpenWithProfile(const std::string& AGroup, const std::string& ATitle);
  bool SelectFolder(const std::string& ATitle, const std::string& ARoot, std::string& APath);

  // The user's actions, forwarded by the view.
  void ButtonChoice(int ATag);
  // A combo box's text after the user chose an item or typed.
  void ListTextChanged(TOptionControl AList, const std::string& AText);
  void TrackBarChanged(TOptionControl ATrackBar, int APosition);
  void chkAudioVolumeClick();
  void btnAdvClick(bool ADown);
  void btnOkClick();  // the view closes the dialog with OK afterwards
  void FormClose();
  void FormHide();
  void trcPreviewChange() { FPreview.trcPreviewChange(); }
  void imgPreviewClick() { FPreview.imgPreviewClick(); }

  // The dialog's operations.
  void FillFormats(const std::string& AGroup);
  void SelectProfile(const std::string& ATitle);
  void ApplyQuality();
  void BuildInputOptions();
  void BuildOutputOptions();
  // One add of several files shows the dialog once, on the first file. For
  // each file the decoder loads after OK: the input and output option texts
  // again, with the choices confirmed at OK and that file's own name, size
  // and letterbox.
  void RebuildForLoadedSource();
  // False when the chosen profile needs a picture and the file the decoder
  // has loaded has no video stream (a PSP movie of an MP3).
  bool ProfileFitsLoadedSource() const;

  // Control values, for the caller after OK and for restoring a job.
  const std::string& Text(TOptionControl AList) const { return List(AList).Text; }
  const std::vector<std::string>& Items(TOptionControl AList) const { return List(AList).Items; }
  void SetText(TOptionControl AList, const std::string& AText);
  int ItemIndex(TOptionControl AList) { return FView.ItemIndex(AList); }
  void SetItemIndex(TOptionControl AList, int AIndex);
  int Position(TOptionControl ATrackBar) const;
  // Clamped to the track bar's range; its label follows.
  void SetPosition(TOptionControl ATrackBar, int APosition);
  bool Checked(TOptionControl ACheckBox) { return FView.Checked(ACheckBox); }
  bool Visible(TOptionControl AControl) const { return FState[Index(AControl)].Visible; }
  bool Enabled(TOptionControl AControl) const { return FState[Index(AControl)].Enabled; }

  const TInputOptions& InputOptions() const { return FInputOptions; }
  const TOutputOptions& OutputOptions() const { return FOutputOptions; }
  const std::string& FilterChain() const { return FFilterChain; }
  const TXMLRootType& CatalogueRoot() const { return FCatalogueRoot; }
  TSourcePreview& Preview() { return FPreview; }

 private:
  struct TListModel {
    std::vector<std::string> Items;
    std::string Text;
  };
  struct TControlState {
    bool Visible = true;
    bool Enabled = true;
  };
  static constexpr int Index(TOptionControl AControl) { return static_cast<int>(AControl); }
  TListModel& List(TOptionControl AList);
  const TListModel& List(TOptionControl AList) const;

  void ClearItems(TOptionControl AList);
  void AddItem(TOptionControl AList, const std::string& AText);
  void ReplaceItem(TOptionControl AList, int AIndex, const std::string& AText);
  void SetVisible(TOptionControl AControl, bool AVisible);
  void SetEnabled(TOptionControl AControl, bool AEnabled);
  void UpdateTrackBarLabel(TOptionControl ATrackBar);

  // SelectProfile's pieces.
  template <class TList>
  void FillList(TOptionControl AList, const TList& ASource);
  void SelectVideoLists(const TXMLVideoType& AVideo);
  void SelectAudioLists(const TXMLAudioType2& AAudio);

  void cmbFormatsChange();
  void cmbQualityChange();
  void trcBitRateChange();
  void trcAudioBitrateChange();
  void trcVolumeChange();

  TDialogChoices Choices();
  TSourceFacts SourceFacts() const;
  void KeepSourceSize();
  void BuildOutputOptions(const TDialogChoices& AChoices);

  TOptionsView& FView;
  TFFDecoder& FDecoder;
  TOptionsTargets FTargets;
  TSourcePreview FPreview;
  TXMLRootType FCatalogueRoot;
  TInputOptions FInputOptions;
  TOutputOptions FOutputOptions;
  std::string FFilterChain;
  std::optional<TDialogChoices> FConfirmed;  // as the last build read them
  std::array<TListModel, ListControlCount> FLists;
  std::array<int, 3> FPositions{};  // trcBitRate, trcAudioBitrate, trcVolume
  std::array<TControlState, OptionControlCount> FState;
};

}  // namespace zv
