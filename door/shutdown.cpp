#include "door/shutdown.h"

#include "door/door_state.h"
#include "door/supervision.h"
#include "platform/platform.h"
#include "serial/serial_port.h"

void DoorExit(const std::string& /*mode*/) {
  ArmCarrierHandler(false);
  if (door.localMode == 0) ClosePort();
  throw ProgramEnd{0};
}
