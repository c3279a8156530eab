// The filing run: every file the caller sent is deleted as a duplicate, or recorded in
// the area's file-list database, logged in SYSOP.LOG and moved into the area; then the
// totals line, the caller's credit and the description pass.
#pragma once

#include "door/door.h"
#include "platform/archive/archive_reader.h"
#include "upload/door_parameters.h"
#include "upload/drop_file.h"
#include "upload/filing_line_wait.h"
#include "upload/run_report.h"
#include "upload/upload_checks.h"

// Paths join the parameters and names as they are: the directory parameters end in a
// separator. Any failed file operation ends the program with the runtime error report at
// once. A watchdog's end before the credit stops only the talking: the run files and
// credits as usual, then ends with that end's exit code instead of the description pass.
// archives reads the uploads that are archives (archive_checks.h). report, when given,
// receives what the run did as it goes, so it holds what was done however the run ends.
// drop, when given, names the caller in place of CALLERS.LOG: its record in USER.LST, or
// by name where it gives no number; without a USER.LST the caller is the drop file's
// name, and nothing is credited (the report says what to credit).
// checks holds the sysop's configuration and the scanner each upload is checked with
// before it is filed (upload_checks.h); without it, the defaults, and nothing scanned.
// line_wait is the listener the door was built with: the database's lock is held a batch
// at a time, and let go when the door is to wait for the caller's line (filing_batch.h).
void FileUploads(Door& door, FilingLineWait& line_wait, ArchiveReader& archives,
                 const DoorParameters& parameters, RunReport* report = nullptr,
                 const DropFile* drop = nullptr);
void FileUploads(Door& door, FilingLineWait& line_wait, ArchiveReader& archives,
                 const DoorParameters& parameters, const UploadChecks& checks,
                 RunReport* report = nullptr, const DropFile* drop = nullptr);
