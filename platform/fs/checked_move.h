// A move of a directory entry that never replaces its target, made of the host's calls
// and checked after each call that reports an error. A network file system can report a
// failure for a call that it carried out (its reply lost, the call sent again and
// refused), so the entries are looked at again: a rename whose source has gone and whose
// target is there was done, and a link whose target is the source's file was made. The
// caller holds the lock that every other mover into the target's directory takes, so
// nobody else can have put a target there meanwhile.
#pragma once

#include <cstdint>

// The host calls of one move, from its source to its target. Each gives 0 or the errno
// value of its failure.
class MoveCalls {
 public:
  virtual ~MoveCalls() = default;
  // EINVAL or ENOSYS: the file system cannot rename without replacing.
  [[nodiscard]] virtual int RenameNoReplace() = 0;
  [[nodiscard]] virtual int Link() = 0;  // a second name, the target, for the source's file
  [[nodiscard]] virtual int UnlinkSource() = 0;
  [[nodiscard]] virtual int Rename() = 0;  // replaces a target
  // The entry itself (a symbolic link not followed); ENOENT when it is not there.
  struct Id {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const Id&) const = default;
  };
  [[nodiscard]] virtual int Identify(bool target, Id* id) = 0;
};

// 0 or an errno value; EEXIST when the target exists.
[[nodiscard]] int MoveWithoutReplacing(MoveCalls& calls);
