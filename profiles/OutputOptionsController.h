// OutputOptionsController: the logic of the "Output Options" dialog, without a toolkit.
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

#include "engine/TaskOptions.h"
#include "profiles/Catalogue.h"
#include "profiles/OptionBuilder.h"
#include "profiles/OutputOptionsView.h"
#include "profiles/ProfileValues.h"
#include "profiles/SourcePreview.h"

namespace zv::engine {
class Decoder;
}  // namespace zv::engine

namespace zv::profiles {

// The main window's side of the dialog.
struct OutputOptionsTargets {
  engine::InputOptions& inputOptions;
  engine::OutputOptions& outputOptions;
  std::string& outputFolder;  // the output folder box's text
  std::function<void()> enableOutputFolderButton;
};

// Dialog heights: advanced options hidden, shown.
inline constexpr int CompactHeight = 388;
inline constexpr int AdvancedHeight = 630;

class OutputOptionsController {
 public:
  // FormCreate. A catalogue that cannot be loaded throws CatalogueError.
  // loadCatalogue replaces the built-in catalogue (for tests).
  OutputOptionsController(OutputOptionsView& view, engine::Decoder& decoder, OutputOptionsTargets targets,
                          const std::function<zv::profiles::CatalogueRoot()>& loadCatalogue = {});
  OutputOptionsController(const OutputOptionsController&) = delete;
  OutputOptionsController& operator=(const OutputOptionsController&) = delete;

  // Set by the caller before showing.
  bool editMode = false;
  bool fromDVD = false;
  ProfileValues vars;
  // The machine as the builder sees it; replaceable for tests.
  BuilderServices services{zv::profiles::AudioEncoderName, zv::profiles::ProcessorCount};

  // Called by the queue.
  void Show();
  void OpenWithProfile(const std::string& group, const std::string& title);
  bool SelectFolder(const std::string& title, const std::string& root, std::string& path);

  // The user's actions, forwarded by the view.
  void ButtonChoice(int tag);
  // A combo box's text after the user chose an item or typed.
  void ListTextChanged(OptionControl list, const std::string& text);
  void TrackBarChanged(OptionControl trackBar, int position);
  void AdjustVolumeToggled();
  void ToggleAdvanced(bool down);
  void Accept();  // the view closes the dialog with OK afterwards
  void Close();
  void Hide();
  void ScrubberMoved() { preview_.ScrubberMoved(); }
  void PreviewClicked() { preview_.PreviewClicked(); }

  // The dialog's operations.
  void FillFormats(const std::string& group);
  void SelectProfile(const std::string& title);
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
  const std::string& Text(OptionControl list) const { return List(list).text; }
  const std::vector<std::string>& Items(OptionControl list) const { return List(list).items; }
  void SetText(OptionControl list, const std::string& text);
  int ItemIndex(OptionControl list) { return view_.ItemIndex(list); }
  void SetItemIndex(OptionControl list, int index);
  int Position(OptionControl trackBar) const;
  // Clamped to the track bar's range; its label follows.
  void SetPosition(OptionControl trackBar, int position);
  bool Checked(OptionControl checkBox) { return view_.Checked(checkBox); }
  bool Visible(OptionControl control) const { return state_[Index(control)].visible; }
  bool Enabled(OptionControl control) const { return state_[Index(control)].enabled; }

  const zv::engine::InputOptions& InputOptions() const { return inputOptions_; }
  const zv::engine::OutputOptions& OutputOptions() const { return outputOptions_; }
  const std::string& FilterChain() const { return filterChain_; }
  const zv::profiles::CatalogueRoot& CatalogueRoot() const { return catalogueRoot_; }
  SourcePreview& Preview() { return preview_; }

 private:
  struct ListModel {
    std::vector<std::string> items;
    std::string text;
  };
  struct ControlState {
    bool visible = true;
    bool enabled = true;
  };
  static constexpr int Index(OptionControl control) { return static_cast<int>(control); }
  ListModel& List(OptionControl list);
  const ListModel& List(OptionControl list) const;

  void ClearItems(OptionControl list);
  void AddItem(OptionControl list, const std::string& text);
  void ReplaceItem(OptionControl list, int index, const std::string& text);
  void SetVisible(OptionControl control, bool visible);
  void SetEnabled(OptionControl control, bool enabled);
  void UpdateTrackBarLabel(OptionControl trackBar);

  // SelectProfile's pieces.
  template <class TList>
  void FillList(OptionControl list, const TList& source);
  void SelectVideoLists(const VideoParams& video);
  void SelectAudioLists(const AudioParams& audio);

  void ProfileChanged();
  void QualityChanged();
  void VideoBitrateChanged();
  void AudioBitrateChanged();
  void VolumeChanged();

  DialogChoices Choices();
  zv::profiles::SourceFacts SourceFacts() const;
  void KeepSourceSize();
  void BuildOutputOptions(const DialogChoices& choices);

  OutputOptionsView& view_;
  engine::Decoder& decoder_;
  OutputOptionsTargets targets_;
  SourcePreview preview_;
  zv::profiles::CatalogueRoot catalogueRoot_;
  zv::engine::InputOptions inputOptions_;
  zv::engine::OutputOptions outputOptions_;
  std::string filterChain_;
  std::optional<DialogChoices> confirmed_;  // as the last build read them
  std::array<ListModel, ListControlCount> lists_;
  std::array<int, 3> positions_{};  // video bit rate, audio bit rate, volume
  std::array<ControlState, OptionControlCount> state_;
};

}  // namespace zv::profiles
