// The content index in one SQLite file, shared by every node on every machine that sees
// it. Its own lock (an exclusive lock of a byte far past SQLite's own lock bytes, on the
// index file itself) is held from Begin to Commit, so one node's transaction is whole
// before the next starts, whatever SQLite's locks do on the mount. The file is kept in the
// rollback-journal mode (never WAL, whose shared memory does not cross machines) with
// synchronous=FULL. A rebuild clears the file's "complete" mark first and writes it last,
// so a rebuild that was killed leaves an index that Begin reports kDamaged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/index/content_index.h"

struct sqlite3;
struct sqlite3_stmt;

class SqliteContentIndex final : public ContentIndex {
 public:
  // Nothing is opened until Begin (or BeginRebuild). fresh_reads: the file lies on a
  // file system not known to be local (FileSystem::LocalPath), whose client may keep
  // pages and sizes that another machine has changed since: each read and each size is
  // asked of the file system afresh.
  explicit SqliteContentIndex(std::string path, bool fresh_reads = false);
  ~SqliteContentIndex() override;
  SqliteContentIndex(const SqliteContentIndex&) = delete;
  SqliteContentIndex& operator=(const SqliteContentIndex&) = delete;

  // Takes the lock and starts a transaction. kDamaged (the lock let go): the file is
  // missing, no index, of another schema version, or marked incomplete: rebuild it.
  IndexStatus Begin() override;
  IndexStatus Commit() override;
  void Rollback() override;
  IndexStatus Add(const ContentEntry& entry) override;
  IndexStatus Remove(std::string_view area, std::string_view dos_name) override;
  std::vector<ContentEntry> FindByHash(uint64_t size, const Hash128& hash) override;
  std::vector<ContentEntry> FindHolding(const std::vector<MemberPrint>& members,
                                        size_t limit) override;
  std::vector<MemberPrint> KnownMembers(const std::vector<MemberPrint>& members) override;

  // Every entry of one area (members left empty), by name; or of every area when `area`
  // is empty. Between Begin and Commit.
  std::vector<ContentEntry> AreaEntries(std::string_view area);
  // Takes the lock, makes the file a new empty index marked incomplete (a file that is no
  // index is replaced) and keeps the lock until FinishRebuild or Rollback. Adds in between
  // are committed every kRebuildBatch entries, so memory and the journal stay small.
  IndexStatus BeginRebuild();
  // Marks the index complete, commits and lets the lock go.
  IndexStatus FinishRebuild();

  // The last failure's text, for the sysop.
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

  static constexpr int kSchemaVersion = 1;
  static constexpr size_t kRebuildBatch = 10000;

 private:
  IndexStatus OpenLocked();
  IndexStatus Lock();
  void Unlock();
  void DropClientCopy();
  void CloseDatabase();
  IndexStatus Exec(const char* sql);
  IndexStatus Fail(int rc);
  IndexStatus CheckSchema();
  IndexStatus CreateSchema();
  sqlite3_stmt* Statement(int which);
  // place_taken: nothing went in, as an entry of that place is in the index already.
  IndexStatus InsertEntry(const ContentEntry& entry, bool* place_taken);
  void LoadMembers(ContentEntry& entry, int64_t id);
  ContentEntry ReadEntry(sqlite3_stmt* st, int64_t* id);

  std::string path_;
  bool fresh_reads_ = false;
  std::string error_;
  sqlite3* db_ = nullptr;
  int lock_fd_ = -1;
  bool in_transaction_ = false;
  bool rebuilding_ = false;
  size_t batch_ = 0;
  std::vector<sqlite3_stmt*> statements_;
};
