#include "screen/text_output.h"

#include <algorithm>
#include <charconv>

#include "platform/platform.h"
#include "platform/text.h"
#include "records/door_state.h"
#include "screen/caller_screen.h"
#include "screen/screen_control.h"
#include "serial/carrier.h"
#include "serial/serial_port.h"

namespace {

constexpr std::string_view kColourCharacters = "~`@^|{}";
constexpr int16_t kBrightColours[7] = {9, 10, 11, 12, 13, 14, 15};
constexpr std::string_view kReset = "\x1b[0m";

// ESC[row;columnf in front of every text, put together in place and appended
// once: it goes out with every echoed key.
void AppendPosition(std::string& out, int16_t row, int16_t column) {
  char sequence[16] = "\x1b[";
  char* end = std::to_chars(sequence + 2, sequence + 8, row).ptr;
  *end++ = ';';
  end = std::to_chars(end, sequence + 15, column).ptr;
  *end++ = 'f';
  out.append(sequence, end);
}

bool IsColourCharacter(char c) {
  return kColourCharacters.find(c) != std::string_view::npos;
}

int16_t BrightColourOf(char c) {
  return kBrightColours[kColourCharacters.find(c)];
}

// Makes the sequence at the start of `s` blink: position 3 becomes "5" for a
// colour up to 7; from 8 up the sequence goes in front once more and its copy
// blinks, so the text stays bright.
void AddBlink(std::string& s, int16_t colour, int16_t background) {
  if (colour <= 7) {
    if (s.size() > 2) s[2] = '5';
  } else {
    s = ColourSequence(colour, background) + s;
    if (s.size() > 12) s[12] = '5';
  }
}

bool IsPrefixPair(std::string_view two) {
  return two == "%*" || two == "*%";
}

void StripPass(std::string& plain) {
  size_t star = plain.find('*');
  size_t percent = plain.find('%');
  if (star == std::string::npos && percent == std::string::npos) return;
  size_t start =
      (star != std::string::npos && percent != std::string::npos) ? std::min(star, percent) : 0;
  size_t length = plain.size();
  for (size_t p = start; p < length; ++p) {
    if (p + 3 <= plain.size() && IsPrefixPair(std::string_view(plain).substr(p, 2)) &&
        IsColourCharacter(plain[p + 2])) {
      plain.erase(p, 3);
    }
    if (p + 2 <= plain.size() && (plain[p] == '*' || plain[p] == '%') &&
        IsColourCharacter(plain[p + 1])) {
      plain.erase(p, 2);
    }
  }
}

void RemoveFirst(std::string& s, char c) {
  size_t at = s.find(c);
  if (at != std::string::npos) s.erase(at, 1);
}

void TranslationLoop(std::string& coloured, std::string& plain, int16_t foreground,
                     int16_t background, int16_t blink) {
  size_t from = 0;
  for (;;) {
    size_t o = std::string::npos, c = std::string::npos;
    for (size_t i = from; i < coloured.size(); ++i) {
      if (!IsColourCharacter(coloured[i])) continue;
      size_t close = coloured.find(coloured[i], i + 1);
      if (close == std::string::npos) continue;  // no closing mark: left as it is
      o = i;
      c = close;
      break;
    }
    if (o == std::string::npos) return;

    char mark = coloured[o];
    RemoveFirst(plain, mark);
    RemoveFirst(plain, mark);

    int16_t codeColour = BrightColourOf(mark);
    bool codeBlinks = false;
    size_t headLength = o;
    if (o >= 2 && IsPrefixPair(std::string_view(coloured).substr(o - 2, 2))) {
      headLength = o - 2;
      codeBlinks = true;
      codeColour = static_cast<int16_t>(codeColour - 8);
    } else if (o >= 1 && coloured[o - 1] == '*') {
      headLength = o - 1;
      codeColour = static_cast<int16_t>(codeColour - 8);
    } else if (o >= 1 && coloured[o - 1] == '%') {
      headLength = o - 1;
      codeBlinks = true;
    }

    std::string inner = ColourSequence(codeColour, background) + coloured.substr(o + 1, c - o - 1);
    if (codeBlinks) AddBlink(inner, codeColour, background);
    std::string tail = ColourSequence(foreground, background) + coloured.substr(c + 1);
    if (blink != 0) AddBlink(tail, foreground, background);

    std::string rebuilt = coloured.substr(0, headLength);
    rebuilt += kReset;
    rebuilt += inner;
    rebuilt += kReset;
    rebuilt += tail;
    coloured = std::move(rebuilt);
    from = o + 1;
  }
}

}  // namespace

