// The description pass: asks the caller for each of the caller's files still described
// "?".
//
// NOT BUILT YET: it comes with the session work (it needs the line editor). Until then
// DescribeUploads does nothing, so the records keep "?" and a later run asks for them.
#pragma once

#include "door/door.h"
#include "upload/command_line.h"
#include "upload/upload_run.h"

void DescribeUploads(Door& door, const CommandLine& line, UploadRun& run);
