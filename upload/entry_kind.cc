/*
 * Words an entry's type for messages; callers rule out regular files first, since the default
 * would misname them.
 */
#include "upload/entry_kind.h"

std::string_view EntryKindText(FsType type) {
  switch (type) {
    case FsType::kLink:
      return "a symbolic link";
    case FsType::kDirectory:
      return "a directory";
    case FsType::kFifo:
      return "a fifo";
    case FsType::kSocket:
      return "a socket";
    case FsType::kDevice:
      return "a device";
    default:
      return "not a regular file";
  }
}