PrintForms BuildPrintForms(const std::string& text, const PrintOptions& options, bool translate) {
  const int16_t foreground = options.foreground, background = options.background;
  const int16_t blink = options.blink;
  PrintForms forms;
  forms.coloured = ColourSequence(foreground, background) + text;
  if (blink != 0) AddBlink(forms.coloured, foreground, background);
  forms.plain = text;
  if (options.colourCodes != 0) {
    StripPass(forms.plain);
    if (translate) TranslationLoop(forms.coloured, forms.plain, foreground, background, blink);
  }
  return forms;
}

void DoorPrint(std::string& text, const PrintOptions& options) {
  if (options.row != 0) door.cursorRow = options.row;
  if (options.column != 0) door.cursorColumn = options.column;
  if (options.letterCase == 1) {
    text = UpperCase(text);
  } else if (options.letterCase == -1) {
    text = LowerCase(text);
  }

  // A text without colour codes that does not blink (every echoed key) has the
  // text itself as its plain form and the colour sequence in front of it as its
  // coloured form: both are put straight into the output below.
  const bool asItIs = options.colourCodes == 0 && options.blink == 0;
  PrintForms forms;
  if (!asItIs) forms = BuildPrintForms(text, options, door.suppressColourCodes == 0);
  const std::string& plain = asItIs ? text : forms.plain;

  door.cursorRow = std::clamp<int16_t>(door.cursorRow, 1, 23);
  door.cursorColumn = std::clamp<int16_t>(door.cursorColumn, 1, 80);
  if (options.centre == 1 && plain.size() < 81) {
    int d = 80 - static_cast<int>(plain.size());
    door.cursorColumn = static_cast<int16_t>(d > 1 ? d / 2 : 1);
  }

  // One buffer kept from call to call, so that an echoed key costs no heap
  // allocation; it is done with before anything below can print again.
  static std::string output;
  output.clear();
  if (door.ansiOn == -1) {
    AppendPosition(output, door.cursorRow, door.cursorColumn);
    if (door.colourOn != -1) {
      output += plain;
    } else if (asItIs) {
      AppendColourSequence(output, options.foreground, options.background);
      output += text;
    } else {
      output += forms.coloured;
    }
    output += kReset;
  } else {
    output += plain;
  }

  // The caller first: a key's echo leaves before the sysop's screen is drawn.
  if (door.localMode == 0) {
    if (options.bell != 0) output += '\a';
    SendString(output);
    if (options.bell != 0) output.pop_back();  // the local screen gets no bell
  }
  Console& console = Os().console();
  if (door.localDisplay == -1) {
    console.MoveCursor(door.cursorRow, door.cursorColumn);
    console.Write(output);
  }
  CallerScreen().MoveCursor(door.cursorRow, door.cursorColumn);
  CallerScreen().Write(output);

  size_t advanced = static_cast<size_t>(door.cursorColumn) + plain.size();
  door.cursorColumn = static_cast<int16_t>(std::min<size_t>(advanced, 80));
  if (options.newLine != 0) DoorNewLines(1);
  console.SetColour(15, 0);
  door.suppressColourCodes = 0;
  TakeCarrierEvent();
}

void DoorPrint(std::string_view text, const PrintOptions& options) {
  std::string copy(text);
  DoorPrint(copy, options);
}

void DoorNewLines(int16_t count) {
  if (count < 1) return;
  Console& console = Os().console();
  for (int16_t i = 0; i < count; ++i) {
    if (door.localMode == 0) SendString("\r\n");
    if (door.localDisplay == -1) console.NewLine();
    CallerScreen().NewLine();
    door.cursorRow = static_cast<int16_t>(door.cursorRow + 1);
    if (door.cursorRow > 23) {
      door.cursorRow = 23;
      if (door.localMode == 0) SendString("\r\n");
    }
  }
  door.cursorColumn = 1;
  TakeCarrierEvent();
}

std::string PrintedNumber(int32_t value) {
  std::string digits = std::to_string(value < 0 ? -static_cast<int64_t>(value) : value);
  return (value < 0 ? "-" : " ") + digits + " ";
}
