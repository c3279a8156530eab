// The description pass, at the end of a run that filed at least one file: the caller is
// asked, in database order, for a description of each of the caller's files that still
// reads "?", also those left by earlier runs, and each answer is written into its record
// at once, so a watchdog that ends the run leaves the answered records written.
#pragma once

#include "door/door.h"
#include "platform/program_end.h"
#include "upload/command_line.h"
#include "upload/upload_run.h"

// Segment 0003 is the description pass.
inline constexpr CodeSite kSiteDescribeOpen{0x0003, 0x0010};
inline constexpr CodeSite kSiteDescribeRead{0x0003, 0x0018};
inline constexpr CodeSite kSiteDescribeSeek{0x0003, 0x0020};
inline constexpr CodeSite kSiteDescribeWrite{0x0003, 0x0028};
inline constexpr CodeSite kSiteDescribeClose{0x0003, 0x0030};

// The caller's records are those whose Uploader is the caller's name as the filing run
// stores it: ProperName(UserName) cut to 36 characters.
void DescribeUploads(Door& door, const CommandLine& line, UploadRun& run);
