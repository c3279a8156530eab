// The host calls of one move on two entries held in memory, recording each call. A call
// can be refused, or carried out and then reported as failed, as a network file system
// does when a reply is lost and the call is sent again.
#pragma once

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/checked_move.h"

class FakeMoveCalls : public MoveCalls {
 public:
  std::optional<Id> source = Id{1, 10};
  std::optional<Id> target;
  bool renames_without_replacing = true;       // false: EINVAL, as on NFS or SMB
  bool links = true;                           // false: EPERM, as for a directory
  std::map<std::string, int> refused;          // call -> its error, nothing done
  std::map<std::string, int> done_but_failed;  // call -> the error reported after it was done
  std::vector<std::string> calls;

  int RenameNoReplace() override {
    if (!renames_without_replacing) return Call("RenameNoReplace", EINVAL);
    if (target) return Call("RenameNoReplace", EEXIST);
    return Done("RenameNoReplace", [&] { Move(); });
  }
  int Link() override {
    if (!links) return Call("Link", EPERM);
    if (target) return Call("Link", EEXIST);
    return Done("Link", [&] { target = source; });
  }
  int UnlinkSource() override {
    if (!source) return Call("UnlinkSource", ENOENT);
    return Done("UnlinkSource", [&] { source.reset(); });
  }
  int Rename() override {
    if (!source) return Call("Rename", ENOENT);
    return Done("Rename", [&] { Move(); });
  }
  int Identify(bool of_target, Id* id) override {
    const std::optional<Id>& entry = of_target ? target : source;
    if (!entry) return Call("Identify", ENOENT);
    *id = *entry;
    return Call("Identify", 0);
  }

 private:
  void Move() {
    target = source;
    source.reset();
  }
  int Call(const std::string& name, int error) {
    calls.push_back(name);
    return error;
  }
  template <typename F>
  int Done(const std::string& name, F change) {
    if (auto it = refused.find(name); it != refused.end()) return Call(name, it->second);
    change();
    auto it = done_but_failed.find(name);
    return Call(name, it == done_but_failed.end() ? 0 : it->second);
  }
};
