/*
 * Keeps content entries and their archive members in two SQLite tables and answers lookups by
 * hash, by member set and by area. Begin takes the file lock, opens the database if needed, starts
 * a transaction and checks the meta table; Commit or Rollback ends it and lets the lock go, while
 * the connection and its prepared statements stay for the next round. BeginRebuild empties the
 * file instead and commits in batches, and the final Commit adds the mark without which Begin
 * refuses the index. Lookups and changes use the open connection, so they belong between a
 * successful begin and its end.
 */
#include "platform/index/sqlite_content_index.h"

#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/index/gathered_journal_vfs.h"

namespace {

// The index's own lock: one byte far past the data and past SQLite's lock bytes (at
// 1 GiB), so neither lock meets the other.
constexpr off_t kLockOffset = off_t{1} << 40;

// Each value is the position of its text in kSql and of its prepared statement in statements_, so
// a new one goes in the same place in both lists, before kStatementCount.
enum Statement {
  kFindByHash,
  kMembersOf,
  kEntryId,
  kDeleteMembers,
  kDeleteEntry,
  kInsertEntry,
  kInsertMember,
  kMemberKnown,
  kAreaEntries,
  kAllEntries,
  kEntryById,
  kStatementCount,
};

// The queries that return whole entries list the same seven columns in the same order, because
// ReadEntry takes them by position.
constexpr const char* kSql[kStatementCount] = {
    "SELECT id, area, dos_name, size, hash, uploader, upload_date FROM entries "
    "WHERE size = ?1 AND hash = ?2 ORDER BY id",
    "SELECT size, crc32 FROM members WHERE entry_id = ?1 ORDER BY size, crc32",
    "SELECT id FROM entries WHERE area = ?1 AND dos_name = ?2",
    "DELETE FROM members WHERE entry_id = ?1",
    "DELETE FROM entries WHERE id = ?1",
    "INSERT INTO entries (area, dos_name, size, hash, uploader, upload_date) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
    "INSERT OR IGNORE INTO members (size, crc32, entry_id) VALUES (?1, ?2, ?3)",
    "SELECT 1 FROM members WHERE size = ?1 AND crc32 = ?2 LIMIT 1",
    "SELECT id, area, dos_name, size, hash, uploader, upload_date FROM entries "
    "WHERE area = ?1 ORDER BY dos_name",
    "SELECT id, area, dos_name, size, hash, uploader, upload_date FROM entries "
    "ORDER BY area, dos_name",
    "SELECT id, area, dos_name, size, hash, uploader, upload_date FROM entries WHERE id = ?1",
};

// Members asked of one statement at most: two parameters each, far below SQLite's limit.
constexpr size_t kHoldingChunk = 500;

// Members keyed by (size, crc32) with the entry, so a member is found by a lookup; the
// entries by (size, hash) for the same reason.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL) "
    "WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS entries (id INTEGER PRIMARY KEY, area TEXT NOT NULL, "
    "dos_name TEXT NOT NULL, size INTEGER NOT NULL, hash BLOB NOT NULL, "
    "uploader TEXT NOT NULL, upload_date TEXT NOT NULL, UNIQUE (area, dos_name));"
    "CREATE INDEX IF NOT EXISTS entries_by_hash ON entries (size, hash);"
    "CREATE TABLE IF NOT EXISTS members (size INTEGER NOT NULL, crc32 INTEGER NOT NULL, "
    "entry_id INTEGER NOT NULL, PRIMARY KEY (size, crc32, entry_id)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS members_by_entry ON members (entry_id);";

// SQLite's integers are signed 64-bit. The bit pattern is kept, so a size of 2^64 - 1 is stored as
// -1, still matches in an equality test and is cast back unchanged on reading.
int64_t Signed(uint64_t value) { return static_cast<int64_t>(value); }

std::string Text(sqlite3_stmt* st, int column) {
  // The text is asked for before its length: the call may convert the value, and the byte count
  // has to be that of the converted text. A NULL column gives an empty string.
  const unsigned char* text = sqlite3_column_text(st, column);
  return text == nullptr ? std::string()
                         : std::string(reinterpret_cast<const char*>(text),
                                       static_cast<size_t>(sqlite3_column_bytes(st, column)));
}

void BindText(sqlite3_stmt* st, int at, std::string_view text) {
  sqlite3_bind_text(st, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Sorted first, since std::unique drops only neighbouring duplicates.
std::vector<MemberPrint> Unique(std::vector<MemberPrint> members) {
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());
  return members;
}

}  // namespace

// Neither the file nor the database is touched until the first Begin or BeginRebuild.
SqliteContentIndex::SqliteContentIndex(std::string path, bool fresh_reads)
    : path_(std::move(path)), fresh_reads_(fresh_reads), statements_(kStatementCount, nullptr) {}

SqliteContentIndex::~SqliteContentIndex() {
  if (in_transaction_) Rollback();
  CloseDatabase();
  Unlock();
  if (lock_fd_ >= 0) close(lock_fd_);
}

IndexStatus SqliteContentIndex::Fail(int rc) {
  // The message is taken at once, as a later call on the connection would replace it. Without a
  // connection the code's general text has to do.
  error_ = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  // The low byte is the primary code, so extended codes fall in with their family:
  // SQLITE_BUSY_SNAPSHOT, 517, gives 517 & 0xff = 5, SQLITE_BUSY. Codes not listed, a full disk
  // among them, count as I/O errors.
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return IndexStatus::kBusy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_ERROR:  // no such table: no index in the file
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
      return IndexStatus::kDamaged;
    default:
      return IndexStatus::kIoError;
  }
}

