// Time limit, keyboard idleness and carrier supervision.
#pragma once

#include <cstdint>

// Ends the call when the keyboard was idle too long or the time is up, and resets
// the port in the idle windows. Returns only when nothing has to happen.
void CheckTime(int32_t& lastKeyTime);
// Carrier gone: the local notice, then DoorExit without goodbye. Never returns.
[[noreturn]] void HandleCarrierLoss();

// The carrier-loss handler: armed after every remote OpenPort, disarmed before
// ClosePort. TakeCarrierEvent runs HandleCarrierLoss when the event was raised
// while armed; the door calls it between its own steps.
void ArmCarrierHandler(bool armed);
bool CarrierHandlerArmed();
void TakeCarrierEvent();
