// Reading rules of the catalogue binding: empty views for absent elements,
// strict numbers, and messages that say where a value failed.
#include "profiles/XmlBinding.h"

#include <charconv>
#include <optional>

namespace zv::profiles {

namespace {

// Climbs to the document node, whose empty path ends the recursion, so the result starts with "/"
// and the document element. The fourth of several profile elements gives
// "/root/profiles/profile[4]", an only one "/root/profiles/profile".
std::string ElementPath(pugi::xml_node node) {
  if (!node || node.type() == pugi::node_document) return "";
  std::string step = node.name();
  // Index only where the tag repeats, counted from 1 like an XPath step.
  int index = 0, count = 0;
  for (pugi::xml_node sibling : node.parent().children(node.name())) {
    ++count;
    if (sibling == node) index = count;
  }
  if (count > 1) step.append("[").append(std::to_string(index)).append("]");
  return ElementPath(node.parent()) + "/" + step;
}

// The whole text must be the number: no blanks, no trailing characters.
template <class T>
std::optional<T> ParseStrict(std::string_view text) {
  // from_chars ignores the locale. It stops at the first character it can't use, so "12 " fails on
  // the end check, and a value outside the range of T fails on the error code.
  if (text.empty()) return std::nullopt;
  T value{};
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Being noreturn lets the readers below end with this call and no return statement.
[[noreturn]] void NotNumber(const std::string& what, const char* kind, std::string_view text) {
  throw CatalogueError("Catalogue: " + what + " is not " + kind + ": \"" + std::string(text) + "\"");
}

}  // namespace

// load_buffer works on its own copy, so the text may go away after the call.
XmlDocumentPtr ParseXMLDocument(std::string_view text, const std::string& what) {
  auto document = std::make_shared<pugi::xml_document>();
  pugi::xml_parse_result result =
      document->load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result)
    throw CatalogueError("Catalogue: " + what + " does not parse: " + result.description() + " at offset " +
                         std::to_string(result.offset));
  return document;
}

XmlNode::XmlNode(XmlDocumentPtr document, pugi::xml_node node) : document_(std::move(document)), node_(node) {}

// Takes the first child of that tag. An absent parent passes on its own recorded path, so a chain
// of missing elements still names the whole route that was tried.
XmlNode::XmlNode(const XmlNode& parent, const char* tag) : document_(parent.document_), node_(parent.node_.child(tag)) {
  if (!node_) absentPath_ = parent.Path() + "/" + tag;
}

std::string XmlNode::Path() const {
  if (node_) return ElementPath(node_);
  return absentPath_.empty() ? "(no element)" : absentPath_;
}

bool XmlNode::HasAttribute(const char* name) const { return static_cast<bool>(node_.attribute(name)); }

// A present but empty attribute gives an empty text, not null; only an absent one is null.
XmlVariant XmlNode::Attribute(const char* name) const {
  pugi::xml_attribute attribute = node_.attribute(name);
  return {*this, name, attribute ? std::optional<std::string>(attribute.value()) : std::nullopt};
}

// An absent attribute and an empty one both read as "".
std::string XmlNode::TextAttr(const char* name) const { return node_.attribute(name).value(); }

// Absence is an error here, unlike in TextAttr. "5" is read; "5.0", " 5" and "2147483648" throw.
int32_t XmlNode::IntAttr(const char* name) const {
  pugi::xml_attribute attribute = node_.attribute(name);
  if (!attribute)
    throw CatalogueError("Catalogue: " + Path() + (node_ ? "" : " (absent)") + " has no attribute \"" + name + "\"");
  if (auto value = ParseStrict<int32_t>(attribute.value())) return *value;
  NotNumber("attribute \"" + std::string(name) + "\" of " + Path(), "an integer", attribute.value());
}

// Compares as double, so "1.0" equals 1. An absent flag is simply unequal, while an empty one
// throws.
bool XmlVariant::operator==(int32_t givenValue) const {
  if (!text_) return false;
  if (auto value = ParseStrict<double>(*text_)) return *value == givenValue;
  NotNumber("attribute \"" + name_ + "\" of " + owner_.Path(), "a number", *text_);
}

// An absent or empty element has empty text and therefore throws too.
double XmlItem::Number() const {
  if (auto value = ParseStrict<double>(Text())) return *value;
  NotNumber(Path(), "a number", Text());
}

int32_t XmlItem::Integer() const {
  if (auto value = ParseStrict<int32_t>(Text())) return *value;
  NotNumber(Path(), "an integer", Text());
}

int XmlListBase::Count() const {
  int count = 0;
  for ([[maybe_unused]] pugi::xml_node item : Node().children(itemTag_)) ++count;
  return count;
}

// Every item is compared, so a later match replaces an earlier one: defaults 0, 1, 1 give index 2.
// A default that is not a number throws, even after a match.
int XmlListBase::DefaultIndex() const {
  int index = -1, found = 0;
  for (pugi::xml_node item : Node().children(itemTag_)) {
    if (index < 0) index = 0;
    if (XmlNode(Document(), item).Attribute("default") == 1) index = found;
    ++found;
  }
  return index;
}

// Counts from 0, while Path counts from 1. A negative index matches nothing and throws like one
// past the end. Each call walks from the first item.
pugi::xml_node XmlListBase::ItemNode(int index) const {
  int i = 0;
  for (pugi::xml_node item : Node().children(itemTag_))
    if (i++ == index) return item;
  throw CatalogueError("Catalogue: " + Path() + " has no item " + std::to_string(index) + " (" +
                       std::to_string(Count()) + " items)");
}

}  // namespace zv::profiles
