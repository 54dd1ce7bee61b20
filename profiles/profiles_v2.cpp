// Binding the catalogue document: from the program resource to the root view.
#include "profiles_v2.h"

#include <cstring>

#include "Resources.h"

namespace zv {

// ADocument must not be null. A document without an element has an empty name here and is refused
// as well.
TXMLRootType GetCatalogueRoot(TXMLDocumentPtr ADocument) {
  pugi::xml_node root = ADocument->document_element();
  if (std::strcmp(root.name(), "root") != 0)
    throw CatalogueException("Catalogue: the document element is \"" + std::string(root.name()) +
                             "\", not \"root\"");
  // root is only a handle into the document; the view takes over the pointer that keeps it alive.
  return {std::move(ADocument), root};
}

TXMLRootType LoadCatalogue(std::string_view AResourceName) {
  const TResource* resource = FindResource(AResourceName);
  if (!resource)
    throw CatalogueException("Catalogue: the program has no resource \"" + std::string(AResourceName) + "\"");
  return GetCatalogueRoot(ParseXMLDocument(resource->Text(), "resource \"" + std::string(AResourceName) + "\""));
}

// A profile without desc reads as "", so an empty ADesc finds the first such profile.
TXMLProfileType FindProfile(const TXMLRootType& ARoot, std::string_view ADesc) {
  TXMLProfilesType profiles = ARoot.Profiles();
  for (int i = 0, n = profiles.Count(); i < n; ++i)
    if (TXMLProfileType profile = profiles.Items(i); profile.Desc() == ADesc) return profile;
  return {};
}

}  // namespace zv
