// DosStep: the drive's step begun and ended with the object's life.
#include "platform/dos/dos_step.h"

#include "platform/dos/dos_drive.h"

DosStep::DosStep(Dos& dos) : dos_(dos) { dos_.drive().indexes.BeginStep(); }

DosStep::~DosStep() { dos_.drive().indexes.EndStep(); }
