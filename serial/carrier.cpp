#include "serial/carrier.h"

namespace {

CarrierHandler handler = nullptr;
SendWaitCheck sendWaitCheck = nullptr;
SendWaitEnded sendWaitEnded = nullptr;
bool armed = false;
bool ending = false;
bool sendWaitStopped = false;

}  // namespace

void SetCarrierHandler(CarrierHandler h) {
  handler = h;
}

void SetSendWaitHandlers(SendWaitCheck timeRanOut, SendWaitEnded timeExpired) {
  sendWaitCheck = timeRanOut;
  sendWaitEnded = timeExpired;
}

bool SendWaitShouldEnd() {
  if (!armed || ending || sendWaitCheck == nullptr || !sendWaitCheck()) return false;
  sendWaitStopped = true;
  return true;
}

void ArmCarrierHandler(bool on) {
  armed = on;
}

bool CarrierHandlerArmed() {
  return armed;
}

void TakeCarrierEvent() {
  if (ending) return;
  if (handler != nullptr && CarrierEventRaised()) handler(armed);
  if (sendWaitStopped && sendWaitEnded != nullptr) {
    sendWaitStopped = false;
    sendWaitEnded();
  }
}

void EndSupervision() {
  armed = false;
  ending = true;
}

void ResetCarrierSupervision() {
  armed = false;
  ending = false;
  sendWaitStopped = false;
}
