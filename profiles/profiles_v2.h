// The typed binding of the profile catalogue: one class per element type,
// each a thin view over a node of the parsed document. Integer attributes
// and number items throw CatalogueException when absent or not numeric, so a
// caller tests HasAttribute first where the catalogue may leave one out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "XMLBinding.h"

namespace zv {

// A valued item: an optional integer "default" and the value as its text.
class TXMLValueType : public TXMLItem {
 public:
  using TXMLItem::TXMLItem;
  // Throws when the attribute is absent, so test HasAttribute("default") first. DefaultIndex of
  // the list needs no such test, as it takes an absent default for unset.
  int32_t Default() const { return IntAttr("default"); }
};

// Its items are TXMLValueType, so Items(i).Default() is available; items of a TXMLTextList offer
// the attribute only through Attribute("default"). The item tag "value" is inherited from
// TXMLItem.
class TXMLValuedList : public TXMLList<TXMLValueType> {
 public:
  using TXMLList::TXMLList;
  // AIndex runs from 0 to Count() - 1; anything else throws CatalogueException.
  std::string Value(int AIndex) const { return Items(AIndex).Text(); }
};

// All four attributes are text, so a missing one reads as "" and does not throw.
class TXMLGroupType : public TXMLNode {
 public:
  // The list classes take this tag from their item type and look only at children that bear it;
  // other children are neither counted nor indexed.
  static constexpr const char* Tag = "group";
  using TXMLNode::TXMLNode;
  std::string Name() const { return TextAttr("name"); }
  std::string Icon() const { return TextAttr("icon"); }
  std::string Desc() const { return TextAttr("desc"); }
  std::string Pane() const { return TextAttr("pane"); }
};

// The tag given to the constructor names the container element, while the tag of the items comes
// from TXMLGroupType.
class TXMLGroupsType : public TXMLList<TXMLGroupType> {
 public:
  using TXMLList::TXMLList;
};

// One quality option: the values it sets.
class TXMLVideoType2 : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  // Kept as text, so a fraction such as "23.976" passes through unchanged, where IntAttr would
  // throw.
  std::string Framerate() const { return TextAttr("framerate"); }
  int32_t Bitrate() const { return IntAttr("bitrate"); }
};

// The audio values of one option, held in attributes. TXMLAudioType2 is the other shape of
// "audio", with a child element for each setting. When the option has no audio element each getter
// here throws, so test Exists() first.
class TXMLAudioType : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  int32_t Bitrate() const { return IntAttr("bitrate"); }
  int32_t Samplerate() const { return IntAttr("samplerate"); }
  int32_t Channels() const { return IntAttr("channels"); }
};

class TXMLOptionType : public TXMLNode {
 public:
  static constexpr const char* Tag = "option";
  using TXMLNode::TXMLNode;
  std::string Name() const { return TextAttr("name"); }
  int32_t Default() const { return IntAttr("default"); }
  // A new view is made on each call, and it is empty when the option has no such child.
  TXMLVideoType2 Video() const { return {*this, "video"}; }
  TXMLAudioType Audio() const { return {*this, "audio"}; }
};

// Both an element with attributes of its own and the list of its options: Name and Visible read
// the quality element, Items(i) an option inside it. Video and audio parameters share this type.
class TXMLQualityType : public TXMLList<TXMLOptionType> {
 public:
  using TXMLList::TXMLList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
};

// The parameter lists. Many share a shape; they differ in attributes only.
class TXMLCodecType : public TXMLValuedList {
 public:
  using TXMLValuedList::TXMLValuedList;
  std::string Name() const { return TextAttr("name"); }
  std::string Desc() const { return TextAttr("desc"); }
  // Also throws when the whole element is absent, since an empty view has no attributes. This
  // holds for the integer getters of every parameter list below.
  int32_t Visible() const { return IntAttr("visible"); }
  int32_t Readonly() const { return IntAttr("readonly"); }
};

class TXMLSizeType : public TXMLValuedList {
 public:
  using TXMLValuedList::TXMLValuedList;
  std::string Name() const { return TextAttr("name"); }
  std::string Desc() const { return TextAttr("desc"); }
  // Reads as "" when the catalogue gives no mask, so it needs no HasAttribute test, unlike the
  // integer flags beside it.
  std::string Editmask() const { return TextAttr("editmask"); }
  int32_t Visible() const { return IntAttr("visible"); }
  int32_t Editable() const { return IntAttr("editable"); }
  int32_t Validchar() const { return IntAttr("validchar"); }
  int32_t Readonly() const { return IntAttr("readonly"); }
};