// Waits until the index's lock is held on the file now at the path. The descriptor is kept between
// transactions, so it may belong to a file that has since been replaced, which is why the check
// after locking can send the loop round again.
IndexStatus SqliteContentIndex::Lock() {
  for (;;) {
    if (lock_fd_ < 0) {
      do {
        lock_fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
      } while (lock_fd_ < 0 && errno == EINTR);
      if (lock_fd_ < 0) {
        error_ = path_ + ": " + std::strerror(errno);
        return IndexStatus::kIoError;
      }
    }
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockOffset;
    lock.l_len = 1;
    int rc;
    do {
      // An open file description lock belongs to this descriptor, not to the process: SQLite
      // closing its own descriptors of the same file does not release it, and two index objects in
      // one process still exclude each other. The locked byte may lie past the end of the file
      // without making it grow.
      rc = fcntl(lock_fd_, F_OFD_SETLKW, &lock);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      error_ = path_ + ": lock: " + std::strerror(errno);
      close(lock_fd_);
      lock_fd_ = -1;
      return errno == ENOLCK ? IndexStatus::kBusy : IndexStatus::kIoError;
    }
    // A file replaced while this node waited (a rebuild made it anew) is opened again,
    // so the lock is always the one of the file that stands at the path.
    struct stat held = {}, named = {};
    // Say this node waits on inode 10 while the path comes to name inode 11: the lock it then gets
    // is on 10, which guards no one else's work. A path that is gone fails the stat and is handled
    // alike, with O_CREAT making a new file.
    if (fstat(lock_fd_, &held) == 0 && stat(path_.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      // Done once the lock is held: a copy dropped earlier could be filled again before the other
      // node's last write.
      if (fresh_reads_) DropClientCopy();
      return IndexStatus::kOk;
    }
    // The connection has the replaced file open too, so it must go with the descriptor.
    CloseDatabase();
    close(lock_fd_);
    lock_fd_ = -1;
  }
}

void SqliteContentIndex::DropClientCopy() {
  // An allocation of the file's bytes that keeps its size changes nothing in it, and makes
  // GlusterFS's quick-read drop its copy of a small file, which it would otherwise serve
  // even to direct I/O.
  struct stat st = {};
  // fallocate rejects a length of zero, and an empty file has no bytes to refresh. Any failure
  // other than an interruption ends the loop and is ignored, so a file system without fallocate
  // still works.
  if (fstat(lock_fd_, &st) != 0 || st.st_size <= 0) return;
  while (fallocate(lock_fd_, FALLOC_FL_KEEP_SIZE, 0, st.st_size) != 0 && errno == EINTR) {
  }
}

// The descriptor stays open for the next Lock; just the byte is released.
void SqliteContentIndex::Unlock() {
  if (lock_fd_ < 0) return;
  struct flock lock = {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLockOffset;
  lock.l_len = 1;
  fcntl(lock_fd_, F_OFD_SETLK, &lock);
}

void SqliteContentIndex::CloseDatabase() {
  // Statements go before the connection: sqlite3_close_v2 would otherwise keep it alive until the
  // last of them is finalized. The slots are nulled so that Statement prepares them anew on the
  // next connection.
  for (auto& st : statements_) {
    sqlite3_finalize(st);
    st = nullptr;
  }
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

IndexStatus SqliteContentIndex::Exec(const char* sql) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? IndexStatus::kOk : Fail(rc);
}

IndexStatus SqliteContentIndex::OpenLocked() {
  if (db_ != nullptr) return IndexStatus::kOk;
  const int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 GatheredJournalVfs(fresh_reads_));
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails; it holds the message, so
    // Fail reads it before the close.
    const IndexStatus status = Fail(rc);
    CloseDatabase();
    return status;
  }
  // Under the index's own lock SQLite's locks meet only a program that does not take it.
  sqlite3_busy_timeout(db_, 10000);
  // FULL has SQLite sync the journal before it writes the database, and that sync is what pushes
  // the gathered journal bytes out. The setting belongs to the connection and is not stored in the
  // file, so it is made at each open.
  IndexStatus status = Exec("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL;");
  if (status != IndexStatus::kOk) CloseDatabase();
  return status;
}

