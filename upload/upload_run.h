// The filing run's state, held for the length of one run.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/record_file.h"
#include "platform/dos/text_appender.h"
#include "platform/process/clock.h"
#include "records/file_list_record.h"
#include "records/user_record.h"
#include "upload/archive_checks.h"
#include "upload/collection_filing.h"
#include "upload/content_step.h"
#include "upload/recent_records.h"
#include "upload/run_report.h"
#include "upload/transfer_log.h"

struct UploadRun {
  explicit UploadRun(Dos& dos)
      : user_file(dos, kUserRecordSize), database(dos, kFileListRecordSize), sysop_log(dos) {}

  int16_t CallerNumber = 0;  // record number in USER.LST, from 0
  bool DebugOn = false;      // "Tamber.bug" exists: debug lines go to SYSOP.LOG
  // The drop file named the caller and there is no USER.LST: the board keeps its own
  // users, so nothing is credited.
  bool no_user_file = false;
  ArchiveSwitches archive_switches;
  bool told_unreadable = false;  // SYSOP.LOG has said that archives cannot be read
  UserRecord caller;             // read at the start: the name and the validation flag
  FileListRecord record;         // prepared once, completed for each new file
  // Wide, so the counts of a big run neither wrap nor go negative.
  int32_t FiledCount = 0;
  int64_t TotalKilobytes = 0;
  // Of those, the files held by a rule or the scan that the caller is not credited for.
  int32_t uncredited_count = 0;
  int64_t uncredited_kilobytes = 0;
  bool no_scanner_said = false;  // the line that nothing is scanned, once a run
  DosDate run_date{};
  DosTime run_time{};
  std::vector<TransferLogEntry> LogEntries;
  // The log is a DSZ-style one: only the files it reports received whole are filed.
  bool dsz_log = false;
  RecentRecords recent;  // the database's last records by name (recent_records.h)
  // The host names of the uploads given an alias this run, by alias, as they were before.
  std::map<std::string, std::string> host_names;
  RunReport* report = nullptr;  // what the run did, for the result file; may be none
  // The caller's line for the step's content match, sent once the step is over (a wait
  // for the line lets the database's lock go).
  std::string caller_line;
  // The content index's transaction open across a batch (content_step.h); committed as
  // the batch ends, or as the run ends on an error.
  ContentBatch content_batch;
  // A collection filed without a caller (collection_filing.h); none: a caller's run.
  const CollectionFiling* collection = nullptr;

  RecordFile user_file;    // USER.LST, open only to read the record and to credit it
  RecordFile database;     // the area's file-list database
  TextAppender sysop_log;  // SYSOP.LOG
};
