// Which backend carries the caller's line on this system.
#pragma once

#include <cstdint>
#include <memory>

#include "serial/serial_port.h"

std::unique_ptr<LineBackend> OpenRealLine(int16_t port, bool fossil);
