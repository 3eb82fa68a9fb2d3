// The PCBoard drop files: PCBOARD.SYS (with PCBOARD.DAT and the users record)
// and USERS.SYS.
#pragma once

void ReadPcboardSys();
void ReadUsersSys();
void WritePcboardSys();
void WriteUsersSys();
