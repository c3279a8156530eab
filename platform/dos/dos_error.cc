// The host's errno values as DOS error numbers.
#include "platform/dos/dos_error.h"

#include <cerrno>

int DosErrorFromErrno(int errno_value, FsAccess access) {
  switch (errno_value) {
    case 0:
      return kDosOk;
    case EIO:  // the disk itself failed
      return access == FsAccess::kWrite ? kDosWriteFault : kDosReadFault;
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EXDEV:
      return kDosNotSameDevice;
    case EAGAIN:  // a lease or a mandatory lock held by another process, for now
      return kDosLockViolation;
    case ENOLCK:
      return kDosSharingBufferFull;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDosDiskFull;
    case EBADF:
      return kDosFileNotOpen;
    case EROFS:
      return kDosWriteProtected;
    // A network file system whose server or FUSE daemon cannot be reached.
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNABORTED:
    case ECONNRESET:
    case ECONNREFUSED:
      return kDosDriveNotReady;
    case ENOMEM:
    case ENOBUFS:
      return kDosOutOfMemory;
    default:  // EACCES, EPERM, EEXIST, EISDIR, ENOTEMPTY, EBUSY, ETXTBSY, ESTALE, ...
      return kDosAccessDenied;
  }
}

int DosDirError(int errno_value) {
  const int error = DosReadError(errno_value);
  return DosNotFound(error) ? kDosPathNotFound : error;
}
