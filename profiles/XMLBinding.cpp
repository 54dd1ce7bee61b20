// Reading rules of the catalogue binding: empty views for absent elements,
// strict numbers, and messages that say where a value failed.
#include "XMLBinding.h"

#include <charconv>
#include <optional>

namespace zv {

namespace {

// Reads numbers and attributes from a pugixml tree and reports failures with the path of the
// element concerned. ParseXMLDocument builds the tree, and nodes carry its pointer along with
// their own handle. Looking up a missing child gives an empty node that remembers the path it
// would have had, so a chain of lookups never fails by itself; the error comes when a required
// value is read. Number reading goes through ParseStrict, and NotNumber words the failures.
std::string ElementPath(pugi::xml_node ANode) {
  if (!ANode || ANode.type() == pugi::node_document) return "";
  std::string step = ANode.name();
  // Index only where the tag repeats, counted from 1 like an XPath step.
  int index = 0, count = 0;
  for (pugi::xml_node sibling : ANode.parent().children(ANode.name())) {
    ++count;
    if (sibling == ANode) index = count;
  }
  // The second of three equal tags becomes "tag[2]"; a lone one stays "tag".
  if (count > 1) step += "[" + std::to_string(index) + "]";
  return ElementPath(ANode.parent()) + "/" + step;
}

// The whole text must be the number: no blanks, no trailing characters.
template <class T>
std::optional<T> ParseStrict(std::string_view AText) {
  if (AText.empty()) return std::nullopt;
  T value{};
  const char* end = AText.data() + AText.size();
  // from_chars ignores the locale and takes no leading blank or plus sign. "25 " stops before the
  // end and an overflowing number sets the error, so both are refused.
  auto [ptr, error] = std::from_chars(AText.data(), end, value);
  if (error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

[[noreturn]] void NotNumber(const std::string& AWhat, const char* AKind, std::string_view AText) {
  throw CatalogueException("Catalogue: " + AWhat + " is not " + AKind + ": \"" + std::string(AText) + "\"");
}

}  // namespace

// load_buffer works on its own copy, so AText may go away after the call.
TXMLDocumentPtr ParseXMLDocument(std::string_view AText, const std::string& AWhat) {
  auto document = std::make_shared<pugi::xml_document>();
  pugi::xml_parse_result result =
      document->load_buffer(AText.data(), AText.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result)
    throw CatalogueException("Catalogue: " + AWhat + " does not parse: " + result.description() + " at offset " +
                             std::to_string(result.offset));
  return document;
}

TXMLNode::TXMLNode(TXMLDocumentPtr ADocument, pugi::xml_node ANode)
    : FDocument(std::move(ADocument)), FNode(ANode) {}

TXMLNode::TXMLNode(const TXMLNode& AParent, const char* ATag)
    : FDocument(AParent.FDocument), FNode(AParent.FNode.child(ATag)) {
  // Built from the parent's path, which may itself be absent, so the message names the whole
  // chain.
  if (!FNode) FAbsentPath = AParent.Path() + "/" + ATag;
}

std::string TXMLNode::Path() const {
  if (FNode) return ElementPath(FNode);
  return FAbsentPath.empty() ? "(no element)" : FAbsentPath;
}

bool TXMLNode::HasAttribute(const char* AName) const { return static_cast<bool>(FNode.attribute(AName)); }

TXMLVariant TXMLNode::Attribute(const char* AName) const {
  pugi::xml_attribute attribute = FNode.attribute(AName);
  // A missing attribute becomes nullopt, which stays distinct from one that is present but empty.
  return {*this, AName, attribute ? std::optional<std::string>(attribute.value()) : std::nullopt};
}

// Missing and empty look alike here, as pugixml returns "" for a null attribute.
std::string TXMLNode::TextAttr(const char* AName) const { return FNode.attribute(AName).value(); }

// Unlike Attribute and TextAttr, a missing attribute throws here.
int32_t TXMLNode::IntAttr(const char* AName) const {
  pugi::xml_attribute attribute = FNode.attribute(AName);
  if (!attribute)
    throw CatalogueException("Catalogue: " + Path() + (FNode ? "" : " (absent)") + " has no attribute \"" + AName +
                             "\"");
  if (auto value = ParseStrict<int32_t>(attribute.value())) return *value;
  NotNumber("attribute \"" + std::string(AName) + "\" of " + Path(), "an integer", attribute.value());
}

bool TXMLVariant::operator==(int32_t AValue) const {
  if (!FText) return false;
  // Compared as double, so "1.0" equals 1. A missing attribute is merely unequal, but an empty or
  // non-numeric one throws.
  if (auto value = ParseStrict<double>(*FText)) return *value == AValue;
  NotNumber("attribute \"" + FName + "\" of " + FOwner.Path(), "a number", *FText);
}

double TXMLItem::Number() const {
  if (auto value = ParseStrict<double>(Text())) return *value;
  NotNumber(Path(), "a number", Text());
}

int32_t TXMLItem::Integer() const {
  if (auto value = ParseStrict<int32_t>(Text())) return *value;
  NotNumber(Path(), "an integer", Text());
}

int TXMLListBase::Count() const {
  int count = 0;
  for ([[maybe_unused]] pugi::xml_node item : Node().children(FItemTag)) ++count;
  return count;
}

// Returns -1 for an empty list and 0 when no item is marked. If several are marked the last wins:
// marks on items 1 and 2 give 2.
int TXMLListBase::DefaultIndex() const {
  int index = -1, found = 0;
  for (pugi::xml_node item : Node().children(FItemTag)) {
    if (index < 0) index = 0;
    if (TXMLNode(Document(), item).Attribute("default") == 1) index = found;
    ++found;
  }
  return index;
}

// Walks from the first item on each call, so cost grows with AIndex. A negative index matches
// nothing and throws too.
pugi::xml_node TXMLListBase::ItemNode(int AIndex) const {
  int i = 0;
  for (pugi::xml_node item : Node().children(FItemTag))
    if (i++ == AIndex) return item;
  throw CatalogueException("Catalogue: " + Path() + " has no item " + std::to_string(AIndex) + " (" +
                           std::to_string(Count()) + " items)");
}

}  // namespace zv
