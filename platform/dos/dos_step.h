#pragma once

#include "platform/dos/dos.h"

// Several operations on the drive made as one step, while the caller holds a lock that
// every other writer of the directories concerned takes too (the nodes filing into one
// area, on one machine or several): the host's change reports are read once, as the step
// begins; a directory on a file system not known to be local, whose other machines'
// changes are never reported, is read again only when asked (Dos::ReadAgain); the operations
// inside the step see the directories as they were then, with the step's own changes.
// Nobody who takes the lock can change them meanwhile; a process that ignores
// it could, as it could between any report and the next call, and our moves and
// deletes never replace a file, so that can only make an operation fail.
class DosStep {
 public:
  explicit DosStep(Dos& dos);
  ~DosStep();
  DosStep(const DosStep&) = delete;
  DosStep& operator=(const DosStep&) = delete;

 private:
  Dos& dos_;
};
