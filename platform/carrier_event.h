// The carrier event: the caller's connection is gone. Raised by a line backend
// that finds it so, or by a hang-up or termination signal (async-signal-safe);
// the door takes it between its own steps (serial/carrier.h).
#pragma once

void RaiseCarrierEvent();
bool CarrierEventRaised();
void ClearCarrierEvent();
