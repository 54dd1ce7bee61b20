// Internal steps of the output stage shared by its modules.
#pragma once

#include <string>

#include "FFmpeg.h"

namespace zv {

// Creates an output stream of AType in the output being built (file index
// AFF.OutputFiles.size()) with its settings from the pending option set.
TOutputStream& NewOutputStream(TCustomFFmpeg& AFF, AVFormatContext* AOc, AVMediaType AType, int ASourceIndex);

// The input stream of a file that automatic selection takes for AType:
// the largest picture, the most channels, the first subtitle; -1 for none.
int BestInputStream(const TCustomFFmpeg& AFF, int AFileIndex, AVMediaType AType);

// Metadata maps, chapters, copied and given metadata of a new output.
// False with LastError set on failure.
bool ApplyMetadataMaps(TCustomFFmpeg& AFF, AVFormatContext* AOc);
bool CopyChaptersAndMetadata(TCustomFFmpeg& AFF, AVFormatContext* AOc, int AFirstStream);
bool ApplyMetadataOptions(TCustomFFmpeg& AFF, AVFormatContext* AOc, int AFirstStream);

// After the trailer: closes the file (a write error raises) and gives it its
// final name; an empty file is dropped instead.
void FinishOutputFile(TCustomFFmpeg& AFF, TOutputFile& AFile);

}  // namespace zv