// Gives the cached statement ready to bind, preparing it at first use. There is one per kind, so
// asking for a kind again resets a cursor still running on it. A null return leaves the reason in
// error_.
sqlite3_stmt* SqliteContentIndex::Statement(int which) {
  sqlite3_stmt*& st = statements_[static_cast<size_t>(which)];
  if (st == nullptr) {
    if (sqlite3_prepare_v3(db_, kSql[which], -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
        SQLITE_OK) {
      error_ = sqlite3_errmsg(db_);
      st = nullptr;
      return nullptr;
    }
  } else {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
  return st;
}

IndexStatus SqliteContentIndex::CheckSchema() {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_, "SELECT key, value FROM meta", -1, &st, nullptr);
  if (rc != SQLITE_OK) return Fail(rc);
  // A row that is absent leaves its flag false. A rebuild killed after its first batch has the
  // version but not the completion mark, and is reported as not completely built; a new, empty
  // file has no meta table at all, so the prepare above fails and Fail calls it damaged.
  bool version = false, complete = false;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const std::string key = Text(st, 0);
    if (key == "version") version = sqlite3_column_int64(st, 1) == kSchemaVersion;
    if (key == "complete") complete = sqlite3_column_int64(st, 1) == 1;
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return Fail(rc);
  if (!version || !complete) {
    error_ = path_ + (version ? ": not completely built" : ": not an index of this version");
    return IndexStatus::kDamaged;
  }
  return IndexStatus::kOk;
}

IndexStatus SqliteContentIndex::Begin() {
  error_.clear();
  if (IndexStatus status = Lock(); status != IndexStatus::kOk) return status;
  IndexStatus status = OpenLocked();
  // The write lock is taken at the start, so a transaction that reads first and writes later
  // cannot fail halfway on the upgrade.
  if (status == IndexStatus::kOk) status = Exec("BEGIN IMMEDIATE");
  if (status == IndexStatus::kOk) {
    in_transaction_ = true;
    status = CheckSchema();
    if (status != IndexStatus::kOk) {
      // Rollback may run a statement that fails and overwrites error_, so the first reason is
      // saved across it. The other failure paths do the same.
      const std::string why = error_;
      Rollback();
      error_ = why;
      return status;
    }
    return status;
  }
  // A file that SQLite cannot read is no index: closed, so a rebuild starts afresh.
  CloseDatabase();
  Unlock();
  return status;
}

IndexStatus SqliteContentIndex::Commit() {
  // Without a transaction there is nothing to commit, and the call succeeds.
  if (!in_transaction_) return IndexStatus::kOk;
  // A rebuild's last commit is left to FinishRebuild, which has to put the completion mark in the
  // same transaction.
  IndexStatus status = rebuilding_ ? IndexStatus::kOk : Exec("COMMIT");
  if (status != IndexStatus::kOk) {
    const std::string why = error_;
    Rollback();
    error_ = why;
    return status;
  }
  if (rebuilding_) return FinishRebuild();
  in_transaction_ = false;
  Unlock();
  return status;
}

void SqliteContentIndex::Rollback() {
  // Autocommit is off just while a transaction is open. SQLite ends one by itself after some
  // errors, and a ROLLBACK would then fail. In a rebuild this undoes the current batch alone:
  // earlier batches stay in the file, which Begin refuses for want of the completion mark.
  if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) Exec("ROLLBACK");
  in_transaction_ = false;
  rebuilding_ = false;
  Unlock();
}