// Value(i) is a double: "1500" and "1500.5" are both read, but a word or a number with a unit
// throws. Items(i).Text() gives such a text as it stands.
class TXMLBitrateType : public TXMLNumberList {
 public:
  using TXMLNumberList::TXMLNumberList;
  std::string Name() const { return TextAttr("name"); }
  std::string Desc() const { return TextAttr("desc"); }
  int32_t Editable() const { return IntAttr("editable"); }
  int32_t Validchar() const { return IntAttr("validchar"); }
  int32_t Visible() const { return IntAttr("visible"); }
  int32_t Maxchar() const { return IntAttr("maxchar"); }
};

// Values stay text, so an item need not be a number. Items(i).Number() converts one and throws if
// it can't.
class TXMLFramerateType : public TXMLTextList {
 public:
  using TXMLTextList::TXMLTextList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Editable() const { return IntAttr("editable"); }
  int32_t Validchar() const { return IntAttr("validchar"); }
  int32_t Visible() const { return IntAttr("visible"); }
  int32_t Readonly() const { return IntAttr("readonly"); }
  int32_t Enabled() const { return IntAttr("enabled"); }
};

// Text, because a ratio such as "16:9" is not a number to the strict reader.
class TXMLAspectType : public TXMLTextList {
 public:
  using TXMLTextList::TXMLTextList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
};

// Not a list: it holds a single value, so there is no Count or Items.
class TXMLVideotagType : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
  // Reads the first "value" child and ignores further ones; without any the result is "".
  std::string Value() const { return TXMLNode(*this, "value").Text(); }
};

class TXMLVideopresetType : public TXMLTextList {
 public:
  using TXMLTextList::TXMLTextList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Editable() const { return IntAttr("editable"); }
  int32_t Visible() const { return IntAttr("visible"); }
};

// Holds a single value like TXMLVideotagType, but hands it out as an item and not as text.
class TXMLLevelType : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
  // The caller chooses between Text, Number and Integer. On a missing value, Text is empty and the
  // other two throw, as does Default.
  TXMLValueType Value() const { return {*this, "value"}; }
};

class TXMLTvtypeType : public TXMLTextList {
 public:
  using TXMLTextList::TXMLTextList;
  std::string Name() const { return TextAttr("name"); }
  std::string Desc() const { return TextAttr("desc"); }
  int32_t Visible() const { return IntAttr("visible"); }
  // A separate attribute from visible; each must be present to be read, and neither stands in for
  // the other.
  int32_t Enabled() const { return IntAttr("enabled"); }
};

class TXMLPixelformatType : public TXMLTextList {
 public:
  using TXMLTextList::TXMLTextList;
  std::string Name() const { return TextAttr("name"); }
  std::string Desc() const { return TextAttr("desc"); }
  int32_t Visible() const { return IntAttr("visible"); }
};

class TXMLInterlacedType : public TXMLTextList {
 public:
  using TXMLTextList::TXMLTextList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
  int32_t Editable() const { return IntAttr("editable"); }
};

// A valued list, so the items give their default as an integer.
class TXMLAuthorType : public TXMLValuedList {
 public:
  using TXMLValuedList::TXMLValuedList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
};

// Value(i) accepts whole numbers only: "44100" gives 44100, while "44100.0" throws.
class TXMLSamplerateType : public TXMLIntegerList {
 public:
  using TXMLIntegerList::TXMLIntegerList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
  int32_t Readonly() const { return IntAttr("readonly"); }
};

// Whole numbers as for the sample rates; a channel item written as a word throws from Value and
// can be read only through Items(i).Text().
class TXMLChannelType : public TXMLIntegerList {
 public:
  using TXMLIntegerList::TXMLIntegerList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
  int32_t Editable() const { return IntAttr("editable"); }
  int32_t Readonly() const { return IntAttr("readonly"); }
};

// Differs from TXMLDisable_streamvideoType in its items, which have no Default getter, and in
// having Readonly.
class TXMLDisable_streamType : public TXMLTextList {
 public:
  using TXMLTextList::TXMLTextList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
  int32_t Readonly() const { return IntAttr("readonly"); }
};

class TXMLAv_syncType : public TXMLTextList {
 public:
  using TXMLTextList::TXMLTextList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
};

// The delay comes back as written; a caller that calculates with it uses Items(i).Number().
class TXMLDelayaudioType : public TXMLTextList {
 public:
  using TXMLTextList::TXMLTextList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
};

class TXMLDisable_streamvideoType : public TXMLValuedList {
 public:
  using TXMLValuedList::TXMLValuedList;
  std::string Name() const { return TextAttr("name"); }
  int32_t Visible() const { return IntAttr("visible"); }
};

