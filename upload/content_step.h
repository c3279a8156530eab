// The filing step's look at the board's content index. After the name duplicate and the
// rules, under the database's lock, the step drops the index's entry of the upload's own
// place (no file of that name is in the area, or the upload would be a duplicate by name:
// the entry is one a run that ended before its move left) and matches the upload's
// identity; the upload's entry goes in with its record. The index's transaction spans the
// steps of a batch and is committed as the batch ends, after their moves, with the
// database's lock still held: until then the index's lock keeps a node filing into
// another area from taking the entry of a file not there yet for one gone, and a commit
// is made once a batch rather than once a file. A run ended before the commit leaves the
// batch's entries out: the rerun adds those of the uploads not yet moved with their
// records taken over; those already moved are left without their entry, for
// tamberlo-index --update to add. A deleted upload's entry never goes in.
#pragma once

#include <cstdint>
#include <string>

#include "content/content_policy.h"
#include "platform/dos/dos.h"
#include "records/file_list_record.h"
#include "upload/upload_checks.h"

// The index's transaction open across a batch of steps.
struct ContentBatch {
  ContentBatch() = default;
  ContentBatch(const ContentBatch&) = delete;
  ContentBatch& operator=(const ContentBatch&) = delete;
  // A run that ends on an error still commits what its batch moved: an entry of an upload
  // not moved is its own place to a rerun, and matches nothing for another node.
  ~ContentBatch();
  ContentIndex* open = nullptr;
};

// Commits the batch's transaction, if one is open. A failure ends the run with the
// runtime error report.
void CommitContent(ContentBatch& batch);

struct ContentStep {
  ContentVerdict verdict;  // kind kNone: no match, or nothing to match
  ContentMatch match;
  ContentEntry entry;             // the upload's, to go in when it is filed
  ContentBatch* batch = nullptr;  // with the transaction this step is in; nullptr: none
};

// Nothing is begun without an index or an identity. area_dir: parameter 2; record: the
// run's record under construction, for its uploader and date; kilobytes: the upload's.
// An index that cannot be read or written ends the run with the runtime error report.
ContentStep BeginContentStep(Dos& dos, const UploadChecks& checks, ContentBatch& batch,
                             const ContentIdentity* identity, const std::string& area_dir,
                             const std::string& dos_name, const std::string& host_name,
                             const FileListRecord& record, int64_t kilobytes);
// filed: the upload's entry goes in. keep false (a dry run): the transaction is rolled
// back, nothing kept.
void EndContentStep(ContentStep& step, bool filed, bool keep = true);

// The entry of a file already moved into the area, without a lookup: a move by a link
// that a run ended before its unlink, finished by its rerun.
void AddContentEntry(const UploadChecks& checks, ContentBatch& batch,
                     const ContentIdentity* identity, const std::string& area_dir,
                     const std::string& dos_name, const FileListRecord& record);

// The match's kind as the result file names it: "same_bytes", "same_members", "partial".
std::string_view MatchKindName(MatchKind kind);
