#include "upload/content_step.h"

#include "content/area_files.h"
#include "platform/process/program_end.h"
#include "upload/code_sites.h"
#include "upload/dos_wildcard.h"

namespace {

// What an index's status means as a runtime error: read names a lookup or the begin.
int DosErrorOf(IndexStatus status, bool read) {
  switch (status) {
    case IndexStatus::kOk:
      return kDosOk;
    case IndexStatus::kBusy:
      return kDosLockViolation;
    case IndexStatus::kDamaged:
      return kDosReadFault;
    case IndexStatus::kIoError:
      break;
  }
  return read ? kDosReadFault : kDosWriteFault;
}

// A failure ends the run; the batch's open transaction is rolled back first.
void CheckIndex(IndexStatus status, bool read, ContentBatch* batch = nullptr) {
  if (status != IndexStatus::kOk && batch != nullptr && batch->open != nullptr) {
    batch->open->Rollback();
    batch->open = nullptr;
  }
  CheckIo(DosErrorOf(status, read), kSiteContentIndex);
}

bool Allowed(const UploadChecks& checks, std::string_view name) {
  for (const std::string& pattern : checks.config.duplicates.allowed)
    if (WildcardMatches(pattern, name)) return true;
  return false;
}

// A file still in its area, under its DOS name as the host has it, or in another case
// (a board whose files came from DOS in lower case).
bool StillThere(Dos& dos, const ContentEntry& entry) {
  const std::string path = entry.area + "/" + entry.dos_name;
  FsStat stat;
  if (dos.fs().LinkStat(path, &stat) == 0) return stat.type == FsType::kFile;
  return DosFileExists(dos, path);
}

}  // namespace

ContentBatch::~ContentBatch() {
  if (open != nullptr) (void)open->Commit();
}

void CommitContent(ContentBatch& batch) {
  if (batch.open == nullptr) return;
  ContentIndex* index = batch.open;
  batch.open = nullptr;
  CheckIndex(index->Commit(), false);
}

namespace {

// The batch's transaction, begun unless it is open; false where a damaged index may not
// be made again.
bool BeginIndex(const UploadChecks& checks, ContentBatch& batch) {
  if (batch.open != nullptr) return true;
  ContentIndex* index = checks.content.index;
  IndexStatus begun = index->Begin();
  if (begun == IndexStatus::kDamaged) {
    // Never trusted half-written: made again, or, where it may not be (a dry run), not used.
    if (!checks.content.rebuild) return false;
    CheckIndex(checks.content.rebuild(), false);
    begun = index->Begin();
  }
  CheckIndex(begun, true);
  batch.open = index;
  return true;
}

}  // namespace

namespace {

ContentEntry EntryOf(const UploadChecks& checks, const ContentIdentity& identity,
                     const std::string& area_dir, const std::string& dos_name,
                     const FileListRecord& record) {
  return {checks.content.area.empty() ? AreaKey(area_dir) : checks.content.area,
          dos_name,
          identity.size,
          identity.hash,
          identity.members,
          std::string(record.Uploader.view()),
          std::string(record.UploadDate.view())};
}

}  // namespace

ContentStep BeginContentStep(Dos& dos, const UploadChecks& checks, ContentBatch& batch,
                             const ContentIdentity* identity, const std::string& area_dir,
                             const std::string& dos_name, const std::string& host_name,
                             const FileListRecord& record, int64_t kilobytes) {
  ContentStep step;
  step.verdict.credited_kilobytes = kilobytes;
  ContentIndex* index = checks.content.index;
  if (index == nullptr || identity == nullptr || !BeginIndex(checks, batch)) return step;
  step.batch = &batch;
  step.entry = EntryOf(checks, *identity, area_dir, dos_name, record);
  CheckIndex(index->Remove(step.entry.area, dos_name), false, &batch);
  if (Allowed(checks, dos_name) || Allowed(checks, host_name)) return step;
  const EntryCounts counts = [&](const ContentEntry& entry) {
    return !Allowed(checks, entry.dos_name) && StillThere(dos, entry);
  };
  step.match = MatchContent(*index, *identity, {step.entry.area, dos_name}, counts);
  step.verdict = JudgeContent(checks.config, step.match, dos_name, kilobytes);
  return step;
}

void EndContentStep(ContentStep& step, bool filed, bool keep) {
  ContentBatch* batch = step.batch;
  step.batch = nullptr;
  if (batch == nullptr || batch->open == nullptr) return;
  if (!keep) {
    batch->open->Rollback();
    batch->open = nullptr;
    return;
  }
  if (filed) CheckIndex(batch->open->Add(step.entry), false, batch);
}

void AddContentEntry(const UploadChecks& checks, ContentBatch& batch,
                     const ContentIdentity* identity, const std::string& area_dir,
                     const std::string& dos_name, const FileListRecord& record) {
  if (checks.content.index == nullptr || identity == nullptr || !BeginIndex(checks, batch)) return;
  CheckIndex(batch.open->Add(EntryOf(checks, *identity, area_dir, dos_name, record)), false,
             &batch);
}

std::string_view MatchKindName(MatchKind kind) {
  switch (kind) {
    case MatchKind::kSameBytes:
      return "same_bytes";
    case MatchKind::kSameMembers:
      return "same_members";
    case MatchKind::kPartial:
      return "partial";
    case MatchKind::kNone:
      break;
  }
  return "";
}
