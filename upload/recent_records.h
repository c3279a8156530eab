// The records that an earlier run for this caller appended without moving their files (a
// run killed between a record and its move): looked for once, at the start, among the
// database's last records, so that such a file filed again takes up its record instead of
// getting a second one.
#pragma once

#include <string_view>

#include "upload/upload_run.h"

// How far back from the database's end a record is looked for.
inline constexpr int kRecentRecords = 256;

// Notes the names of the caller's records among the last kRecentRecords (the record's
// uploader as run.record has it); a DOS error when the database cannot be read.
int ReadRecentRecords(UploadRun& run);
// True when a noted record names the file, which is then no longer noted: the caller
// knows the file is not in the area, so the record is the one its move never followed.
bool TakeRecentRecord(UploadRun& run, std::string_view name);
