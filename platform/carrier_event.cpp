#include "platform/carrier_event.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t carrierEvent = 0;

}  // namespace

void RaiseCarrierEvent() {
  carrierEvent = 1;
}
bool CarrierEventRaised() {
  return carrierEvent != 0;
}
void ClearCarrierEvent() {
  carrierEvent = 0;
}