IndexStatus SqliteContentIndex::BeginRebuild() {
  error_.clear();
  if (IndexStatus status = Lock(); status != IndexStatus::kOk) return status;
  // Emptied in place: the file keeps its inode, so the lock held is the lock of the file.
  // The journal goes after the truncation: SQLite takes a journal beside an empty file for
  // none, so a kill between the two leaves an empty file, never an old file half undone.
  CloseDatabase();
  // The sync makes the truncation durable before the journal is unlinked, which keeps the order
  // described above across a crash as well.
  if (ftruncate(lock_fd_, 0) != 0 || fsync(lock_fd_) != 0) {
    error_ = path_ + ": " + std::strerror(errno);
    Unlock();
    return IndexStatus::kIoError;
  }
  const std::string journal = path_ + "-journal";
  // A missing journal is the usual case and no error.
  if (unlink(journal.c_str()) != 0 && errno != ENOENT) {
    error_ = journal + ": " + std::strerror(errno);
    Unlock();
    return IndexStatus::kIoError;
  }
  IndexStatus status = OpenLocked();
  if (status == IndexStatus::kOk) status = Exec("BEGIN IMMEDIATE");
  if (status == IndexStatus::kOk) {
    in_transaction_ = true;
    status = Exec(kSchema);
  }
  if (status == IndexStatus::kOk) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "INSERT INTO meta (key, value) VALUES ('version', ?1)", -1,
                                &st, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_int64(st, 1, kSchemaVersion);
      rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    // One test covers both steps: neither a failed prepare nor a failed insert leaves SQLITE_DONE
    // in rc.
    if (rc != SQLITE_DONE) status = Fail(rc);
  }
  if (status != IndexStatus::kOk) {
    const std::string why = error_;
    Rollback();
    error_ = why;
    return status;
  }
  // Set last, so the flag stands for a rebuild whose tables and version row are in place; from
  // here Add counts its entries towards a batch.
  rebuilding_ = true;
  batch_ = 0;
  return status;
}

IndexStatus SqliteContentIndex::FinishRebuild() {
  // sqlite3_exec stops at the first error, so a failed insert is never followed by the COMMIT. The
  // mark and the last batch become durable together.
  IndexStatus status = Exec("INSERT INTO meta (key, value) VALUES ('complete', 1); COMMIT");
  if (status != IndexStatus::kOk) {
    const std::string why = error_;
    Rollback();
    error_ = why;
    return status;
  }
  in_transaction_ = false;
  rebuilding_ = false;
  Unlock();
  return status;
}

IndexStatus SqliteContentIndex::Remove(std::string_view area, std::string_view dos_name) {
  sqlite3_stmt* st = Statement(kEntryId);
  if (st == nullptr) return IndexStatus::kDamaged;
  BindText(st, 1, area);
  BindText(st, 2, dos_name);
  int rc = sqlite3_step(st);
  // Removing an entry that is not there succeeds.
  if (rc == SQLITE_DONE) return IndexStatus::kOk;
  if (rc != SQLITE_ROW) return Fail(rc);
  const int64_t id = sqlite3_column_int64(st, 0);
  sqlite3_reset(st);
  // The schema has no cascade, so the members are deleted by hand. Rows left behind would still
  // count in KnownMembers, and since SQLite may give a deleted entry's id to a new one, they could
  // end up as members of another file.
  for (int which : {kDeleteMembers, kDeleteEntry}) {
    sqlite3_stmt* del = Statement(which);
    if (del == nullptr) return IndexStatus::kDamaged;
    sqlite3_bind_int64(del, 1, id);
    if ((rc = sqlite3_step(del)) != SQLITE_DONE) return Fail(rc);
    sqlite3_reset(del);
  }
  return IndexStatus::kOk;
}

IndexStatus SqliteContentIndex::InsertEntry(const ContentEntry& entry, bool* place_taken) {
  *place_taken = false;
  sqlite3_stmt* st = Statement(kInsertEntry);
  if (st == nullptr) return IndexStatus::kDamaged;
  BindText(st, 1, entry.area);
  BindText(st, 2, entry.dos_name);
  sqlite3_bind_int64(st, 3, Signed(entry.size));
  // The hash is not copied: entry outlives the step below, and Statement clears the binding before
  // the next use.
  sqlite3_bind_blob(st, 4, entry.hash.data(), static_cast<int>(entry.hash.size()), SQLITE_STATIC);
  BindText(st, 5, entry.uploader);
  BindText(st, 6, entry.upload_date);
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc == SQLITE_DONE) return IndexStatus::kOk;
  // A taken place returns kOk with place_taken set, so the caller has to look at both. The failed
  // insert undoes itself alone and the transaction goes on; other constraint failures go to Fail.
  if (sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_UNIQUE) {
    *place_taken = true;
    return IndexStatus::kOk;
  }
  return Fail(rc);
}

