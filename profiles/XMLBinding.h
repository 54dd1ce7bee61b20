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

namespace zv {

// A catalogue that is missing, does not parse, or holds a value that cannot
// be read the way the program reads it.
class CatalogueException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every view holds the document it came from, so a view taken from the root
// stays valid however long it is kept.
using TXMLDocumentPtr = std::shared_ptr<const pugi::xml_document>;

// Parses a whole document; AWhat names it in the error.
TXMLDocumentPtr ParseXMLDocument(std::string_view AText, const std::string& AWhat);

class TXMLVariant;

// A view over one element. A child that is absent is an empty view: no
// attributes, empty text, zero items.
class TXMLNode {
 public:
  TXMLNode() = default;
  TXMLNode(TXMLDocumentPtr ADocument, pugi::xml_node ANode);
  // The child named ATag of AParent; empty (but able to say where it was
  // looked for) when AParent has none.
  TXMLNode(const TXMLNode& AParent, const char* ATag);

  bool Exists() const { return static_cast<bool>(FNode); }
  bool HasAttribute(const char* AName) const;
  // The attribute's text as a variant, null when absent.
  TXMLVariant Attribute(const char* AName) const;
  std::string Text() const { return FNode.child_value(); }
  // "/root/profiles/profile[4]/params/video", for messages.
  std::string Path() const;

 protected:
  std::string TextAttr(const char* AName) const;
  int32_t IntAttr(const char* AName) const;  // throws CatalogueException
  const TXMLDocumentPtr& Document() const { return FDocument; }
  pugi::xml_node Node() const { return FNode; }

 private:
  TXMLDocumentPtr FDocument;
  pugi::xml_node FNode;
  std::string FAbsentPath;  // only for an empty view
};

// An attribute read by name without a type, as the program does for flags it
// compares with 1.
class TXMLVariant {
 public:
  TXMLVariant(TXMLNode AOwner, const char* AName, std::optional<std::string> AText)
      : FOwner(std::move(AOwner)), FName(AName), FText(std::move(AText)) {}

  bool IsNull() const { return !FText; }
  std::string Text() const { return FText.value_or(""); }
  // Null equals nothing; a text that is not a number cannot be compared and
  // throws CatalogueException.
  bool operator==(int32_t AValue) const;

 private:
  TXMLNode FOwner;  // for the message only
  std::string FName;
  std::optional<std::string> FText;
};

// An item whose text is its value: read as text, as a number, or as a 32-bit
// integer. Its other attributes are read generically.
class TXMLItem : public TXMLNode {
 public:
  static constexpr const char* Tag = "value";
  using TXMLNode::TXMLNode;

  double Number() const;    // throws CatalogueException
  int32_t Integer() const;  // throws CatalogueException
};

// Repeated child elements of one tag, in document order.
class TXMLListBase : public TXMLNode {
 public:
  int Count() const;
  // The item initially selected: the last one whose "default" is 1, else the
  // first; -1 for an empty list.
  int DefaultIndex() const;

 protected:
  TXMLListBase(const TXMLNode& AParent, const char* ATag, const char* AItemTag)
      : TXMLNode(AParent, ATag), FItemTag(AItemTag) {}
  TXMLListBase(TXMLDocumentPtr ADocument, pugi::xml_node ANode, const char* AItemTag)
      : TXMLNode(std::move(ADocument), ANode), FItemTag(AItemTag) {}
  pugi::xml_node ItemNode(int AIndex) const;  // throws CatalogueException

 private:
  const char* FItemTag;
};

template <class TItem>
class TXMLList : public TXMLListBase {
 public:
  TXMLList(const TXMLNode& AParent, const char* ATag) : TXMLListBase(AParent, ATag, TItem::Tag) {}
  TXMLList(TXMLDocumentPtr ADocument, pugi::xml_node ANode) : TXMLListBase(std::move(ADocument), ANode, TItem::Tag) {}

  TItem Items(int AIndex) const { return TItem(Document(), ItemNode(AIndex)); }
};

// Lists of "value" items by how their text is read.
class TXMLTextList : public TXMLList<TXMLItem> {
 public:
  using TXMLList::TXMLList;
  std::string Value(int AIndex) const { return Items(AIndex).Text(); }
};

class TXMLNumberList : public TXMLList<TXMLItem> {
 public:
  using TXMLList::TXMLList;
  double Value(int AIndex) const { return Items(AIndex).Number(); }
};

class TXMLIntegerList : public TXMLList<TXMLItem> {
 public:
  using TXMLList::TXMLList;
  int32_t Value(int AIndex) const { return Items(AIndex).Integer(); }
};

}  // namespace zv
