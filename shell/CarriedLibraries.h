// The libraries the program carries inside its image: written at start-up
// into a folder private to this process, loaded from there by the engine,
// deleted at the end; and the "clear" start that removes what processes
// which ended without cleaning up have left.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "resources/Resources.h"

namespace zv::shell {

struct CarriedLibrary {
  const char* resourceName;
  std::string fileName;
};

// The fixed table, in the order of writing and of deletion. Rows whose
// resource is not in the image (SDL when the build machine had none) are
// skipped when writing.
const std::array<CarriedLibrary, 10>& CarriedLibraries();

// $TMPDIR when it names a folder, else /tmp; no trailing delimiter.
std::string UserTempFolder();

// Creates the private library folder of this process inside tempFolder
// (mode 0700, a unique name that records the process id and start time).
// Empty on failure, with the reason in error.
std::string CreateLibraryFolder(const std::string& tempFolder, std::string& error);

// Writes the resource to folder/fileName, replacing a file of that name.
// False with the reason in error.
bool ExtractLibrary(const std::string& folder, const char* resourceName, const std::string& fileName,
                    std::string& error);

// Whether the file at path is the resource byte for byte (its size, its
// build id, its first and last pages) and can be trusted: owned by root or
// by us, and neither it nor a folder above it writable by anyone else.
bool SameTrustedFile(const resources::Resource& resource, const std::string& path);

// Writes every row whose resource exists; the texts of the failures. A
// library that systemFolder holds as the very same trusted file (the build
// copied it from there) is linked to instead of written: 35 MB less to
// write at each start, and the same code loaded.
std::vector<std::string> ExtractCarriedLibraries(const std::string& folder,
                                                 const std::string& systemFolder = resources::CarriedLibrariesSource());

// Before loading from folder: a link whose target is no longer the carried
// library (the system's package was updated since) is replaced by the
// written copy. The texts of the failures.
std::vector<std::string> VerifyLinkedLibraries(const std::string& folder);

// Deletes the table's files from folder; failures are ignored.
void DeleteCarriedLibraries(const std::string& folder);

// DeleteCarriedLibraries, then the folder itself when it is empty.
void RemoveLibraryFolder(const std::string& folder);

// Whether the process that created this library folder (by its name) still
// runs; false for a name that is not a library folder's.
bool LibraryFolderOwnerRuns(const std::string& folderName);

// The "clear" start: waits a little for the program copy that started it to
// end, then removes the library folders in tempFolder that belong to this
// user and to a process that has ended.
void ClearStart(const std::string& tempFolder);

}  // namespace zv::shell
