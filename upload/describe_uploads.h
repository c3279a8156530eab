// The description pass, at the end of a run that filed at least one file: the caller is
// asked, in database order, for a description of each of the caller's files that still
// reads "?", also those left by earlier runs, and each answer is written into its record
// at once, so a watchdog that ends the run leaves the answered records written.
#pragma once

#include "door/door_io.h"
#include "platform/dos/dos.h"
#include "upload/door_parameters.h"
#include "upload/upload_run.h"

// The caller's records are those whose Uploader is the caller's name as the filing run
// stores it: ProperName(UserName) cut to 36 characters.
void DescribeUploads(DoorIo& door, Dos& dos, const DoorParameters& parameters, UploadRun& run);