// Each getter looks up one child by its tag when called, and nothing is cached. A setting the
// profile leaves out gives a view with Exists() false and, for the lists, Count() 0.
class TXMLVideoType : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  TXMLQualityType Quality() const { return {*this, "quality"}; }
  TXMLCodecType Codec() const { return {*this, "codec"}; }
  TXMLSizeType Size() const { return {*this, "size"}; }
  TXMLBitrateType Bitrate() const { return {*this, "bitrate"}; }
  TXMLFramerateType Framerate() const { return {*this, "framerate"}; }
  TXMLAspectType Aspect() const { return {*this, "aspect"}; }
  TXMLVideotagType Videotag() const { return {*this, "videotag"}; }
  TXMLVideopresetType Videopreset() const { return {*this, "videopreset"}; }
  TXMLLevelType Level() const { return {*this, "level"}; }
  TXMLTvtypeType Tvtype() const { return {*this, "tvtype"}; }
  TXMLPixelformatType Pixelformat() const { return {*this, "pixelformat"}; }
  TXMLInterlacedType Interlaced() const { return {*this, "interlaced"}; }
  TXMLAuthorType Author() const { return {*this, "author"}; }
};

// The "audio" element of the parameters, not the one inside a quality option, which is
// TXMLAudioType. Codec, bitrate and quality reuse the video side's types, so a change to those
// affects both.
class TXMLAudioType2 : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  TXMLCodecType Codec() const { return {*this, "codec"}; }
  TXMLBitrateType Bitrate() const { return {*this, "bitrate"}; }
  TXMLSamplerateType Samplerate() const { return {*this, "samplerate"}; }
  TXMLChannelType Channel() const { return {*this, "channel"}; }
  TXMLDisable_streamType Disable_stream() const { return {*this, "disable_stream"}; }
  TXMLAv_syncType Av_sync() const { return {*this, "av_sync"}; }
  TXMLDelayaudioType Delayaudio() const { return {*this, "delayaudio"}; }
  TXMLQualityType Quality() const { return {*this, "quality"}; }
  TXMLDisable_streamvideoType Disable_streamvideo() const { return {*this, "disable_streamvideo"}; }
};

// Chains such as Params().Video().Codec().Count() need no test at each step: a missing element
// gives an empty view, whose children are empty too, and the count is 0.
class TXMLParamsType : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  TXMLVideoType Video() const { return {*this, "video"}; }
  TXMLAudioType2 Audio() const { return {*this, "audio"}; }
};

// Only text attributes, so reading a command does not throw; a missing attribute looks the same as
// an empty one.
class TXMLCommandType : public TXMLNode {
 public:
  static constexpr const char* Tag = "command";
  using TXMLNode::TXMLNode;
  std::string Type() const { return TextAttr("type"); }
  std::string Name() const { return TextAttr("name"); }
  std::string Output() const { return TextAttr("output"); }
  std::string Extra() const { return TextAttr("extra"); }
};

// Items(i) follows document order, so moving a command in the catalogue changes its index.
class TXMLCommandsType : public TXMLList<TXMLCommandType> {
 public:
  using TXMLList::TXMLList;
};

class TXMLProfileType : public TXMLNode {
 public:
  static constexpr const char* Tag = "profile";
  using TXMLNode::TXMLNode;
  std::string Name() const { return TextAttr("name"); }
  // Returned as one undivided text; splitting it is left to the caller.
  std::string Groups() const { return TextAttr("groups"); }
  std::string Target_device() const { return TextAttr("target_device"); }
  std::string File_ext() const { return TextAttr("file_ext"); }
  // The key FindProfile compares, so a changed desc in the catalogue must be matched by those who
  // look it up.
  std::string Desc() const { return TextAttr("desc"); }
  std::string Folder() const { return TextAttr("folder"); }
  TXMLParamsType Params() const { return {*this, "params"}; }
  TXMLCommandsType Commands() const { return {*this, "commands"}; }
};

// Items counts from 0 and messages from 1: with several profiles, Items(3) is reported as
// "/root/profiles/profile[4]".
class TXMLProfilesType : public TXMLList<TXMLProfileType> {
 public:
  using TXMLList::TXMLList;
};

// Obtain it through GetCatalogueRoot or LoadCatalogue, which check the element's name; the
// inherited constructors accept any node. Views reached from here share the document, so they may
// outlive the root view.
class TXMLRootType : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  TXMLGroupsType Groups() const { return {*this, "groups"}; }
  TXMLProfilesType Profiles() const { return {*this, "profiles"}; }
};

// The name of the catalogue among the program's resources.
inline constexpr const char* CatalogueResource = "VIDEO";

// Binds the document element, which must be "root".
TXMLRootType GetCatalogueRoot(TXMLDocumentPtr ADocument);

// Parses the program resource of that name and binds it. A missing or broken
// resource is a fault of the build: CatalogueException.
TXMLRootType LoadCatalogue(std::string_view AResourceName = CatalogueResource);

// The first profile whose desc equals ADesc exactly (blanks and case count);
// an empty view when there is none.
TXMLProfileType FindProfile(const TXMLRootType& ARoot, std::string_view ADesc);

}  // namespace zv
