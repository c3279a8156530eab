// The content index that tests set: entries in memory, every call recorded by name, and a
// status to answer Begin, Commit, Add or Remove with (kOk unless set).
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/index/content_index.h"

// Writes change entries at once, inside a transaction or not; Begin keeps a copy of them, which a
// rollback or a failed commit puts back.
class FakeContentIndex : public ContentIndex {
 public:
  // Each entry's members must be sorted, because the searches below are binary.
  std::vector<ContentEntry> entries;
  std::vector<std::string> calls;  // "Begin", "Add AREA NAME", "FindByHash", ...
  IndexStatus begin_status = IndexStatus::kOk;
  IndexStatus commit_status = IndexStatus::kOk;
  IndexStatus write_status = IndexStatus::kOk;  // Add and Remove
  bool in_transaction = false;

  IndexStatus Begin() override {
    calls.push_back("Begin");
    // A Begin that fails is still recorded but opens no transaction, so a Rollback after it
    // changes nothing.
    if (begin_status != IndexStatus::kOk) return begin_status;
    saved_ = entries;
    in_transaction = true;
    return IndexStatus::kOk;
  }
  IndexStatus Commit() override {
    calls.push_back("Commit");
    if (commit_status != IndexStatus::kOk) {
      // A failed commit loses everything written since Begin, as a rollback would.
      Restore();
      return commit_status;
    }
    in_transaction = false;
    return IndexStatus::kOk;
  }
  void Rollback() override {
    calls.push_back("Rollback");
    Restore();
  }
  IndexStatus Add(const ContentEntry& entry) override {
    calls.push_back("Add " + entry.area + " " + entry.dos_name);
    if (write_status != IndexStatus::kOk) return write_status;
    // An entry of the same area and name is replaced, so adding a file twice leaves one entry.
    Erase(entry.area, entry.dos_name);
    entries.push_back(entry);
    return IndexStatus::kOk;
  }
  IndexStatus Remove(std::string_view area, std::string_view dos_name) override {
    calls.push_back("Remove " + std::string(area) + " " + std::string(dos_name));
    if (write_status != IndexStatus::kOk) return write_status;
    Erase(area, dos_name);
    return IndexStatus::kOk;
  }
  std::vector<ContentEntry> FindByHash(uint64_t size, const Hash128& hash) override {
    calls.push_back("FindByHash");
    std::vector<ContentEntry> found;
    for (const auto& e : entries)
      if (e.size == size && e.hash == hash) found.push_back(e);
    return found;
  }
  std::vector<ContentEntry> FindHolding(const std::vector<MemberPrint>& members,
                                        size_t limit) override {
    calls.push_back("FindHolding");
    std::vector<ContentEntry> found;
    // all_of is true for an empty list, so without this line every entry would count as holding
    // it.
    if (members.empty()) return found;
    for (const auto& e : entries) {
      // Tested before an entry is added, so a limit of 0 finds nothing.
      if (found.size() >= limit) break;
      bool all = std::all_of(members.begin(), members.end(), [&](const MemberPrint& m) {
        return std::binary_search(e.members.begin(), e.members.end(), m);
      });
      if (all) found.push_back(e);
    }
    return found;
  }
  std::vector<MemberPrint> KnownMembers(const std::vector<MemberPrint>& members) override {
    calls.push_back("KnownMembers");
    std::vector<MemberPrint> known;
    for (const auto& m : members)
      for (const auto& e : entries)
        if (std::binary_search(e.members.begin(), e.members.end(), m)) {
          known.push_back(m);
          // One entry is enough; going on would list the member again for every other entry that
          // holds it.
          break;
        }
    return known;
  }

 private:
  std::vector<ContentEntry> saved_;
  void Erase(std::string_view area, std::string_view dos_name) {
    std::erase_if(entries,
                  [&](const ContentEntry& e) { return e.area == area && e.dos_name == dos_name; });
  }
  void Restore() {
    // Outside a transaction saved_ is empty or out of date, and copying it back would lose
    // entries.
    if (in_transaction) entries = saved_;
    in_transaction = false;
  }
};
