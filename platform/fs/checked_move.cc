#include "platform/fs/checked_move.h"

#include <cerrno>

namespace {

bool There(MoveCalls& calls, bool target) {
  MoveCalls::Id id;
  return calls.Identify(target, &id) == 0;
}

// Only a definite answer counts: an entry that cannot be looked at is not taken for gone.
bool Gone(MoveCalls& calls, bool target) {
  MoveCalls::Id id;
  return calls.Identify(target, &id) == ENOENT;
}

// What a rename reported as failed left: done when its source has gone to its target.
int RenameResult(MoveCalls& calls, int error) {
  if (error == 0 || (Gone(calls, false) && There(calls, true))) return 0;
  return error;
}

// Both names are of one file.
bool Linked(MoveCalls& calls) {
  MoveCalls::Id source, target;
  return calls.Identify(false, &source) == 0 && calls.Identify(true, &target) == 0 &&
         source == target;
}

}  // namespace

int MoveWithoutReplacing(MoveCalls& calls) {
  int error = calls.RenameNoReplace();
  if (error != EINVAL && error != ENOSYS) return RenameResult(calls, error);
  // The file system cannot rename without replacing: a new link fails when the target
  // exists, and the source's name is removed once it stands.
  error = calls.Link();
  if (error != 0 && Linked(calls)) error = 0;
  if (error == 0) {
    error = calls.UnlinkSource();
    return error != 0 && Gone(calls, false) ? 0 : error;
  }
  if (error != EPERM && error != EOPNOTSUPP) return error;
  // A directory cannot be linked, nor a file where the file system has no links: it is
  // moved only when the target is absent.
  if (!Gone(calls, true)) return EEXIST;
  return RenameResult(calls, calls.Rename());
}
