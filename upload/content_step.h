// The filing step's look at the board's content index. After the name duplicate and the
// rules, under the database's lock, the step begins the index's transaction, drops the
// entry of the upload's own place (no file of that name is in the area, or the upload
// would be a duplicate by name: the entry is one a run that ended before its move left)
// and matches the upload's identity. Once the record is written the upload's entry goes
// in and the transaction is committed, before the move: a run ended anywhere leaves an
// entry that its rerun takes for its own. A deleted upload's entry never goes in.
#pragma once

#include <cstdint>
#include <string>

#include "content/content_policy.h"
#include "door/door.h"
#include "records/file_list_record.h"
#include "upload/upload_checks.h"

struct ContentStep {
  ContentIndex* index = nullptr;  // its transaction is open
  ContentVerdict verdict;         // kind kNone: no match, or nothing to match
  ContentMatch match;
  ContentEntry entry;  // the upload's, to go in when it is filed
};

// The area's directory as the index names it: the directory parameter without its
// trailing separators.
std::string IndexArea(const std::string& area_dir);

// Nothing is begun without an index or an identity. area_dir: parameter 2; record: the
// run's record under construction, for its uploader and date; kilobytes: the upload's.
// An index that cannot be read or written ends the run with the runtime error report.
ContentStep BeginContentStep(Door& door, const UploadChecks& checks,
                             const ContentIdentity* identity, const std::string& area_dir,
                             const std::string& dos_name, const std::string& host_name,
                             const FileListRecord& record, int64_t kilobytes);
// filed: the upload's entry goes in. keep false (a dry run): nothing is kept.
void EndContentStep(ContentStep& step, bool filed, bool keep = true);

// The match's kind as the result file names it: "same_bytes", "same_members", "partial".
std::string_view MatchKindName(MatchKind kind);