IndexStatus SqliteContentIndex::Add(const ContentEntry& entry) {
  // The place is most often free (the filing step dropped its entry already): the insert
  // is tried first, and an entry it meets is replaced.
  bool taken = false;
  IndexStatus status = InsertEntry(entry, &taken);
  if (status == IndexStatus::kOk && taken) {
    status = Remove(entry.area, entry.dos_name);
    if (status == IndexStatus::kOk) status = InsertEntry(entry, &taken);
    // Remove has just cleared this (area, dos_name), so meeting it again means the table and its
    // unique index disagree.
    if (status == IndexStatus::kOk && taken) status = IndexStatus::kDamaged;
  }
  if (status != IndexStatus::kOk) return status;
  int rc;
  // This is the id of the entry just inserted, whichever of the two inserts made it.
  const int64_t id = sqlite3_last_insert_rowid(db_);
  // The insert ignores a member already present for this entry, so a list with duplicates is
  // stored as a set.
  for (const MemberPrint& m : entry.members) {
    sqlite3_stmt* ins = Statement(kInsertMember);
    if (ins == nullptr) return IndexStatus::kDamaged;
    sqlite3_bind_int64(ins, 1, Signed(m.size));
    sqlite3_bind_int64(ins, 2, m.crc32);
    sqlite3_bind_int64(ins, 3, id);
    if ((rc = sqlite3_step(ins)) != SQLITE_DONE) return Fail(rc);
    sqlite3_reset(ins);
  }
  // A batch ends after an entry's members are in, so a commit here does not split an entry. The
  // index's own lock stays held between the two statements, which keeps other nodes out.
  if (rebuilding_ && ++batch_ >= kRebuildBatch) {
    batch_ = 0;
    return Exec("COMMIT; BEGIN IMMEDIATE");
  }
  return IndexStatus::kOk;
}

// Expects a statement standing on a row of the seven entry columns. Members are left empty for
// LoadMembers, which needs the id.
ContentEntry SqliteContentIndex::ReadEntry(sqlite3_stmt* st, int64_t* id) {
  ContentEntry entry;
  *id = sqlite3_column_int64(st, 0);
  entry.area = Text(st, 1);
  entry.dos_name = Text(st, 2);
  entry.size = static_cast<uint64_t>(sqlite3_column_int64(st, 3));
  const void* hash = sqlite3_column_blob(st, 4);
  // A blob of another length is not copied, and the hash keeps its zero bytes.
  if (hash != nullptr && sqlite3_column_bytes(st, 4) == static_cast<int>(entry.hash.size()))
    std::memcpy(entry.hash.data(), hash, entry.hash.size());
  entry.uploader = Text(st, 5);
  entry.upload_date = Text(st, 6);
  return entry;
}

// Appends in (size, crc32) order, the sorted form ContentEntry promises.
void SqliteContentIndex::LoadMembers(ContentEntry& entry, int64_t id) {
  sqlite3_stmt* st = Statement(kMembersOf);
  if (st == nullptr) return;
  sqlite3_bind_int64(st, 1, id);
  while (sqlite3_step(st) == SQLITE_ROW) {
    entry.members.push_back({static_cast<uint64_t>(sqlite3_column_int64(st, 0)),
                             static_cast<uint32_t>(sqlite3_column_int64(st, 1))});
  }
  sqlite3_reset(st);
}

