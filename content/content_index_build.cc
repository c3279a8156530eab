/*
 * Brings the index in step with the files ListAreaFiles finds, or checks it against them. Each run
 * opens its transaction before it lists the areas. Identify turns a file into an entry; a file
 * that cannot be read becomes a finding and the run goes on, while a failed Add or Remove ends it
 * through Fail. Update and verify pair files with entries by area and DOS name, and clear an
 * entry's dos_name to mark that its file was seen.
 */
#include "content/content_index_build.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/index/sqlite_content_index.h"

namespace {

using Key = std::pair<std::string, std::string>;  // area, DOS name

// The report covers all the files, the hook only those to be read: an update of 100 files with 3
// to read reports 100 and announces 3.
void Count(const AreaFiles& files, IndexRunReport& report, const IndexRunHooks& hooks,
           const std::vector<const AreaFile*>& to_read) {
  report.files = static_cast<int64_t>(files.files.size());
  report.bytes = 0;
  uint64_t bytes = 0;
  for (const AreaFile& f : files.files) report.bytes += f.size;
  for (const AreaFile* f : to_read) bytes += f->size;
  if (hooks.counted) hooks.counted(static_cast<int64_t>(to_read.size()), bytes);
}

// The file's entry; false (with a finding) when it could not be read.
bool Identify(const IndexSources& s, const AreaFile& file, ContentEntry& entry,
              IndexRunReport& report, const IndexRunHooks& hooks) {
  ContentIdentity id;
  std::string error;
  const bool read =
      IdentifyContent(s.fs, s.archives, file.host_path, s.ignored, id, error, s.depth);
  // Called after a failed read too, and with the listed size that Count summed, so the steps add
  // up to the bytes announced.
  if (hooks.step) hooks.step(file.size);
  if (!read) {
    report.findings.push_back("unreadable " + error);
    return false;
  }
  entry.area = file.area;
  entry.dos_name = file.dos_name;
  entry.size = id.size;
  entry.hash = id.hash;
  entry.members = std::move(id.members);
  entry.uploader = file.uploader;
  entry.upload_date = file.upload_date;
  return true;
}

// The error is copied before Rollback, so the report tells of the call that failed whatever
// Rollback does to it.
IndexStatus Fail(SqliteContentIndex& index, IndexStatus status, IndexRunReport& report) {
  report.error = index.error();
  index.Rollback();
  return status;
}

// Loads the entries of this run's areas only. Entries of an area no longer configured stay out of
// the map, so an update does not drop them.
std::map<Key, ContentEntry> EntriesOf(SqliteContentIndex& index, const IndexSources& s) {
  std::map<Key, ContentEntry> entries;
  for (const IndexArea& area : s.areas) {
    for (ContentEntry& e : index.AreaEntries(AreaKey(area.directory))) {
      // The key is copied before the entry is moved from. For an area listed twice, emplace keeps
      // the first entry.
      Key key{e.area, e.dos_name};
      entries.emplace(std::move(key), std::move(e));
    }
  }
  return entries;
}

// The root area's key is "/" itself, so it is left out here: "/A.ZIP", not "//A.ZIP".
std::string PathOf(const Key& key) {
  return (key.first == "/" ? "" : key.first) + "/" + key.second;
}

}  // namespace

IndexStatus RebuildContentIndex(const IndexSources& s, SqliteContentIndex& index,
                                IndexRunReport& report, const IndexRunHooks& hooks) {
  report = {};
  if (IndexStatus status = index.BeginRebuild(); status != IndexStatus::kOk) {
    report.error = index.error();
    return status;
  }
  const AreaFiles files = ListAreaFiles(s.fs, s.areas);
  std::vector<const AreaFile*> all;
  // These pointers lead into files.files, which must not grow or be reordered while they are in
  // use.
  for (const AreaFile& f : files.files) all.push_back(&f);
  Count(files, report, hooks, all);
  for (const std::string& u : files.unreadable) report.findings.push_back("unreadable " + u);
  for (const AreaFile* f : all) {
    ContentEntry entry;
    if (!Identify(s, *f, entry, report, hooks)) continue;
    if (IndexStatus status = index.Add(entry); status != IndexStatus::kOk)
      return Fail(index, status, report);
    ++report.added;
  }
  if (IndexStatus status = index.Commit(); status != IndexStatus::kOk) {
    report.error = index.error();
    return status;
  }
  return IndexStatus::kOk;
}

