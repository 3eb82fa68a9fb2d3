/*
 * Keeps the event in three volatile sig_atomic_t flags, so that a signal handler can raise it
 * while the door polls.
 */
#include "platform/carrier_event.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t carrierEvent = 0;
volatile std::sig_atomic_t firstCause = 0;
volatile std::sig_atomic_t causeSignal = 0;

}  // namespace

void RaiseCarrierEvent(CarrierCause cause, int signal) {
  if (firstCause == 0) {
    // The signal is stored before the cause, and the event flag last, so a reader that sees the
    // event finds its details already set.
    causeSignal = cause == CarrierCause::Signal ? signal : 0;
    firstCause = static_cast<std::sig_atomic_t>(cause);
  }
  carrierEvent = 1;
}
bool CarrierEventRaised() {
  return carrierEvent != 0;
}
void ClearCarrierEvent() {
  carrierEvent = 0;
  firstCause = 0;
  causeSignal = 0;
}
CarrierCause CarrierEventCause() {
  return static_cast<CarrierCause>(firstCause);
}
int CarrierEventSignal() {
  return causeSignal;
}
