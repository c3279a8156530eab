#include "upload/file_uploads.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "door/output.h"
#include "door/session_end.h"
#include "platform/dos/dos_batch_search.h"
#include "platform/dos/dos_search.h"
#include "platform/dos/dos_step.h"
#include "platform/dos/record_file.h"
#include "platform/process/program_end.h"
#include "records/calendar.h"
#include "screen/console.h"
#include "upload/archive_checks.h"
#include "upload/caller_number.h"
#include "upload/code_sites.h"
#include "upload/content_step.h"
#include "upload/database_lock.h"
#include "upload/describe_uploads.h"
#include "upload/directory_parameters.h"
#include "upload/dsz_log.h"
#include "upload/entry_kind.h"
#include "upload/filing_batch.h"
#include "upload/filing_fields.h"
#include "upload/recent_records.h"
#include "upload/text_helpers.h"
#include "upload/upload_checks.h"
#include "upload/upload_run.h"

// Paths are kept whole, however long the host's directories are: a path cut short would
// test, delete or move the wrong file.

namespace {

bool DryRun(const UploadRun& run) { return run.collection != nullptr && run.collection->dry_run; }

void WriteLog(UploadRun& run, std::string_view text, CodeSite site) {
  if (DryRun(run)) return;
  CheckIo(run.sysop_log.WriteLine(text), site);
}

void ReadCallerRecord(Console& console, UploadRun& run, const DoorParameters& parameters,
                      std::string_view named_as);

// The caller that a drop file without a record number (DORINFO1.DEF) names: the first
// record of USER.LST whose name is the drop file's, letters in any case.
std::optional<int16_t> FindCallerByName(UploadRun& run, const DoorParameters& parameters,
                                        std::string_view name) {
  CheckIo(run.user_file.Open(parameters.users_dir + "USER.LST"), kSiteUserFileOpen);
  std::array<uint8_t, kUserRecordSize> bytes{};
  std::optional<int16_t> found;
  for (int32_t number = 0; number <= INT16_MAX && !found; ++number) {
    const int error = run.user_file.Read(bytes.data());
    if (error == kDosReadPastEnd) break;
    CheckIo(error, kSiteUserFileRead);
    if (UpperAscii(DecodeUserRecord(bytes.data()).UserName.view()) == UpperAscii(name)) {
      found = static_cast<int16_t>(number);
    }
  }
  CheckIo(run.user_file.Close(), kSiteUserFileFirstClose);
  return found;
}

// The caller as the drop file names it: the record it gives (counted from 1 there), or
// found by name in USER.LST; without a USER.LST, the name alone.
void TakeDropFileCaller(Dos& dos, Console& console, UploadRun& run,
                        const DoorParameters& parameters, const DropFile& drop) {
  if (run.report != nullptr) run.report->node = drop.node;
  if (!FileExists(dos, parameters.users_dir + "USER.LST")) {
    run.no_user_file = true;
    run.caller.UserName = std::string_view(drop.name);
    if (run.report != nullptr) {
      run.report->caller_name = ProperName(run.caller.UserName.view()).str();
      run.report->caller_record = drop.record;
    }
    return;
  }
  std::optional<int16_t> number;
  if (drop.record > 0 && drop.record - 1 <= INT16_MAX) {
    number = static_cast<int16_t>(drop.record - 1);
  } else if (drop.record == 0) {
    number = FindCallerByName(run, parameters, drop.name);
  }
  if (!number) {
    WriteStdout(console, "Tamberlo: the drop file's caller (" + drop.name +
                             ") has no record in USER.LST; nothing filed.\r\n");
    EndProgram(ExitCode::kNoCallerNumber);
  }
  run.CallerNumber = *number;
  ReadCallerRecord(console, run, parameters,
                   "the drop file names caller record " + std::to_string(*number + 1));
}

// A number past USER.LST's end (or at a record that is not whole) names no caller: the
// run ends as for a missing number, before anything is written. named_as: what named
// the number, for the message.
void ReadCallerRecord(Console& console, UploadRun& run, const DoorParameters& parameters,
                      std::string_view named_as) {
  CheckIo(run.user_file.Open(parameters.users_dir + "USER.LST"), kSiteUserFileOpen);
  CheckIo(run.user_file.Seek(run.CallerNumber), kSiteUserFileSeek);
  std::array<uint8_t, kUserRecordSize> bytes{};
  const int error = run.user_file.Read(bytes.data());
  if (error == kDosReadPastEnd) {
    static_cast<void>(run.user_file.Close());  // nothing was written: the end is reported
    EndForCallerPastUserFile(console, named_as);
  }
  CheckIo(error, kSiteUserFileRead);
  run.caller = DecodeUserRecord(bytes.data());
  if (run.report != nullptr) {
    run.report->caller_name = ProperName(run.caller.UserName.view()).str();
    run.report->caller_record = run.CallerNumber + 1;
  }
  // The credit opens the file again: it may be another file by then.
  CheckIo(run.user_file.Close(), kSiteUserFileFirstClose);
}

// The archive checks a run makes: as the environment and the configuration switch them,
// and what the sysop's age rule and the content index need read. The door's run and a
// collection's make the same.
ArchiveSwitches RunArchiveSwitches(const Environment& environment, const UploadChecks& checks) {
  ArchiveSwitches switches =
      ReadArchiveSwitches(environment, checks.config.archives, checks.config.descriptions);
  switches.newest = checks.config.rules.max_age_days != 0;
  switches.members = checks.content.index != nullptr;
  return switches;
}

// The fields every new record of this run shares.
void PrepareRecord(UploadRun& run) {
  const DosDate& date = run.run_date;
  run.record.UploadDate = UploadDateText(date);
  run.record.Tally = 0;
  run.record.Uploader = ProperName(run.caller.UserName.view());  // cut to 36
  run.record.UploadDay = DayNumber(static_cast<int16_t>(date.month), static_cast<int16_t>(date.day),
                                   static_cast<int16_t>(date.year));
  run.record.FileFlags = kFileFlagBase;
  run.record.Spare = 0;
}

// kStepAgain: the upload's archive checks let the database's lock go (it is an archive),
// so its step is made again.
enum class Outcome { kDeleted, kFiled, kDuplicate, kLeft, kGone, kStepAgain };

// The upload's archive checks: once made, kept for a step made again.
struct Examination {
  std::function<ArchiveFindings()> examine;  // may let the database's lock go
  std::function<bool()> lock_let_go;
  std::optional<ArchiveFindings> findings;
  std::optional<ScanResult> scan;           // made by examine, when a scanner scans
  std::optional<ContentIdentity> identity;  // made by examine, when there is an index
};

// What the step knows of an upload when it judges it: size from its look at the entry.
UploadFacts FactsOf(const DosDirEntry& found, const std::string& name, uint64_t size,
                    const ArchiveFindings& findings) {
  UploadFacts facts;
  facts.dos_name = name;
  facts.host_path = found.host_path;
  facts.host_name = std::string_view(found.host_path).substr(found.host_path.rfind('/') + 1);
  facts.size = size;
  facts.archive = findings.archive;
  facts.newest_member_day = findings.newest_member_day;
  return facts;
}

void Report(UploadRun& run, UploadResult result) {
  if (run.report != nullptr) run.report->uploads.push_back(std::move(result));
}

// An upload known under an alias is named once by the name the caller gave it; on the
// host it has the alias from then on.
void NameHostName(UploadRun& run, const std::string& host_name, const std::string& name) {
  if (UpperAscii(host_name) != name) WriteLog(run, AliasLine(host_name, name), kSiteAliasLine);
}

// The upload's name as the caller sent it: before the run gave it its alias on the host.
std::string HostName(const UploadRun& run, const DosDirEntry& found) {
  auto given = run.host_names.find(found.name);
  if (given != run.host_names.end()) return given->second;
  const size_t slash = found.host_path.rfind('/');
  return slash == std::string::npos ? found.host_path : found.host_path.substr(slash + 1);
}

// The run's report of a file filed, and the credit so far.
void ReportFiled(UploadRun& run, const std::string& name, const std::string& host_name,
                 uint64_t size, const Str<78>& description, const ArchiveFindings& findings,
                 const std::string& rule_held_why) {
  const bool held = HeldForValidation(run.caller) || findings.held || !rule_held_why.empty();
  Report(run, {name, host_name, size, held ? UploadOutcome::kHeld : UploadOutcome::kFiled,
               findings.held            ? findings.held_why
               : !rule_held_why.empty() ? rule_held_why
               : held                   ? "the caller's uploads wait for validation"
                                        : "",
               description.empty() ? "?" : description.str()});
  if (run.report != nullptr) {
    run.report->credit_files = run.FiledCount - run.uncredited_count;
    run.report->credit_kilobytes = run.TotalKilobytes - run.uncredited_kilobytes;
  }
}

// The content match of the upload just reported, for the result file and the caller.
void NoteMatch(UploadRun& run, const ContentStep& content) {
  const ContentVerdict& verdict = content.verdict;
  if (verdict.kind == MatchKind::kNone) return;
  run.caller_line = verdict.caller_line;
  if (run.report == nullptr || run.report->uploads.empty()) return;
  UploadMatch& match = run.report->uploads.back().match;
  match.kind = std::string(MatchKindName(verdict.kind));
  match.of = verdict.place;
  match.uploader = content.match.of.uploader;
  match.date = content.match.of.upload_date;
  match.new_percent = NewPercent(content.match);
}

// The place of a record of this name near the database's end, or -1. A file about to be
// moved in whose name no file in the area has: such a record names no file, as the step
// that wrote it ended before its move (a node killed between the two, on any node).
int64_t LeftRecordOf(UploadRun& run, const std::string& name) {
  CheckIo(CatchUpRecentRecords(run), kSiteDatabaseRecent);
  const int64_t left = RecentRecordOf(run, name);
  if (left < 0) return -1;
  std::array<uint8_t, kFileListRecordSize> was{};
  CheckIo(run.database.ReadNow(left, was.data()), kSiteDatabaseRecent);
  return DecodeFileListRecord(was.data()).FileName == std::string_view(name) ? left : -1;
}

// The record of a file about to be moved into the area, whose name no file there has: a
// record of that name near the database's end names no file then, as the step that wrote
// it ended before its move (a node killed between the two, on any node), and is taken
// over with this file's fields; otherwise a new one is appended. Either way the file has
// one record, naming this caller.
void WriteRecord(UploadRun& run, const std::string& name, uint32_t size, const Str<78>& description,
                 bool held) {
  run.record.FileName = std::string_view(name);
  run.record.SizeBlocks = SizeBlocks(size);
  run.record.Description = description.empty() ? Str<78>("?") : description;
  run.record.FileFlags =
      held ? run.record.FileFlags | kFileFlagHeld : run.record.FileFlags & ~kFileFlagHeld;
  std::array<uint8_t, kFileListRecordSize> bytes{};
  EncodeFileListRecord(run.record, bytes.data());
  if (const int64_t left = LeftRecordOf(run, name); left >= 0) {
    CheckIo(run.database.Seek(left), kSiteDatabaseTakeOver);
    CheckIo(run.database.Write(bytes.data()), kSiteDatabaseTakeOver);
    return;
  }
  // At the database's end as it is now: another node may have appended meanwhile.
  CheckIo(run.database.Append(bytes.data()), kSiteDatabaseAppend);
  NoteRecentRecord(run, name, run.database.Position() - 1);
}

void CountFiled(UploadRun& run, const std::string& name, uint32_t size,
                const ArchiveFindings& findings) {
  int64_t kilobytes = Kilobytes(size);
  run.TotalKilobytes += kilobytes;
  WriteLog(run, FiledLine(name, kilobytes), kSiteFiledLine);
  if (findings.held) WriteLog(run, HeldLine(name, findings.held_why), kSiteFailedTestLine);
  ++run.FiledCount;
}

// Whether the upload is already in the area under its name, as a second name of the same
// file: a move made by a link whose unlink of the upload did not follow (the run ended
// between the two, on a file system that cannot rename without replacing).
bool LinkedIntoTheArea(Dos& dos, const DoorParameters& parameters, const std::string& name,
                       const FsStat& upload) {
  if (upload.links < 2) return false;
  FsStat filed;
  return DosLookAt(dos, parameters.area_dir + name, &filed) == kDosOk &&
         filed.type == FsType::kFile && filed.device == upload.device &&
         filed.inode == upload.inode;
}

// The rest of such a move: the upload's name is removed, and the file counts as filed by
// this run (the one that linked it ended before its credit). Its record was written
// before the link; one is appended only where none is found.
void FinishLinkedMove(Dos& dos, const DoorParameters& parameters, UploadRun& run,
                      const std::string& name, const std::string& host_name, const FsStat& upload,
                      const Str<78>& description, const ArchiveFindings& findings) {
  uint32_t size = upload.size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(upload.size);
  CheckIo(CatchUpRecentRecords(run), kSiteDatabaseRecent);
  if (RecentRecordOf(run, name) < 0 && !DryRun(run)) {
    WriteRecord(run, name, size, description, HeldForValidation(run.caller) || findings.held);
  }
  CountFiled(run, name, size, findings);
  NameHostName(run, host_name, name);
  if (!DryRun(run)) CheckIo(DosDelete(dos, parameters.upload_dir + name), kSiteUploadMove);
  ReportFiled(run, name, host_name, upload.size, description, findings, "");
}

// What every upload's step in a scan of the upload directory works with.
struct ScanContext {
  Door& door;
  ArchiveReader& archives;
  const DoorParameters& parameters;
  UploadRun& run;
  const UploadChecks& checks;
  const std::string& received_dir;  // the upload directory, as given
  FilingBatch& batch;
};

// The upload under way in its step, after the look at the entry (it is still there, and
// a regular file).
struct UploadInStep {
  const DosDirEntry& found;  // the scan's entry
  const std::string& name;   // its DOS name now
  bool realiased;  // name is a new alias, which the upload is given on the host before filing
  const std::string& host_name;  // as the caller sent it, for the run's report
  const TransferLogEntry* log_entry;
  const FsStat& stat;
  const Str<78>& log_description;
  Examination& examination;
};

// One upload's step made while the database is locked, as the batch's token shows: the
// duplicate test, the record, the log line and the move.
Outcome StepUnderLock(const ScanContext& scan, const UploadInStep& upload,
                      const DatabaseLockHeld&) {
  Door& door = scan.door;
  const DoorParameters& parameters = scan.parameters;
  UploadRun& run = scan.run;
  const UploadChecks& checks = scan.checks;
  const DosDirEntry& found = upload.found;
  const std::string& name = upload.name;
  const std::string& host_name = upload.host_name;
  const FsStat& stat = upload.stat;
  const Str<78>& log_description = upload.log_description;
  Examination& examination = upload.examination;
  const TransferLogEntry* log_entry = upload.log_entry;
  const bool realiased = upload.realiased;
  std::string received = scan.received_dir + name;
  uint32_t size = stat.size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(stat.size);
  // A DSZ-style log names each file the caller sent: what it does not report received
  // whole is no upload of this caller's, or one that did not arrive whole.
  if (run.dsz_log) {
    const std::string why = WhyNotReceived(log_entry, stat.size);
    if (!why.empty()) {
      WriteLog(run, LeftLine(name, why), kSiteLeftLine);
      NameHostName(run, host_name, name);
      Report(run, {name, host_name, stat.size, UploadOutcome::kLeft, why, {}});
      return Outcome::kLeft;
    }
  }
  std::string target = parameters.area_dir + name;
  // A shared area is not read again in every batch: what other nodes moved in since it
  // was read is told by their records, read under the lock, and a file put there by hand
  // by the look at the target's name on the host. Only a name one of those shows, or one
  // whose record names no file of the area as read, has the area read again.
  if (!door.dos.FollowsChanges(parameters.area_dir)) {
    CheckIo(CatchUpRecentRecords(run), kSiteDatabaseRecent);
    FsStat there;
    if (run.recent.others.count(name) != 0 || RecentRecordOf(run, name) >= 0 ||
        DosLookAt(door.dos, target, &there) != kDosFileNotFound) {
      door.dos.ReadAgain(parameters.area_dir);
      run.recent.others.clear();
    }
  }
  const bool duplicate = FileExists(door.dos, target);
  // A duplicate is deleted unread. The short read that shows a file to be no archive is
  // made under the lock; an archive is read with the lock let go, as a test may take
  // seconds that other nodes would wait, and the step is then made again.
  if (!duplicate && !examination.findings) {
    examination.findings = examination.examine();
    if (examination.lock_let_go()) return Outcome::kStepAgain;
  }
  if (realiased && !DryRun(run)) {
    int error = DosNameOnHost(door.dos, received);
    if (error == kDosFileNotFound) return Outcome::kGone;
    CheckIo(error, kSiteUploadAlias);
  }

  if (duplicate) {
    if (!DryRun(run)) CheckIo(DosDelete(door.dos, received), kSiteDuplicateDelete);
    WriteLog(run, DuplicateLine(name), kSiteDuplicateLine);
    Report(run, {name, host_name, stat.size, UploadOutcome::kDuplicate, {}, {}});
    return Outcome::kDuplicate;
  }

  const ArchiveFindings& findings = *examination.findings;
  const UploadVerdict verdict = JudgeUpload(checks, FactsOf(found, name, stat.size, findings),
                                            run.record.UploadDay, examination.scan);
  if (verdict.outcome == RuleOutcome::kDelete) {
    if (!DryRun(run)) CheckIo(DosDelete(door.dos, received), kSiteRuleDelete);
    WriteLog(run, verdict.line, kSiteRuleLine);
    NameHostName(run, host_name, name);
    Report(run, {name, host_name, stat.size, UploadOutcome::kDeleted, verdict.why, {}});
    return Outcome::kDeleted;
  }
  ContentStep content = BeginContentStep(
      door.dos, checks, run.content_batch, examination.identity ? &*examination.identity : nullptr,
      parameters.area_dir, name, host_name, run.record, Kilobytes(size));
  // An upload whose record an earlier run left was let in by that run: a copy filed since
  // by another node does not make it a duplicate, or its record would name no file.
  if (content.verdict.outcome == RuleOutcome::kDelete && !DryRun(run) &&
      LeftRecordOf(run, name) >= 0) {
    content.verdict = {};
    content.verdict.credited_kilobytes = Kilobytes(size);
  }
  const ContentVerdict& match = content.verdict;
  if (match.outcome == RuleOutcome::kDelete) {
    EndContentStep(content, false, !DryRun(run));
    if (!DryRun(run)) CheckIo(DosDelete(door.dos, received), kSiteContentDelete);
    WriteLog(run, match.log_line, kSiteContentLine);
    NameHostName(run, host_name, name);
    Report(run, {name, host_name, stat.size, UploadOutcome::kDuplicate, match.why, {}});
    NoteMatch(run, content);
    return Outcome::kDuplicate;
  }
  const bool stopped = verdict.outcome == RuleOutcome::kHold;
  const bool match_held = match.outcome == RuleOutcome::kHold;
  const Str<78>& description = log_description.empty() ? findings.description : log_description;
  const bool held = HeldForValidation(run.caller) || findings.held || stopped || match_held;
  if (!DryRun(run)) WriteRecord(run, name, size, description, held);
  CountFiled(run, name, size, findings);
  if (!verdict.line.empty()) WriteLog(run, verdict.line, kSiteRuleLine);
  if (!match.log_line.empty()) WriteLog(run, match.log_line, kSiteContentLine);
  NameHostName(run, host_name, name);
  if (!verdict.credited || !match.credited_file) {
    ++run.uncredited_count;
    run.uncredited_kilobytes += Kilobytes(size);
  } else {
    run.uncredited_kilobytes += Kilobytes(size) - match.credited_kilobytes;
  }

  // The record is written before the move, so a failed move leaves a record and the file
  // still in the upload directory.
  if (!DryRun(run)) CheckIo(DosRename(door.dos, received, target), kSiteUploadMove);
  EndContentStep(content, true, !DryRun(run));
  ReportFiled(run, name, host_name, stat.size, description, findings,
              stopped      ? verdict.why
              : match_held ? match.why
                           : "");
  NoteMatch(run, content);
  return Outcome::kFiled;
}

// The step's one look at the entry, a link not followed: what the scan listed may have
// been taken by another node or swapped for something else since.
Outcome LookAt(Dos& dos, UploadRun& run, const std::string& received, const std::string& name,
               const std::string& host_name, FsStat* stat) {
  int error = DosLookAt(dos, received, stat);
  if (error == kDosFileNotFound) return Outcome::kGone;
  CheckIo(error, kSiteUploadScanNext);
  if (stat->type != FsType::kFile) {
    WriteLog(run, LeftLine(name, EntryKindText(stat->type)), kSiteLeftLine);
    NameHostName(run, host_name, name);
    Report(run,
           {name, host_name, 0, UploadOutcome::kLeft, std::string(EntryKindText(stat->type)), {}});
    return Outcome::kLeft;
  }
  return Outcome::kFiled;
}

// The upload's archive checks, made with the database's lock let go once it shows an
// archive. A host error reading it ends the run before it is filed, so a rerun files it
// whole.
ArchiveFindings Examine(Door& door, ArchiveReader& archives, UploadRun& run,
                        const DosDirEntry& found, const Str<78>& log_description,
                        FilingBatch& batch) {
  ArchiveFindings findings = ExamineUpload(
      archives, run.archive_switches, found.host_path, !log_description.empty(),
      [&] { batch.End(); }, &door.stop);
  if (!findings.unreadable.empty() && !run.told_unreadable) {
    run.told_unreadable = true;
    WriteLog(run, UnreadableArchivesLine(findings.unreadable), kSiteUnreadableArchivesLine);
  }
  CheckIo(findings.io_error, kSiteArchiveRead);
  return findings;
}

// Uploads up to this size are read for their identity under the database's lock; a
// larger one with the lock let go (the step is then made again), as others would wait.
constexpr uint64_t kIdentifyUnderLock = uint64_t{1} << 20;

// The upload's identity, when the board has a content index. A host error reading it ends
// the run before it is filed, as for an archive's read.
std::optional<ContentIdentity> Identify(const UploadChecks& checks, const DosDirEntry& found,
                                        const ArchiveFindings& read, FilingBatch& batch) {
  if (checks.content.index == nullptr || !checks.content.identify) return std::nullopt;
  if (found.size > kIdentifyUnderLock) batch.End();
  ContentIdentity identity;
  std::string error;
  if (!checks.content.identify(found.host_path, &read, identity, error)) {
    CheckIo(kDosReadFault, kSiteContentRead);
  }
  return identity;
}

// One upload's step. found: the scan's entry, as the upload directory's listing shows it;
// the step looks at the entry itself. False when a stop request ended the wait for the
// database's lock: this upload and the rest stay in the upload directory.
bool StepUpload(const ScanContext& scan, const DosDirEntry& found) {
  Door& door = scan.door;
  ArchiveReader& archives = scan.archives;
  const DoorParameters& parameters = scan.parameters;
  UploadRun& run = scan.run;
  const UploadChecks& checks = scan.checks;
  const std::string& received_dir = scan.received_dir;
  FilingBatch& batch = scan.batch;
  // An entry listed as no regular file is not announced as an upload, nor read.
  Str<78> log_description;
  Examination examination;
  const std::string host_name = HostName(run, found);
  const TransferLogEntry* log_entry = nullptr;
  if (found.type == FsType::kFile && run.collection != nullptr) {
    // The collection's lists stand in for the transfer log: a description they give
    // before the archive's leaves the archive's unread; those after it are looked at
    // when it gave none.
    const CollectionFiling& collection = *run.collection;
    if (collection.describe) {
      log_description = collection.describe(received_dir, host_name, found.name, false);
    }
    examination.examine = [&] {
      ArchiveFindings findings = Examine(door, archives, run, found, log_description, batch);
      if (log_description.empty() && findings.description.empty()) {
        if (collection.describe) {
          log_description = collection.describe(received_dir, host_name, found.name, true);
        }
        if (log_description.empty()) log_description = collection.default_description;
      }
      examination.identity = Identify(checks, found, findings, batch);
      return findings;
    };
  } else if (found.type == FsType::kFile) {
    log_entry = MatchUpload(door, run.LogEntries, found.name, host_name, log_description);
    const bool not_received = run.dsz_log && (log_entry == nullptr || log_entry->failed);
    // Read where the scan found it, once the step has found it no duplicate (and, with a
    // DSZ-style log, received whole).
    if (not_received) {
      examination.findings.emplace();
    } else {
      examination.examine = [&] {
        ArchiveFindings findings = Examine(door, archives, run, found, log_description, batch);
        // The scan too lets the lock go, and the step is made again after it.
        if (checks.scanner == nullptr && !run.no_scanner_said && ScanAsked(checks.config)) {
          run.no_scanner_said = true;
          WriteLog(run, NoScannerLine(checks), kSiteRuleLine);
        }
        examination.scan = ScanUpload(checks, found.host_path, [&] { batch.End(); });
        examination.identity = Identify(checks, found, findings, batch);
        return findings;
      };
    }
  } else {
    examination.findings.emplace();
  }
  examination.lock_let_go = [&] { return !batch.Held(); };
  for (;;) {
    // From the look at the entry to the move the database stays locked, so another node
    // filing into the area cannot put a file of this name there, nor take this upload, in
    // between.
    const std::optional<DatabaseLockHeld> locked = batch.Begin();
    if (!locked) return false;
    FsStat stat;
    Outcome outcome =
        LookAt(door.dos, run, received_dir + found.name, found.name, host_name, &stat);
    std::string name = found.name;
    if (outcome == Outcome::kFiled) {
      if (LinkedIntoTheArea(door.dos, parameters, name, stat)) {
        if (!examination.findings) {
          examination.findings = examination.examine();
          if (examination.lock_let_go()) continue;
        }
        const ArchiveFindings& findings = *examination.findings;
        const Str<78>& description =
            log_description.empty() ? findings.description : log_description;
        FinishLinkedMove(door.dos, parameters, run, name, host_name, stat, description, findings);
        // The step that linked it ended before its entry's commit.
        if (!DryRun(run)) {
          AddContentEntry(checks, run.content_batch,
                          examination.identity ? &*examination.identity : nullptr,
                          parameters.area_dir, name, run.record);
        }
      } else {
        // An alias named no file of the area when the scan gave it; another node may have
        // filed one of that name since. On a shared area, with the area read again when
        // another node has recorded anything since it was read.
        if (found.name.find('~') != std::string::npos &&
            !door.dos.FollowsChanges(parameters.area_dir)) {
          CheckIo(CatchUpRecentRecords(run), kSiteDatabaseRecent);
          if (!run.recent.others.empty()) {
            door.dos.ReadAgain(parameters.area_dir);
            run.recent.others.clear();
          }
        }
        name = door.dos.CurrentName(parameters.upload_dir, found.name);
        outcome = StepUnderLock(scan,
                                {found, name, name != found.name, host_name, log_entry, stat,
                                 log_description, examination},
                                *locked);
        if (outcome == Outcome::kStepAgain) continue;
      }
    }
    batch.StepDone();
    if (outcome == Outcome::kFiled && run.DebugOn) {
      WriteLog(run, DebugMoveLine(parameters.area_dir, name), kSiteDebugMoveLine);
    }
    if (!run.caller_line.empty() && run.collection == nullptr) {
      WriteLineToCaller(door, run.caller_line);
    }
    run.caller_line.clear();
    return true;
  }
}

// Before anything is filed, every upload shown under an alias is given the alias as its
// name in the upload directory, under the database's lock: a run that ends at any point
// leaves the rest under the names they were filed as, so the next run gives them the
// same names and takes none for a duplicate of a file this run moved in.
// False when a stop request ended the wait for the lock: nothing is filed then.
bool NameAliasesOnHost(Door& door, const DoorParameters& parameters, UploadRun& run) {
  // Read before the lock, as it may be large; a failure shows at the next look under it.
  static_cast<void>(door.dos.IndexDirectory(parameters.upload_dir));
  std::vector<std::string> aliased = door.dos.AliasedFiles(parameters.upload_dir);
  if (aliased.empty() || DryRun(run)) return true;
  bool taken = false;
  CheckIo(LockDatabase(door, run.database, &taken), kSiteDatabaseLock);
  if (!taken) return false;
  {
    DosStep step(door.dos);
    for (const std::string& alias : aliased) {
      // Another node may have filed a file of that name since the directory was read.
      std::string name = door.dos.CurrentName(parameters.upload_dir, alias);
      const std::string host_path = door.dos.Map(parameters.upload_dir + name).host_path;
      // Gone: another node sharing the directory took it, or named it itself.
      int error = DosNameOnHost(door.dos, parameters.upload_dir + name);
      if (error != kDosFileNotFound) CheckIo(error, kSiteUploadAlias);
      if (error == kDosOk) run.host_names[name] = host_path.substr(host_path.rfind('/') + 1);
    }
  }
  CheckIo(run.database.Unlock(), kSiteDatabaseUnlock);
  return true;
}

// subdirectories, when given, receives the directories found (host paths ending in "/")
// instead of their being named as left.
void ScanUploads(Door& door, FilingLineWait& line_wait, ArchiveReader& archives,
                 const DoorParameters& parameters, UploadRun& run, const UploadChecks& checks,
                 std::vector<std::string>* subdirectories = nullptr) {
  if (!NameAliasesOnHost(door, parameters, run)) return;
  if (run.collection != nullptr && !DryRun(run)) {
    door.dos.MakeRoomFor(parameters.area_dir, parameters.upload_dir);
  }
  // A collection's directory may hold far more files than a caller sends: it is read a
  // part at a time, so memory holds one part's names however many there are.
  DosSearch whole(door.dos);
  DosBatchSearch parts(door.dos, run.collection == nullptr ? 1 : run.collection->part_size);
  auto find_next = [&](DosDirEntry* found) {
    return run.collection == nullptr ? whole.FindNext(found) : parts.FindNext(found);
  };
  DosDirEntry found;
  // Every entry, of any kind: the step files the regular files and names the others in
  // SYSOP.LOG. Hidden files stay unseen, as DOS would not show them.
  const std::string pattern = parameters.upload_dir + "*.*";
  constexpr uint8_t kEveryKind = kAttrArchive | kAttrHidden | kAttrSystem | kAttrDirectory;
  int error = run.collection == nullptr ? whole.FindFirstListed(pattern, kEveryKind, &found)
                                        : parts.FindFirstListed(pattern, kEveryKind, &found);
  // An empty upload directory is no failure; a missing one is, so a wrong parameter is
  // not taken for a caller who sent nothing.
  if (error != kDosFileNotFound && error != kDosNoMoreFiles) CheckIo(error, kSiteUploadScanFirst);
  if (run.DebugOn) WriteLog(run, kDebugScanLine, kSiteDebugScanLine);
  // As given: its directories are found by their exact names, so none of them is listed
  // and watched for a name in another case.
  const std::string& received_dir = parameters.upload_dir;
  FilingBatch batch(door, door.dos, run.database, line_wait);
  batch.before_unlock = [&run] { CommitContent(run.content_batch); };
  const ScanContext scan_context{door, archives, parameters, run, checks, received_dir, batch};
  while (error == kDosOk) {
    // A collection's run ends between two files when a stop is asked for; a caller's
    // files every upload first.
    if (run.collection != nullptr && door.stop.Requested()) break;
    bool hidden_file = (found.attributes & kAttrHidden) != 0 && found.type == FsType::kFile;
    const CollectionFiling* collection = run.collection;
    const std::string host_name = collection == nullptr ? std::string() : HostName(run, found);
    const bool hidden = (found.attributes & kAttrHidden) != 0;
    if (subdirectories != nullptr && found.type == FsType::kDirectory && !hidden) {
      subdirectories->push_back(received_dir + host_name + "/");
    } else if (collection != nullptr && found.type == FsType::kFile && collection->skip &&
               collection->skip(host_name)) {
      // One of the collection's lists: kept for a run again.
    } else if (!hidden_file) {
      const size_t reported = run.report == nullptr ? 0 : run.report->uploads.size();
      if (!StepUpload(scan_context, found)) break;
      if (collection != nullptr && collection->stepped && run.report != nullptr &&
          run.report->uploads.size() > reported) {
        collection->stepped(run.report->uploads.back());
      }
    }
    error = find_next(&found);
    if (error != kDosNoMoreFiles && error != kDosFileNotFound) CheckIo(error, kSiteUploadScanNext);
  }
  batch.End();
  if (run.report != nullptr) run.report->filing_done = true;
}

// The run's counters are added to the caller's record as it is now, in the file that is
// USER.LST now (a user editor may have saved a new one meanwhile), under the record's
// lock, which other nodes crediting the same caller take too. Only the bytes from the one
// counter to the other are written: whatever the board changed elsewhere in the record
// meanwhile stays.
void CreditCaller(UploadRun& run, const DoorParameters& parameters) {
  RecordFile& user_file = run.user_file;
  const int64_t number = run.CallerNumber;
  CheckIo(user_file.Open(parameters.users_dir + "USER.LST"), kSiteCreditOpen);
  CheckIo(user_file.LockRecord(number), kSiteCreditLock);
  std::array<uint8_t, kUserRecordSize> bytes{};
  CheckIo(user_file.ReadNow(number, bytes.data()), kSiteCreditRead);
  AddUploadCredit(bytes.data(), run.TotalKilobytes - run.uncredited_kilobytes,
                  run.FiledCount - run.uncredited_count);
  // Both counters in one write, so a kill leaves the credit whole or not at all; the
  // bytes between them go back as read under the lock.
  CheckIo(user_file.WriteBytes(number, kUploadKilobytesAt, bytes.data() + kUploadKilobytesAt,
                               kUploadCountAt + 2 - kUploadKilobytesAt),
          kSiteCreditWrite);
  CheckIo(user_file.UnlockRecord(number), kSiteCreditUnlock);
  CheckIo(user_file.Close(), kSiteUserFileClose);
  if (run.report != nullptr) {
    run.report->credit_written = true;
    run.report->credit_why.clear();
  }
}

}  // namespace

