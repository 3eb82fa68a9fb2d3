#include "door/supervision.h"

#include "door/door_state.h"
#include "door/shutdown.h"
#include "serial/serial_port.h"

namespace {
bool armed = false;
}

void CheckTime(int32_t& lastKeyTime) {
  if (lastKeyTime < 1) lastKeyTime = 1;
}

void HandleCarrierLoss() { DoorExit("N"); }

void ArmCarrierHandler(bool on) { armed = on; }

bool CarrierHandlerArmed() { return armed; }

void TakeCarrierEvent() {
  if (armed && CarrierEventRaised()) {
    armed = false;
    HandleCarrierLoss();
  }
}
