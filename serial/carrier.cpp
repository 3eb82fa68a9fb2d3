/*
 * Keeps the handler and the two flags that decide whether a raised event reaches it.
 */
#include "serial/carrier.h"

namespace {

CarrierHandler handler = nullptr;
bool armed = false;
bool ending = false;

}  // namespace

void SetCarrierHandler(CarrierHandler h) {
  handler = h;
}

void ArmCarrierHandler(bool on) {
  armed = on;
}

bool CarrierHandlerArmed() {
  return armed;
}

void TakeCarrierEvent() {
  // Once ending is set, prints on the way out cannot start the handler again.
  if (ending || handler == nullptr || !CarrierEventRaised()) return;
  handler(armed);
}

void EndSupervision() {
  armed = false;
  ending = true;
}

void ResetCarrierSupervision() {
  armed = false;
  ending = false;
}
