// Internal steps of the output stage shared by its modules.
#pragma once

#include <string>

#include "engine/core/Transcoder.h"

namespace zv::engine {

// Creates an output stream of type in the output being built (file index
// AFF.OutputFiles.size()) with its settings from the pending option set.
OutputStream& NewOutputStream(Transcoder& task, AVFormatContext* oc, AVMediaType type, int sourceIndex);

// The input stream of a file that automatic selection takes for type:
// the largest picture, the most channels, the first subtitle; -1 for none.
int BestInputStream(const Transcoder& task, int fileIndex, AVMediaType type);

// Metadata maps, chapters, copied and given metadata of a new output.
// False with LastError set on failure.
bool ApplyMetadataMaps(Transcoder& task, AVFormatContext* oc);
bool CopyChaptersAndMetadata(Transcoder& task, AVFormatContext* oc, int firstStream);
bool ApplyMetadataOptions(Transcoder& task, AVFormatContext* oc, int firstStream);

// After the trailer: closes the file (a write error raises) and gives it its
// final name; an empty file is dropped instead.
void FinishOutputFile(Transcoder& task, OutputFile& file);

}  // namespace zv::engine
