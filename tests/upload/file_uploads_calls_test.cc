// What filing one more upload costs in calls of the host file system: the step's one look
// at the upload (a link not followed) stands in for the look the scan made before, so the
// checks of what an upload is and whether it is still there add no call; the lock, the
// change reports and the database's end cost calls once a batch of files.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/process/program_end.h"
#include "tests/support/board_tree.h"
#include "tests/support/door_fixture.h"
#include "upload/file_uploads.h"
#include "upload/filing_batch.h"

namespace {

// The host file system, counting each operation.
class CountingFileSystem : public RealFileSystem {
 public:
  int List(const std::string& dir, FsListing* listing) override {
    std::string key = dir;
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    ++listed[key];
    return Counted("List", RealFileSystem::List(dir, listing));
  }
  int Stat(const std::string& path, FsStat* stat) override {
    return Counted("Stat", RealFileSystem::Stat(path, stat));
  }
  int LinkStat(const std::string& path, FsStat* stat) override {
    return Counted("LinkStat", RealFileSystem::LinkStat(path, stat));
  }
  int Open(const std::string& path, FsOpen mode, int* handle) override {
    return Counted("Open", RealFileSystem::Open(path, mode, handle));
  }
  int Size(int handle, uint64_t* size) override {
    return Counted("Size", RealFileSystem::Size(handle, size));
  }
  int StatSize(int handle, uint64_t* size) override {
    return Counted("StatSize", RealFileSystem::StatSize(handle, size));
  }
  int Truncate(int handle, uint64_t size) override {
    return Counted("Truncate", RealFileSystem::Truncate(handle, size));
  }
  int Flush(int handle) override { return Counted("Flush", RealFileSystem::Flush(handle)); }
  int LockRange(int handle, uint64_t offset, uint64_t size) override {
    return Counted("LockRange", RealFileSystem::LockRange(handle, offset, size));
  }
  int UnlockRange(int handle, uint64_t offset, uint64_t size) override {
    return Counted("UnlockRange", RealFileSystem::UnlockRange(handle, offset, size));
  }
  int Local(int handle, bool* local) override {
    return Counted("Local", RealFileSystem::Local(handle, local));
  }
  int ReadAt(int handle, uint64_t offset, void* data, size_t size, size_t* done) override {
    return Counted("ReadAt", RealFileSystem::ReadAt(handle, offset, data, size, done));
  }
  int WriteAt(int handle, uint64_t offset, const void* data, size_t size) override {
    return Counted("WriteAt", RealFileSystem::WriteAt(handle, offset, data, size));
  }
  int Append(int handle, const void* data, size_t size) override {
    return Counted("Append", RealFileSystem::Append(handle, data, size));
  }
  int Lock(int handle) override { return Counted("Lock", RealFileSystem::Lock(handle)); }
  // A lock taken at its first try is the step's one lock call.
  int TryLock(int handle, bool* taken) override {
    return Counted("Lock", RealFileSystem::TryLock(handle, taken));
  }
  int Unlock(int handle) override { return Counted("Unlock", RealFileSystem::Unlock(handle)); }
  int Rename(const std::string& from, const std::string& to) override {
    return Counted("Rename", RealFileSystem::Rename(from, to));
  }
  int Unlink(const std::string& path) override {
    return Counted("Unlink", RealFileSystem::Unlink(path));
  }
  int Changes(std::vector<FsChange>* changes) override {
    return Counted("Changes", RealFileSystem::Changes(changes));
  }
  int Watch(const std::string& dir, int* watch) override {
    int result = RealFileSystem::Watch(dir, watch);
    if (result == kDosOk) watches.insert(*watch);
    return Counted("Watch", result);
  }
  void Unwatch(int watch) override {
    watches.erase(watch);
    RealFileSystem::Unwatch(watch);
  }
  void UnwatchAll() override {
    watches.clear();
    RealFileSystem::UnwatchAll();
  }
  std::map<std::string, int> counts;
  std::map<std::string, int> listed;  // directory, without a trailing '/' -> its listings
  std::set<int> watches;              // made and not ended

 private:
  int Counted(const char* operation, int result) {
    ++counts[operation];
    return result;
  }
};

// The calls of a whole run that files this many plain uploads, the caller answering no
// prompt (the description pass is not counted).
std::map<std::string, int> CallsFiling(int uploads, std::set<int>* watches_left = nullptr,
                                       int* area_listings = nullptr) {
  BoardTree tree;
  for (int i = 0; i < uploads; ++i) tree.AddUpload("UP" + std::to_string(100 + i) + ".ZIP", 300);
  CountingFileSystem file_system;
  DoorFixture t{file_system};
  EXPECT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
  try {
    FileUploads(t.door, t.line_wait, t.archives, tree.Parameters());
  } catch (const RuntimeError& failure) {
    ADD_FAILURE() << RuntimeErrorReport(failure);
  } catch (const ProgramEnd&) {
    // the caller typed nothing: the pass ended the run
  }
  if (watches_left != nullptr) *watches_left = file_system.watches;
  if (area_listings != nullptr) *area_listings = file_system.listed[tree.files.string()];
  return file_system.counts;
}

TEST(FilingCalls, EachUploadIsLookedAtOnceAndNoCallIsAdded) {
  // Two more batches of files: the fixture's clock stands still, so each batch ends at
  // its count of files.
  std::map<std::string, int> few = CallsFiling(10);
  std::map<std::string, int> more = CallsFiling(10 + 2 * kFilingBatchFiles);
  std::map<std::string, int> added;
  for (const auto& [operation, count] : more) {
    if (int n = count - few[operation]; n != 0) added[operation] = n;
  }
  // Each file: the look under the lock, the record's write, the SYSOP.LOG line under the
  // log's lock and the move. Each batch: the lock, the change reports read once, the
  // database's end found once.
  const int files = 2 * kFilingBatchFiles;
  EXPECT_EQ(added, (std::map<std::string, int>{{"LinkStat", files},
                                               {"WriteAt", files},
                                               {"Append", files},
                                               {"Rename", files},
                                               {"Lock", 2 + files},
                                               {"Unlock", 2 + files},
                                               {"Changes", 2},
                                               {"StatSize", 2}}));
}

// A process whose change reports still have watches waits at its exit while the kernel
// frees them: they end with the filing, before the description pass.
TEST(FilingCalls, NoWatchOutlivesTheFiling) {
  std::set<int> watches_left;
  std::map<std::string, int> counts = CallsFiling(3, &watches_left);
  EXPECT_GT(counts["Watch"], 0);
  EXPECT_EQ(watches_left, std::set<int>{});
}

}  // namespace

// The description pass opens the database by its name: an area of 1,000,000 files is
// not listed a second time for it.
TEST(FilingCalls, TheAreaIsListedOnceARun) {
  int area_listings = 0;
  CallsFiling(3, nullptr, &area_listings);
  EXPECT_EQ(area_listings, 1);
}
