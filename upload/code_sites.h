// Where each file operation of the program sits, as the runtime error report shows it
// (SSSS:OOOO). Every call site has its own constant, so a sysop's report names the
// operation that failed. One segment per part of the run; 0001 is the filing itself.
#pragma once

#include "platform/process/program_end.h"

// The board's directories at the start: the current directory read, parameters 1, 2, 3
// and 8 looked up.
inline constexpr CodeSite kSiteCurrentDirectory{0x0001, 0x0004};
inline constexpr CodeSite kSiteBoardDirectories{0x0001, 0x0008};
// Caller number: CALLERS.LOG.
inline constexpr CodeSite kSiteCallersLogOpen{0x0001, 0x0010};
inline constexpr CodeSite kSiteCallersLogClose{0x0001, 0x0018};
// The caller's record in USER.LST: read at the start, then the credit, which opens the
// file again and adds to the record as it is then, under the record's lock.
inline constexpr CodeSite kSiteUserFileOpen{0x0001, 0x0020};
inline constexpr CodeSite kSiteUserFileSeek{0x0001, 0x0028};
inline constexpr CodeSite kSiteUserFileRead{0x0001, 0x0030};
inline constexpr CodeSite kSiteUserFileFirstClose{0x0001, 0x0034};
inline constexpr CodeSite kSiteCreditOpen{0x0001, 0x0038};
inline constexpr CodeSite kSiteCreditLock{0x0001, 0x003A};
inline constexpr CodeSite kSiteCreditRead{0x0001, 0x003C};
// UploadKilobytes and UploadCount in one write of the bytes from the one to the other.
inline constexpr CodeSite kSiteCreditWrite{0x0001, 0x0040};
inline constexpr CodeSite kSiteCreditUnlock{0x0001, 0x0044};
inline constexpr CodeSite kSiteUserFileClose{0x0001, 0x0048};
// The file-list database.
inline constexpr CodeSite kSiteDatabaseOpen{0x0001, 0x0050};
inline constexpr CodeSite kSiteDatabaseRecent{0x0001, 0x0052};
inline constexpr CodeSite kSiteDatabaseLock{0x0001, 0x0054};
inline constexpr CodeSite kSiteDatabaseAppend{0x0001, 0x0058};
// A record left without its file by a step that ended before its move, taken over.
inline constexpr CodeSite kSiteDatabaseTakeOver{0x0001, 0x005A};
inline constexpr CodeSite kSiteDatabaseUnlock{0x0001, 0x005C};
inline constexpr CodeSite kSiteDatabaseClose{0x0001, 0x0060};
// SYSOP.LOG.
inline constexpr CodeSite kSiteSysopLogOpen{0x0001, 0x0070};
inline constexpr CodeSite kSiteDebugScanLine{0x0001, 0x0078};
inline constexpr CodeSite kSiteDuplicateLine{0x0001, 0x0080};
inline constexpr CodeSite kSiteLeftLine{0x0001, 0x0084};
inline constexpr CodeSite kSiteFiledLine{0x0001, 0x0088};
inline constexpr CodeSite kSiteFailedTestLine{0x0001, 0x008C};  // held by its archive test
inline constexpr CodeSite kSiteUnreadableArchivesLine{0x0001, 0x008E};
inline constexpr CodeSite kSiteRuleLine{0x0001, 0x008A};  // a rule's or the scan's
inline constexpr CodeSite kSiteDebugMoveLine{0x0001, 0x0090};
inline constexpr CodeSite kSiteTotalsLine{0x0001, 0x0098};
inline constexpr CodeSite kSiteDebugHeldLine{0x0001, 0x00A0};
inline constexpr CodeSite kSiteDebugCreditedLine{0x0001, 0x00A4};
inline constexpr CodeSite kSiteSysopLogClose{0x0001, 0x00A8};
inline constexpr CodeSite kSiteAliasLine{0x0001, 0x00AC};
// The upload directory and the received files.
inline constexpr CodeSite kSiteUploadScanFirst{0x0001, 0x00B0};
inline constexpr CodeSite kSiteUploadScanNext{0x0001, 0x00B8};
inline constexpr CodeSite kSiteUploadAlias{0x0001, 0x00C0};
inline constexpr CodeSite kSiteDuplicateDelete{0x0001, 0x00C8};
inline constexpr CodeSite kSiteUploadMove{0x0001, 0x00D0};
// An upload read as an archive before its step: its open, size or a read.
inline constexpr CodeSite kSiteArchiveRead{0x0001, 0x00D8};
// An upload a rule or the scan deletes.
inline constexpr CodeSite kSiteRuleDelete{0x0001, 0x00E0};
// The board's content index: an upload read for its identity, the index's transaction
// (begun, read, written, committed), an upload deleted as a content match, its line.
inline constexpr CodeSite kSiteContentRead{0x0001, 0x00E8};
inline constexpr CodeSite kSiteContentIndex{0x0001, 0x00F0};
inline constexpr CodeSite kSiteContentDelete{0x0001, 0x00F8};
inline constexpr CodeSite kSiteContentLine{0x0001, 0x00FA};

// Segment 0002 is the transfer log.
inline constexpr CodeSite kSiteTransferLogOpen{0x0002, 0x0010};
inline constexpr CodeSite kSiteTransferLogClose{0x0002, 0x0018};

// Segment 0004 is the board's drop file (--drop-file).
inline constexpr CodeSite kSiteDropFileOpen{0x0004, 0x0010};
inline constexpr CodeSite kSiteDropFileClose{0x0004, 0x0018};

// Segment 0003 is the description pass.
// Each answer is written under the database's lock, into the record as it is then.
inline constexpr CodeSite kSiteDescribeOpen{0x0003, 0x0010};
inline constexpr CodeSite kSiteDescribeRead{0x0003, 0x0018};
inline constexpr CodeSite kSiteDescribeLock{0x0003, 0x0020};
inline constexpr CodeSite kSiteDescribeWrite{0x0003, 0x0028};
inline constexpr CodeSite kSiteDescribeClose{0x0003, 0x0030};
inline constexpr CodeSite kSiteDescribeReread{0x0003, 0x0038};
inline constexpr CodeSite kSiteDescribeUnlock{0x0003, 0x0040};
inline constexpr CodeSite kSiteDescribeUnwrittenLine{0x0003, 0x0048};
