// What the door does with the carrier event (platform/carrier_event.h). The door
// registers its handler once; start-up arms it after every remote OpenPort and
// the idle port reset disarms it around ClosePort. TakeCarrierEvent, called by the
// door between its own steps, runs the handler when the event was raised: armed,
// the handler ends the call for a lost carrier; disarmed, it ends a door in local
// mode (no carrier: a hang-up or termination signal) and otherwise returns, so
// that the event waits until the handler is armed again.
#pragma once

#include "platform/carrier_event.h"

using CarrierHandler = void (*)(bool armed);
void SetCarrierHandler(CarrierHandler handler);

void ArmCarrierHandler(bool armed);
bool CarrierHandlerArmed();
void TakeCarrierEvent();

// The door is on its way out (DoorExit, ErrorReport): the handler is disarmed and
// no carrier event is taken any more.
void EndSupervision();
// Back to the start of the program (tests): disarmed, not ending.
void ResetCarrierSupervision();
