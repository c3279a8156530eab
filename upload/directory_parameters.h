// The directory parameters as the run joins them with file names: the upload directory
// (1), the destination (2), the user file's directory (3) and the log directory (8).
#pragma once

#include <string>

#include "platform/dos/dos.h"
#include "upload/door_parameters.h"

// The parameters with a separator added to each of those directories that names an
// existing directory but does not end in one; the others as they are. A current
// directory that could not be read, or a look at a directory that the file system could
// not answer (a read fault), ends the program with the runtime error report.
DoorParameters WithDirectorySeparators(Dos& dos, DoorParameters parameters);

// Whether two DOS paths name one directory, however spelled: each is mapped and the two
// compared by device and inode, links followed. False when either is missing; a look the
// file system could not answer ends the program as above.
bool OneDirectory(Dos& dos, const std::string& one, const std::string& other);

// Whether the upload directory is the area.
bool UploadIsDestination(Dos& dos, const DoorParameters& parameters);
