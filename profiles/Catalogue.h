// The typed binding of the profile catalogue: one class per element type,
// each a thin view over a node of the parsed document. Integer attributes
// and number items throw CatalogueError when absent or not numeric, so a
// caller tests HasAttribute first where the catalogue may leave one out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "profiles/XmlBinding.h"

namespace zv::profiles {

// A valued item: an optional integer "default" and the value as its text.
class CatalogueValue : public XmlItem {
 public:
  using XmlItem::XmlItem;
  // The attribute sits on the item, not on the list, so finding the preset entry means walking the
  // items and testing each for the attribute before calling this.
  int32_t Default() const { return IntAttr("default"); }
};

// Base for the parameter lists whose items may carry a default mark. Lists without that need
// derive from the text, number or integer list instead, so the choice of base decides what an item
// offers.
class CatalogueValuedList : public XmlList<CatalogueValue> {
 public:
  using XmlList::XmlList;
  // Builds a view of the one item and returns its text as a separate string, leaving out the
  // item's default mark. Go through Items(index) when both are wanted.
  std::string Value(int index) const { return Items(index).Text(); }
};

// One entry of the root's "groups" element. All four attributes are handed out as plain text, with
// no interpretation here.
class CatalogueGroup : public XmlNode {
 public:
  // The element name of one entry. The node types used as XmlList entries in this header declare a
  // Tag; a node reached by a fixed child name, such as QualityVideo, has none.
  static constexpr const char* Tag = "group";
  using XmlNode::XmlNode;
  std::string Name() const { return TextAttr("name"); }
  std::string Icon() const { return TextAttr("icon"); }
  std::string Desc() const { return TextAttr("desc"); }
  std::string Pane() const { return TextAttr("pane"); }
};

// View over the enclosing "groups" element; its entries are CatalogueGroup views.
class CatalogueGroups : public XmlList<CatalogueGroup> {
 public:
  using XmlList::XmlList;
};

// One quality option: the values it sets.
class QualityVideo : public XmlNode {
 public:
  using XmlNode::XmlNode;
  // Stays text, unlike the bitrate beside it, so a value that is not a plain integer can be read
  // without throwing.
  std::string Framerate() const { return TextAttr("framerate"); }
  int32_t Bitrate() const { return IntAttr("bitrate"); }
};

// Each getter reads its attribute when called. A missing samplerate therefore throws from
// Samplerate(), not when the view is made, and the other two remain readable.
class QualityAudio : public XmlNode {
 public:
  using XmlNode::XmlNode;
  int32_t Bitrate() const { return IntAttr("bitrate"); }
  int32_t Samplerate() const { return IntAttr("samplerate"); }
  int32_t Channels() const { return IntAttr("channels"); }
};

// Unlike CatalogueValue, an option keeps its name in an attribute and its settings in two child
// elements.
class QualityOption : public XmlNode {
 public:
  static constexpr const char* Tag = "option";
  using XmlNode::XmlNode;
  std::string Name() const { return TextAttr("name"); }
  // Read from the option element itself; an option without the attribute throws here, so walk the
  // options with a HasAttribute test.
  int32_t Default() const { return IntAttr("default"); }
  // Every call makes a new view over the child element. Keep the returned view when several of its
  // attributes are needed.
  QualityVideo Video() const { return {*this, "video"}; }
  QualityAudio Audio() const { return {*this, "audio"}; }
};

// The list element carries attributes of its own besides its options: name and visible describe
// the whole list, not an entry. Video and audio parameters both use this type.
class QualityList : public XmlList<QualityOption> {
 public:
  using XmlList::XmlList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
};

// The parameter lists. Many share a shape; they differ in attributes only.
class CodecList : public CatalogueValuedList {
 public:
  using CatalogueValuedList::CatalogueValuedList;
  std::string Name() const { return TextAttr("name"); }
  std::string Desc() const { return TextAttr("desc"); }
  // The flags in these lists are returned as the integers written in the catalogue, not as bool;
  // turning them into a yes or no is left to the caller.
  int32_t Visible() const { return IntAttr("visible"); }
  int32_t Readonly() const { return IntAttr("readonly"); }
};

// The one list here with an edit mask. Editable and readonly are separate attributes, and neither
// is derived from the other.
class SizeList : public CatalogueValuedList {
 public:
  using CatalogueValuedList::CatalogueValuedList;
  std::string Name() const { return TextAttr("name"); }
  std::string Desc() const { return TextAttr("desc"); }
  std::string Editmask() const { return TextAttr("editmask"); }
  int32_t Visible() const { return IntAttr("visible"); }
  int32_t Editable() const { return IntAttr("editable"); }
  int32_t Validchar() const { return IntAttr("validchar"); }
  int32_t Readonly() const { return IntAttr("readonly"); }
};

// Items are numbers, so reading an entry that is not numeric throws, where a text list would
// return it unchanged. Serves both the video and the audio bitrate, so a change here affects both.
class BitrateList : public XmlNumberList {
 public:
  using XmlNumberList::XmlNumberList;
  std::string Name() const { return TextAttr("name"); }
  std::string Desc() const { return TextAttr("desc"); }
  int32_t Editable() const { return IntAttr("editable"); }
  int32_t Validchar() const { return IntAttr("validchar"); }
  int32_t Visible() const { return IntAttr("visible"); }
  int32_t Maxchar() const { return IntAttr("maxchar"); }
};

// Text items, because a rate need not be a number: the option builder accepts "auto" as a frame
// rate.
class FramerateList : public XmlTextList {
 public:
  using XmlTextList::XmlTextList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Editable() const { return IntAttr("editable"); }
  int32_t Validchar() const { return IntAttr("validchar"); }
  int32_t Visible() const { return IntAttr("visible"); }
  int32_t Readonly() const { return IntAttr("readonly"); }
  // Separate from Visible: a list can be marked as shown and yet disabled.
  int32_t Enabled() const { return IntAttr("enabled"); }
};

// Text items, which leaves room for ratios that are not single numbers.
class AspectList : public XmlTextList {
 public:
  using XmlTextList::XmlTextList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
};

// A single value rather than a list: the attributes sit on the element itself and the value in a
// child element.
class VideoTag : public XmlNode {
 public:
  using XmlNode::XmlNode;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
  // Makes a passing view over the "value" child and returns its text. LevelNode::Value, by
  // contrast, returns the view itself.
  std::string Value() const { return XmlNode(*this, "value").Text(); }
};

class VideoPresetList : public XmlTextList {
 public:
  using XmlTextList::XmlTextList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Editable() const { return IntAttr("editable"); }
  int32_t Visible() const { return IntAttr("visible"); }
};

// Shaped like VideoTag, but its value is a CatalogueValue, so a default mark on it can be reached.
// The text is read with Level().Value().Text().
class LevelNode : public XmlNode {
 public:
  using XmlNode::XmlNode;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
  CatalogueValue Value() const { return {*this, "value"}; }
};

class TvTypeList : public XmlTextList {
 public:
  using XmlTextList::XmlTextList;
  std::string Name() const { return TextAttr("name"); }
  std::string Desc() const { return TextAttr("desc"); }
  int32_t Visible() const { return IntAttr("visible"); }
  int32_t Enabled() const { return IntAttr("enabled"); }
};

class PixelFormatList : public XmlTextList {
 public:
  using XmlTextList::XmlTextList;
  std::string Name() const { return TextAttr("name"); }
  std::string Desc() const { return TextAttr("desc"); }
  int32_t Visible() const { return IntAttr("visible"); }
};

class InterlacedList : public XmlTextList {
 public:
  using XmlTextList::XmlTextList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
  int32_t Editable() const { return IntAttr("editable"); }
};

// A valued list, so its entries may carry a default mark, unlike most of the text lists around it.
class AuthorList : public CatalogueValuedList {
 public:
  using CatalogueValuedList::CatalogueValuedList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
};

// Based on the integer list, while bitrates use the number list; the two bases are separate types
// and a view of one cannot stand in for the other.
class SampleRateList : public XmlIntegerList {
 public:
  using XmlIntegerList::XmlIntegerList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
  int32_t Readonly() const { return IntAttr("readonly"); }
};

class ChannelList : public XmlIntegerList {
 public:
  using XmlIntegerList::XmlIntegerList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
  int32_t Editable() const { return IntAttr("editable"); }
  int32_t Readonly() const { return IntAttr("readonly"); }
};

// Plain text entries, without the default mark that DisableVideoList offers for its own entries.
class DisableStreamList : public XmlTextList {
 public:
  using XmlTextList::XmlTextList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
  int32_t Readonly() const { return IntAttr("readonly"); }
};

class AvSyncList : public XmlTextList {
 public:
  using XmlTextList::XmlTextList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
};

class DelayAudioList : public XmlTextList {
 public:
  using XmlTextList::XmlTextList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
};

// Counterpart of DisableStreamList for the picture, but a valued list: an entry is a
// CatalogueValue and may be marked as default.
class DisableVideoList : public CatalogueValuedList {
 public:
  using CatalogueValuedList::CatalogueValuedList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
};

// One getter per parameter element. The quoted strings are the element names in the catalogue; the
// compiler cannot check them, so renaming an element means changing its string here too.
class VideoParams : public XmlNode {
 public:
  using XmlNode::XmlNode;
  QualityList Quality() const { return {*this, "quality"}; }
  CodecList Codec() const { return {*this, "codec"}; }
  SizeList Size() const { return {*this, "size"}; }
  BitrateList Bitrate() const { return {*this, "bitrate"}; }
  FramerateList Framerate() const { return {*this, "framerate"}; }
  AspectList Aspect() const { return {*this, "aspect"}; }
  VideoTag Videotag() const { return {*this, "videotag"}; }
  VideoPresetList Videopreset() const { return {*this, "videopreset"}; }
  LevelNode Level() const { return {*this, "level"}; }
  TvTypeList Tvtype() const { return {*this, "tvtype"}; }
  PixelFormatList Pixelformat() const { return {*this, "pixelformat"}; }
  InterlacedList Interlaced() const { return {*this, "interlaced"}; }
  AuthorList Author() const { return {*this, "author"}; }
};

// Reuses the codec, bitrate and quality types of the video side; the remaining lists belong to
// audio alone.
class AudioParams : public XmlNode {
 public:
  using XmlNode::XmlNode;
  CodecList Codec() const { return {*this, "codec"}; }
  BitrateList Bitrate() const { return {*this, "bitrate"}; }
  SampleRateList Samplerate() const { return {*this, "samplerate"}; }
  ChannelList Channel() const { return {*this, "channel"}; }
  DisableStreamList DisableStream() const { return {*this, "disable_stream"}; }
  AvSyncList AvSync() const { return {*this, "av_sync"}; }
  DelayAudioList Delayaudio() const { return {*this, "delayaudio"}; }
  QualityList Quality() const { return {*this, "quality"}; }
  // The element name has a single underscore, "disable_streamvideo", unlike the getter's spelling.
  DisableVideoList DisableStreamVideo() const { return {*this, "disable_streamvideo"}; }
};

// Video and audio are separate parents, so both can hold a "codec", "bitrate" or "quality" element
// without a clash.
class ProfileParams : public XmlNode {
 public:
  using XmlNode::XmlNode;
  VideoParams Video() const { return {*this, "video"}; }
  AudioParams Audio() const { return {*this, "audio"}; }
};

// One entry of a profile's "commands" element, all of it plain text.
class ProfileCommand : public XmlNode {
 public:
  static constexpr const char* Tag = "command";
  using XmlNode::XmlNode;
  std::string Type() const { return TextAttr("type"); }
  std::string Name() const { return TextAttr("name"); }
  std::string Output() const { return TextAttr("output"); }
  std::string Extra() const { return TextAttr("extra"); }
};

class ProfileCommands : public XmlList<ProfileCommand> {
 public:
  using XmlList::XmlList;
};

// FindProfile identifies a profile by Desc, not by Name. A changed desc in the catalogue therefore
// breaks lookups that use the old text.
class Profile : public XmlNode {
 public:
  static constexpr const char* Tag = "profile";
  using XmlNode::XmlNode;
  std::string Name() const { return TextAttr("name"); }
  // The raw attribute text. It is not split here, and it is unrelated in type to
  // CatalogueRoot::Groups.
  std::string Groups() const { return TextAttr("groups"); }
  std::string Target_device() const { return TextAttr("target_device"); }
  std::string File_ext() const { return TextAttr("file_ext"); }
  std::string Desc() const { return TextAttr("desc"); }
  std::string Folder() const { return TextAttr("folder"); }
  ProfileParams Params() const { return {*this, "params"}; }
  ProfileCommands Commands() const { return {*this, "commands"}; }
};

class ProfileList : public XmlList<Profile> {
 public:
  using XmlList::XmlList;
};

// The starting point for all reading: groups and profiles are siblings below the document element.
// GetCatalogueRoot builds it together with the document.
class CatalogueRoot : public XmlNode {
 public:
  using XmlNode::XmlNode;
  CatalogueGroups Groups() const { return {*this, "groups"}; }
  ProfileList Profiles() const { return {*this, "profiles"}; }
};

// The name of the catalogue among the program's resources.
inline constexpr const char* CatalogueResource = "VIDEO";

// Binds the document element, which must be "root".
CatalogueRoot GetCatalogueRoot(XmlDocumentPtr document);

// Parses the program resource of that name and binds it. A missing or broken
// resource is a fault of the build: CatalogueError.
CatalogueRoot LoadCatalogue(std::string_view resourceName = CatalogueResource);

// The first profile whose desc equals desc exactly (blanks and case count);
// an empty view when there is none.
Profile FindProfile(const CatalogueRoot& root, std::string_view desc);

}  // namespace zv::profiles
