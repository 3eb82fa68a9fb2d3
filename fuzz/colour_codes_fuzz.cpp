// Any text through the colour-code translation of DoorPrint, in any colours:
// no fault, the plain form never grows, and no pair of colour marks is left
// untranslated in the coloured form (a mark without its partner stays as text).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/door_state.h"
#include "screen/text_output.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

constexpr std::string_view kMarks = "~`@^|{}";
// The door's own texts are short; the translation copies the text once per pair.
constexpr size_t kLongestText = 4096;

// Outside the ANSI sequences, no mark occurs twice.
bool PairLeft(const std::string& coloured) {
  bool seen[256] = {};
  for (size_t i = 0; i < coloured.size(); ++i) {
    if (coloured[i] == '\x1b') {
      size_t end = coloured.find('m', i);
      if (end == std::string::npos) return false;
      i = end;
      continue;
    }
    if (kMarks.find(coloured[i]) == std::string_view::npos) continue;
    auto c = static_cast<unsigned char>(coloured[i]);
    if (seen[c]) return true;
    seen[c] = true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size - 3 > kLongestText) return 0;
  ResetDoorState();
  // Colours a little beyond their ranges, as a careless caller might pass them.
  auto foreground = static_cast<int16_t>(static_cast<int8_t>(data[0]) % 40);
  auto background = static_cast<int16_t>(static_cast<int8_t>(data[1]) % 12);
  const uint8_t flags = data[2];
  const int16_t blink = flags & 1;
  const int16_t colourCodes = (flags >> 1) & 1;
  const bool translate = (flags & 4) != 0;
  door.colourOn = (flags & 8) != 0 ? -1 : 0;
  const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
  // The text must not hold an ESC of its own for the pair check to read it.
  const bool plainText = text.find('\x1b') == std::string::npos;

  PrintForms forms = BuildPrintForms(text,
                                     {.foreground = foreground,
                                      .background = background,
                                      .blink = blink,
                                      .colourCodes = colourCodes},
                                     translate);
  Check(forms.plain.size() <= text.size());
  if (colourCodes == 0) Check(forms.plain == text);
  if (colourCodes != 0 && translate && plainText) Check(!PairLeft(forms.coloured));
  return 0;
}
