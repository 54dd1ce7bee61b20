// Binding the catalogue document: from the program resource to the root view.
#include "profiles/Catalogue.h"

#include <cstring>

#include "resources/Resources.h"

namespace zv::profiles {

// Takes over the document and returns it inside the root view. An empty document is refused by the
// same test, since pugixml's null node has an empty name.
CatalogueRoot GetCatalogueRoot(XmlDocumentPtr document) {
  pugi::xml_node root = document->document_element();
  // strcmp is case-sensitive, so "Root" is refused as well.
  if (std::strcmp(root.name(), "root") != 0)
    throw CatalogueError("Catalogue: the document element is \"" + std::string(root.name()) + "\", not \"root\"");
  // The root handle was taken from the document above, before ownership moves into the view.
  return {std::move(document), root};
}

CatalogueRoot LoadCatalogue(std::string_view resourceName) {
  const resources::Resource* resource = resources::FindResource(resourceName);
  if (!resource) throw CatalogueError("Catalogue: the program has no resource \"" + std::string(resourceName) + "\"");
  return GetCatalogueRoot(ParseXMLDocument(resource->Text(), "resource \"" + std::string(resourceName) + "\""));
}

// Scans in document order.
Profile FindProfile(const CatalogueRoot& root, std::string_view desc) {
  ProfileList profiles = root.Profiles();
  for (int i = 0, n = profiles.Count(); i < n; ++i)
    if (Profile profile = profiles.Items(i); profile.Desc() == desc) return profile;
  return {};
}

}  // namespace zv::profiles
