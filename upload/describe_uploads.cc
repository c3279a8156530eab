#include "upload/describe_uploads.h"

// Placeholder until the description pass lands: see describe_uploads.h.
void DescribeUploads(Door&, const CommandLine&, UploadRun&) {}