void FileUploads(Door& door, FilingLineWait& line_wait, ArchiveReader& archives,
                 const DoorParameters& parameters, RunReport* report, const DropFile* drop) {
  FileUploads(door, line_wait, archives, parameters, UploadChecks{}, report, drop);
}

void FileUploads(Door& door, FilingLineWait& line_wait, ArchiveReader& archives,
                 const DoorParameters& parameters, const UploadChecks& checks, RunReport* report,
                 const DropFile* drop) {
  // A caller who leaves before the credit (the line lost, the time used up, the board's
  // stop request) still has every upload filed and credited: until then such an end only
  // stops the talking.
  HoldSessionEnds(door.session);
  UploadRun run(door.dos);
  run.report = report;
  if (report != nullptr) report->credit_why = "the run ended before the credit";
  if (drop == nullptr)
    run.CallerNumber = FindCallerNumber(door.dos, door.console, parameters.logs_dir);
  run.DebugOn = FileExists(door.dos, "Tamber.bug");
  run.archive_switches = RunArchiveSwitches(door.environment, checks);
  if (drop != nullptr) {
    TakeDropFileCaller(door.dos, door.console, run, parameters, *drop);
  } else {
    ReadCallerRecord(
        door.console, run, parameters,
        "the last line of CALLERS.LOG names caller #" + std::to_string(run.CallerNumber));
  }
  run.FiledCount = 0;
  run.TotalKilobytes = 0;
  // Records go at the database's end with each append, so it needs no seek here.
  CheckIo(run.database.Open(parameters.Database()), kSiteDatabaseOpen);
  CheckIo(run.sysop_log.Open(parameters.logs_dir + "SYSOP.LOG"), kSiteSysopLogOpen);
  run.run_date = door.clock.Date();
  PrepareRecord(run);
  CheckIo(ReadRecentRecords(run), kSiteDatabaseRecent);
  run.run_time = door.clock.Time();
  // A DSZ-style log where the sysop or the environment names one, as transfer programs
  // are told of it; otherwise B/BETA.LOG.
  const std::string dsz_log =
      !parameters.dsz_log.empty() ? parameters.dsz_log : door.environment.Get(kDszLogVariable);
  run.dsz_log = !dsz_log.empty();
  if (run.dsz_log) {
    ReadDszLog(door, door.dos, dsz_log, run.LogEntries);
  } else {
    ReadTransferLog(door, door.dos, run.LogEntries);
  }
  // The destination is read before the scan, so no alias given to an upload names a file
  // already there. A missing destination (or one that cannot be read) shows at the first
  // move.
  static_cast<void>(door.dos.IndexDirectory(parameters.area_dir));

  ScanUploads(door, line_wait, archives, parameters, run, checks);
  door.dos.StopFollowingChanges();

  if (report != nullptr && run.FiledCount == 0) report->credit_why = "nothing was filed";
  if (report != nullptr && HeldForValidation(run.caller)) {
    report->credit_why = "the caller's uploads wait for validation";
  }
  if (report != nullptr && run.no_user_file && run.FiledCount > 0) {
    report->credit_why = "there is no USER.LST";
  }
  if (run.FiledCount > 0) {
    WriteLog(run, TotalsLine(run.FiledCount, run.TotalKilobytes, run.run_time), kSiteTotalsLine);
    CheckIo(run.database.Close(), kSiteDatabaseClose);
    if (HeldForValidation(run.caller)) {
      if (run.DebugOn) WriteLog(run, kDebugHeldLine, kSiteDebugHeldLine);
    } else if (!run.no_user_file) {
      if (run.DebugOn) WriteLog(run, kDebugCreditedLine, kSiteDebugCreditedLine);
      // Every file held uncredited: nothing to add.
      if (run.uncredited_count < run.FiledCount) CreditCaller(run, parameters);
    }
  }
  // The description pass needs the caller: after an end during filing it is left to the
  // caller's next run, and that end ends this one.
  const ExitCode held_end = ReleaseSessionEnds(door.session);
  if (run.FiledCount > 0 && held_end == ExitCode::kNormal) {
    // No directory needs change reports now. The kernel frees the watches here, before
    // the first prompt, rather than at the exit after the caller hangs up.
    door.dos.StopFollowingChanges();
    DescribeUploads(door, door.dos, parameters, run);
  }
  CheckIo(run.sysop_log.Close(), kSiteSysopLogClose);
  if (held_end != ExitCode::kNormal) EndProgram(held_end);
}

