// The carrier event: the caller's connection is gone. Raised by a line backend
// that finds it so, or by a hang-up or termination signal (async-signal-safe);
// the door takes it between its own steps (serial/carrier.h).
#pragma once

// What raised the event, for the call log. The first cause raised stands until
// the event is cleared.
enum class CarrierCause { None, Lost, Stalled, Signal };

void RaiseCarrierEvent(CarrierCause cause = CarrierCause::Lost, int signal = 0);
bool CarrierEventRaised();
void ClearCarrierEvent();
CarrierCause CarrierEventCause();
// The signal of a CarrierCause::Signal, else 0.
int CarrierEventSignal();
