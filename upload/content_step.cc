#include "upload/content_step.h"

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

// A failure ends the run; a transaction open on index is rolled back first.
void CheckIndex(IndexStatus status, bool read, ContentIndex* index = nullptr) {
  if (status != IndexStatus::kOk && index != nullptr) index->Rollback();
  CheckIo(DosErrorOf(status, read), kSiteContentIndex);
}

bool Allowed(const UploadChecks& checks, std::string_view name) {
  for (const std::string& pattern : checks.config.duplicates.allowed)
    if (WildcardMatches(pattern, name)) return true;
  return false;
}

// A file still in its area, under its DOS name as the host has it, or in another case
// (a board whose files came from DOS in lower case).
bool StillThere(Door& door, const ContentEntry& entry) {
  const std::string path = entry.area + "/" + entry.dos_name;
  FsStat stat;
  if (door.dos.fs().LinkStat(path, &stat) == 0) return stat.type == FsType::kFile;
  return DosFileExists(door.dos, path);
}

}  // namespace

std::string IndexArea(const std::string& area_dir) {
  std::string area = area_dir;
  while (area.size() > 1 && (area.back() == '/' || area.back() == '\\')) area.pop_back();
  return area;
}

ContentStep BeginContentStep(Door& door, const UploadChecks& checks,
                             const ContentIdentity* identity, const std::string& area_dir,
                             const std::string& dos_name, const std::string& host_name,
                             const FileListRecord& record, int64_t kilobytes) {
  ContentStep step;
  step.verdict.credited_kilobytes = kilobytes;
  ContentIndex* index = checks.content.index;
  if (index == nullptr || identity == nullptr) return step;
  IndexStatus begun = index->Begin();
  if (begun == IndexStatus::kDamaged && checks.content.rebuild) {
    CheckIndex(checks.content.rebuild(), false);
    begun = index->Begin();
  }
  CheckIndex(begun, true);
  step.index = index;
  step.entry = {IndexArea(area_dir),
                dos_name,
                identity->size,
                identity->hash,
                identity->members,
                std::string(record.Uploader.view()),
                std::string(record.UploadDate.view())};
  CheckIndex(index->Remove(step.entry.area, dos_name), false, index);
  if (Allowed(checks, dos_name) || Allowed(checks, host_name)) return step;
  const EntryCounts counts = [&](const ContentEntry& entry) {
    return !Allowed(checks, entry.dos_name) && StillThere(door, entry);
  };
  step.match = MatchContent(*index, *identity, {step.entry.area, dos_name}, counts);
  step.verdict = JudgeContent(checks.config, step.match, dos_name, kilobytes);
  return step;
}

void EndContentStep(ContentStep& step, bool filed, bool keep) {
  if (step.index == nullptr) return;
  ContentIndex& index = *step.index;
  step.index = nullptr;
  if (!keep) {
    index.Rollback();
    return;
  }
  if (filed) {
    CheckIndex(index.Add(step.entry), false, &index);
  }
  CheckIndex(index.Commit(), false);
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