namespace {

// Whether dir is the area, the user file's directory or the log directory.
bool IsBoardDirectory(Dos& dos, const DoorParameters& parameters, const std::string& dir) {
  for (const std::string* board_dir :
       {&parameters.area_dir, &parameters.users_dir, &parameters.logs_dir}) {
    if (OneDirectory(dos, dir, *board_dir)) return true;
  }
  return false;
}

// A subdirectory the collection's run leaves, reported as an entry left: it is no upload,
// so SYSOP.LOG has no line of it.
void ReportDirectoryLeft(RunReport& report, const CollectionFiling& filing, const std::string& dir,
                         const std::string& why) {
  const std::string path = dir.substr(0, dir.size() - 1);
  const std::string host_name = path.substr(path.rfind('/') + 1);
  report.uploads.push_back({UpperAscii(host_name), host_name, 0, UploadOutcome::kLeft, why, {}});
  if (filing.stepped) filing.stepped(report.uploads.back());
}

}  // namespace

void FileCollection(Door& door, FilingLineWait& line_wait, ArchiveReader& archives,
                    const DoorParameters& parameters, RunReport& report,
                    const CollectionFiling& filing, const UploadChecks& checks) {
  UploadRun run(door.dos);
  run.report = &report;
  run.collection = &filing;
  report.credit_why = filing.credit ? "the run ended before the credit" : "no credit was asked for";
  run.DebugOn = FileExists(door.dos, "Tamber.bug");
  run.archive_switches = RunArchiveSwitches(door.environment, checks);
  // The uploader: the sysop's record 0, or the record of the name given; a name that
  // has none is written to the records only, unless it was to be credited.
  std::optional<int16_t> number;
  const bool user_file = FileExists(door.dos, parameters.users_dir + "USER.LST");
  if (filing.uploader_name.empty() && user_file) {
    number = 0;
  } else if (user_file) {
    number = FindCallerByName(run, parameters, filing.uploader_name);
  }
  if (!number && (filing.credit || filing.uploader_name.empty())) {
    WriteStdout(door.console, filing.uploader_name.empty()
                                  ? "Tamberlo: there is no USER.LST for the sysop's record.\r\n"
                                  : "Tamberlo: the uploader (" + filing.uploader_name +
                                        ") has no record in USER.LST; nothing filed.\r\n");
    EndProgram(ExitCode::kNoCallerNumber);
  }
  if (number) {
    run.CallerNumber = *number;
    ReadCallerRecord(door.console, run, parameters,
                     filing.uploader_name.empty() ? "the sysop's record" : filing.uploader_name);
  } else {
    run.no_user_file = true;
    run.caller.UserName = std::string_view(filing.uploader_name);
    report.caller_name = ProperName(run.caller.UserName.view()).str();
  }
  const bool dry_run = filing.dry_run;
  // A dry run reads the database and writes nothing: SYSOP.LOG stays closed.
  CheckIo(run.database.Open(parameters.Database()), kSiteDatabaseOpen);
  if (!dry_run) CheckIo(run.sysop_log.Open(parameters.logs_dir + "SYSOP.LOG"), kSiteSysopLogOpen);
  run.run_date = door.clock.Date();
  PrepareRecord(run);
  CheckIo(ReadRecentRecords(run), kSiteDatabaseRecent);
  run.run_time = door.clock.Time();
  static_cast<void>(door.dos.IndexDirectory(parameters.area_dir));  // as before the scan

  // Directories one after another, so memory holds one directory's names at a time.
  std::vector<std::string> directories{parameters.upload_dir};
  for (size_t next = 0; next < directories.size() && !door.stop.Requested(); ++next) {
    DoorParameters directory = parameters;
    directory.upload_dir = directories[next];
    // The area's files would each be their own duplicate, deleted; those of the user
    // file's and the log's directories are the board's own. A subdirectory that is one
    // of them is not entered; the source itself ends the run before anything is done.
    if (IsBoardDirectory(door.dos, parameters, directories[next])) {
      if (next > 0) continue;
      WriteStdout(door.console, "Tamberlo: the source " + parameters.upload_dir +
                                    " is the area or a directory of the board's own files.\r\n");
      EndProgram(ExitCode::kSameDirectory);
    }
    if (next > 0 && filing.not_entered) {
      if (std::optional<std::string> why = filing.not_entered(directories[next])) {
        if (!why->empty()) ReportDirectoryLeft(report, filing, directories[next], *why);
        continue;
      }
    }
    report.filing_done = false;
    ScanUploads(door, line_wait, archives, directory, run, checks,
                filing.recursive ? &directories : nullptr);
  }

  if (run.FiledCount == 0) report.credit_why = "nothing was filed";
  if (run.FiledCount > 0) {
    WriteLog(run, TotalsLine(run.FiledCount, run.TotalKilobytes, run.run_time), kSiteTotalsLine);
    CheckIo(run.database.Close(), kSiteDatabaseClose);
    if (HeldForValidation(run.caller)) {
      report.credit_why = "the uploader's uploads wait for validation";
    } else if (filing.credit && !run.no_user_file && !dry_run) {
      CreditCaller(run, parameters);
    }
  }
  if (!dry_run) CheckIo(run.sysop_log.Close(), kSiteSysopLogClose);
  // What was filed is logged and credited; the stop ends the run then, some files maybe
  // not looked at.
  if (door.stop.Requested()) {
    report.filing_done = false;
    EndProgram(ExitCode::kCarrierLost);
  }
}