IndexStatus UpdateContentIndex(const IndexSources& s, SqliteContentIndex& index,
                               IndexRunReport& report, const IndexRunHooks& hooks) {
  report = {};
  IndexStatus status = index.Begin();
  // The rebuild starts its own transaction and report. Other failures to begin are returned as
  // they are.
  if (status == IndexStatus::kDamaged) return RebuildContentIndex(s, index, report, hooks);
  if (status != IndexStatus::kOk) {
    report.error = index.error();
    return status;
  }
  const AreaFiles files = ListAreaFiles(s.fs, s.areas);
  std::map<Key, ContentEntry> entries = EntriesOf(index, s);
  std::vector<const AreaFile*> to_read;
  for (const AreaFile& f : files.files) {
    auto it = entries.find({f.area, f.dos_name});
    // Only the listed size is compared, to save reading each file. New content of the same length
    // goes unnoticed here; VerifyContentIndex finds it by the hash.
    if (it == entries.end() || it->second.size != f.size) to_read.push_back(&f);
    // The name survives in the map's key. A file due to be read again is marked too, so if that
    // read fails its old entry stays.
    if (it != entries.end()) it->second.dos_name.clear();  // seen: kept
  }
  Count(files, report, hooks, to_read);
  for (const std::string& u : files.unreadable) report.findings.push_back("unreadable " + u);
  // An area that could not be read keeps its entries: nothing is known to be gone.
  for (const auto& [key, entry] : entries) {
    if (entry.dos_name.empty()) continue;
    if (std::find(files.areas_unread.begin(), files.areas_unread.end(), key.first) !=
        files.areas_unread.end())
      continue;
    if ((status = index.Remove(key.first, key.second)) != IndexStatus::kOk)
      return Fail(index, status, report);
    ++report.dropped;
  }
  for (const AreaFile* f : to_read) {
    ContentEntry entry;
    if (!Identify(s, *f, entry, report, hooks)) continue;
    if ((status = index.Add(entry)) != IndexStatus::kOk) return Fail(index, status, report);
    ++report.added;
  }
  if ((status = index.Commit()) != IndexStatus::kOk) report.error = index.error();
  return status;
}

IndexStatus VerifyContentIndex(const IndexSources& s, SqliteContentIndex& index,
                               IndexRunReport& report, const IndexRunHooks& hooks) {
  report = {};
  // A damaged index is returned as an error here, not rebuilt as in the update, since a check must
  // write nothing.
  if (IndexStatus status = index.Begin(); status != IndexStatus::kOk) {
    report.error = index.error();
    return status;
  }
  const AreaFiles files = ListAreaFiles(s.fs, s.areas);
  std::map<Key, ContentEntry> entries = EntriesOf(index, s);
  std::vector<const AreaFile*> all;
  for (const AreaFile& f : files.files) all.push_back(&f);
  Count(files, report, hooks, all);
  for (const std::string& u : files.unreadable) report.findings.push_back("unreadable " + u);
  for (const std::string& m : files.missing) report.findings.push_back("missing " + m);
  for (const AreaFile* f : all) {
    const Key key{f->area, f->dos_name};
    ContentEntry now;
    const bool read = Identify(s, *f, now, report, hooks);
    auto it = entries.find(key);
    if (it == entries.end()) {
      // A file that is unreadable and has no entry gets both findings.
      report.findings.push_back("unindexed " + PathOf(key));
      continue;
    }
    if (read) {
      // The members as stored: the entry's own, read with the file's.
      const std::vector<ContentEntry> same = index.FindByHash(now.size, now.hash);
      // Stays false unless an entry with this size and hash is this very file's and has the same
      // members. A changed ignore list can thus make an unaltered file "changed".
      bool found = false;
      for (const ContentEntry& e : same)
        if (e.area == key.first && e.dos_name == key.second) found = e.members == now.members;
      if (it->second.size != now.size || it->second.hash != now.hash || !found)
        report.findings.push_back("changed " + PathOf(key));
    }
    // Marked even when the read failed, so an unreadable file is not reported as gone as well.
    it->second.dos_name.clear();
  }
  for (const auto& [key, entry] : entries)
    if (!entry.dos_name.empty()) report.findings.push_back("gone " + PathOf(key));
  // Ends the transaction opened by Begin with nothing to keep.
  index.Rollback();
  return IndexStatus::kOk;
}
