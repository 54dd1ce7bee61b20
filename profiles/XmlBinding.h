// The pieces every class of the catalogue binding is made of: a typed view
// over one element of a parsed document, lists of repeated items, and the
// reading rules (absent elements read as empty, numbers are strict).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <pugixml.hpp>

namespace zv::profiles {

// A catalogue that is missing, does not parse, or holds a value that cannot
// be read the way the program reads it.
class CatalogueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every view holds the document it came from, so a view taken from the root
// stays valid however long it is kept.
using XmlDocumentPtr = std::shared_ptr<const pugi::xml_document>;

// Parses a whole document; what names it in the error.
XmlDocumentPtr ParseXMLDocument(std::string_view text, const std::string& what);

class XmlVariant;

// A view over one element. A child that is absent is an empty view: no
// attributes, empty text, zero items.
class XmlNode {
 public:
  XmlNode() = default;
  XmlNode(XmlDocumentPtr document, pugi::xml_node node);
  // The child named tag of parent; empty (but able to say where it was
  // looked for) when parent has none.
  XmlNode(const XmlNode& parent, const char* tag);

  bool Exists() const { return static_cast<bool>(node_); }
  bool HasAttribute(const char* name) const;
  // The attribute's text as a variant, null when absent.
  XmlVariant Attribute(const char* name) const;
  std::string Text() const { return node_.child_value(); }
  // "/root/profiles/profile[4]/params/video", for messages.
  std::string Path() const;

 protected:
  std::string TextAttr(const char* name) const;
  int32_t IntAttr(const char* name) const;  // throws CatalogueError
  const XmlDocumentPtr& Document() const { return document_; }
  pugi::xml_node Node() const { return node_; }

 private:
  XmlDocumentPtr document_;
  pugi::xml_node node_;
  std::string absentPath_;  // only for an empty view
};

// An attribute read by name without a type, as the program does for flags it
// compares with 1.
class XmlVariant {
 public:
  XmlVariant(XmlNode owner, const char* name, std::optional<std::string> text)
      : owner_(std::move(owner)), name_(name), text_(std::move(text)) {}

  bool IsNull() const { return !text_; }
  std::string Text() const { return text_.value_or(""); }
  // Null equals nothing; a text that is not a number cannot be compared and
  // throws CatalogueError.
  bool operator==(int32_t value) const;

 private:
  XmlNode owner_;  // for the message only
  std::string name_;
  std::optional<std::string> text_;
};

// An item whose text is its value: read as text, as a number, or as a 32-bit
// integer. Its other attributes are read generically.
class XmlItem : public XmlNode {
 public:
  static constexpr const char* Tag = "value";
  using XmlNode::XmlNode;

  double Number() const;    // throws CatalogueError
  int32_t Integer() const;  // throws CatalogueError
};

// Repeated child elements of one tag, in document order.
class XmlListBase : public XmlNode {
 public:
  int Count() const;
  // The item initially selected: the last one whose "default" is 1, else the
  // first; -1 for an empty list.
  int DefaultIndex() const;

 protected:
  XmlListBase(const XmlNode& parent, const char* tag, const char* itemTag) : XmlNode(parent, tag), itemTag_(itemTag) {}
  XmlListBase(XmlDocumentPtr document, pugi::xml_node node, const char* itemTag)
      : XmlNode(std::move(document), node), itemTag_(itemTag) {}
  pugi::xml_node ItemNode(int index) const;  // throws CatalogueError

 private:
  const char* itemTag_;
};

template <class TItem>
class XmlList : public XmlListBase {
 public:
  XmlList(const XmlNode& parent, const char* tag) : XmlListBase(parent, tag, TItem::Tag) {}
  XmlList(XmlDocumentPtr document, pugi::xml_node node) : XmlListBase(std::move(document), node, TItem::Tag) {}

  TItem Items(int index) const { return TItem(Document(), ItemNode(index)); }
};

// Lists of "value" items by how their text is read.
class XmlTextList : public XmlList<XmlItem> {
 public:
  using XmlList::XmlList;
  std::string Value(int index) const { return Items(index).Text(); }
};

class XmlNumberList : public XmlList<XmlItem> {
 public:
  using XmlList::XmlList;
  double Value(int index) const { return Items(index).Number(); }
};

class XmlIntegerList : public XmlList<XmlItem> {
 public:
  using XmlList::XmlList;
  int32_t Value(int index) const { return Items(index).Integer(); }
};

}  // namespace zv::profiles