// The same content may be filed in several areas, so there can be several answers, in the order of
// their ids.
std::vector<ContentEntry> SqliteContentIndex::FindByHash(uint64_t size, const Hash128& hash) {
  std::vector<ContentEntry> found;
  std::vector<int64_t> ids;
  sqlite3_stmt* st = Statement(kFindByHash);
  if (st == nullptr) return found;
  sqlite3_bind_int64(st, 1, Signed(size));
  sqlite3_bind_blob(st, 2, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
  while (sqlite3_step(st) == SQLITE_ROW) {
    int64_t id = 0;
    found.push_back(ReadEntry(st, &id));
    ids.push_back(id);
  }
  sqlite3_reset(st);
  // found and ids were filled in step, so the same position is the same entry.
  for (size_t i = 0; i < found.size(); ++i) LoadMembers(found[i], ids[i]);
  return found;
}

std::vector<ContentEntry> SqliteContentIndex::FindHolding(const std::vector<MemberPrint>& members,
                                                          size_t limit) {
  std::vector<ContentEntry> found;
  const std::vector<MemberPrint> wanted = Unique(members);
  // An empty list would be held by every entry; it is answered with none.
  if (wanted.empty() || limit == 0) return found;
  // Each member a lookup of (size, crc32); the entries that have all of a chunk's members
  // counted, and the chunks' answers intersected. Chunks keep a statement's parameters
  // below SQLite's limit however many members an archive has.
  std::vector<int64_t> ids;
  // With 1200 distinct members the chunks are 500, 500 and 200.
  for (size_t from = 0; from < wanted.size(); from += kHoldingChunk) {
    const size_t count = std::min(kHoldingChunk, wanted.size() - from);
    std::string sql = "SELECT entry_id FROM members WHERE ";
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) sql += " OR ";
      sql += "(size = ? AND crc32 = ?)";
    }
    // Both wanted and the table's primary key are free of duplicates, so the count is the number
    // of wanted members an entry has. For two wanted members, an entry with both counts 2 and
    // stays, an entry with one counts 1 and drops out.
    sql += " GROUP BY entry_id HAVING COUNT(*) = ? ORDER BY entry_id";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      error_ = sqlite3_errmsg(db_);
      return found;
    }
    int at = 1;
    for (size_t i = from; i < from + count; ++i) {
      sqlite3_bind_int64(st, at++, Signed(wanted[i].size));
      sqlite3_bind_int64(st, at++, wanted[i].crc32);
    }
    sqlite3_bind_int64(st, at++, static_cast<int64_t>(count));
    std::vector<int64_t> chunk;
    while (sqlite3_step(st) == SQLITE_ROW) chunk.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    if (from == 0) {
      ids = std::move(chunk);
    } else {
      std::vector<int64_t> both;
      // Both lists are ascending, as set_intersection requires, thanks to the ORDER BY in each
      // chunk's query.
      std::set_intersection(ids.begin(), ids.end(), chunk.begin(), chunk.end(),
                            std::back_inserter(both));
      ids = std::move(both);
    }
    // Further chunks can only shrink the set, so an empty one is final.
    if (ids.empty()) return found;
  }
  // Cut after the last chunk: an earlier cut could keep entries that a later chunk rules out and
  // lose ones that match. The lowest ids remain.
  if (ids.size() > limit) ids.resize(limit);
  for (int64_t id : ids) {
    sqlite3_stmt* st = Statement(kEntryById);
    if (st == nullptr) return found;
    sqlite3_bind_int64(st, 1, id);
    const bool row = sqlite3_step(st) == SQLITE_ROW;
    int64_t read_id = 0;
    // The row is copied before the reset, which ends access to its columns.
    if (row) found.push_back(ReadEntry(st, &read_id));
    sqlite3_reset(st);
    if (row) LoadMembers(found.back(), id);
  }
  return found;
}

// Keeps the order of the input, and a member given twice comes back twice if known.
std::vector<MemberPrint> SqliteContentIndex::KnownMembers(const std::vector<MemberPrint>& members) {
  std::vector<MemberPrint> known;
  for (const MemberPrint& m : members) {
    sqlite3_stmt* st = Statement(kMemberKnown);
    if (st == nullptr) return known;
    sqlite3_bind_int64(st, 1, Signed(m.size));
    sqlite3_bind_int64(st, 2, m.crc32);
    if (sqlite3_step(st) == SQLITE_ROW) known.push_back(m);
    sqlite3_reset(st);
  }
  return known;
}

// An empty area selects the entries of all areas, through a query without a parameter. The members
// are not loaded here, so each entry's list is empty even for an archive.
std::vector<ContentEntry> SqliteContentIndex::AreaEntries(std::string_view area) {
  std::vector<ContentEntry> found;
  sqlite3_stmt* st = Statement(area.empty() ? kAllEntries : kAreaEntries);
  if (st == nullptr) return found;
  if (!area.empty()) BindText(st, 1, area);
  while (sqlite3_step(st) == SQLITE_ROW) {
    int64_t id = 0;
    found.push_back(ReadEntry(st, &id));
  }
  sqlite3_reset(st);
  return found;
}
