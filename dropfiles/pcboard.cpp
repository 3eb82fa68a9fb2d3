#include "dropfiles/pcboard.h"

#include "platform/errors.h"

void ReadPcboardSys() { ThrowRuntimeError(5, "PCBOARD.SYS reader not built yet"); }
void ReadUsersSys() { ThrowRuntimeError(5, "USERS.SYS reader not built yet"); }
void WritePcboardSys() { ThrowRuntimeError(5, "PCBOARD.SYS writer not built yet"); }
void WriteUsersSys() { ThrowRuntimeError(5, "USERS.SYS writer not built yet"); }
