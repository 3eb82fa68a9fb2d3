/*
 * Keeps one list of lines and a read position for the whole program. Each successful read moves
 * the position on by one; closing empties the list, so a reference obtained from OpenConfigFile
 * then shows no lines.
 */
#include "records/config_file.h"

#include <utility>

namespace {

struct ConfigFile {
  bool open = false;
  std::vector<std::string> lines;
  size_t next = 0;
} config;

}  // namespace

const std::vector<std::string>& OpenConfigFile(std::vector<std::string> lines, size_t next) {
  config.open = true;
  config.lines = std::move(lines);
  config.next = next;
  return config.lines;
}

bool ConfigFileOpen() {
  return config.open;
}

bool ReadConfigLine(std::string& line) {
  if (!config.open || config.next >= config.lines.size()) return false;
  line = config.lines[config.next++];
  return true;
}

void CloseConfigFile() {
  config = ConfigFile{};
}
