/*
 * Defines the door's globals and resets the state and the three names together.
 */
#include "records/door_state.h"

DoorState door;
std::string programName;
std::string programVersion;
std::string shortName;

void ResetDoorState() {
  door = DoorState{};
  programName.clear();
  programVersion.clear();
  shortName.clear();
}
