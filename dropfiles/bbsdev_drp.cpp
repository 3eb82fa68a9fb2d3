/*
 * Reads a BBSDEV.DRP drop file, checks it line by line and copies it into the shared caller and
 * door records. ReadBbsdevDrp runs the whole path: it checks the file's path, ParseBbsdevDrp turns
 * the bytes into a BbsdevFile, and StoreBbsdevDrp fills the records. The parser changes no shared
 * record, so a refused file leaves no half-filled caller behind. Each broken rule goes through
 * Refuse, which throws a BbsdevRefusal with the line, the complaint and a remedy. BbsdevSummary
 * describes the records, so it needs the store step first.
 */
#include "dropfiles/bbsdev_drp.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

#include "dropfiles/drop_file.h"
#include "dropfiles/drop_rules.h"
#include "dropfiles/formats.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "records/caller_record.h"

namespace {

constexpr const char* kRewrite = "Have the BBS write the file as BBSDEV.DRP version 1 lays it out.";

[[noreturn]] void Refuse(int line, std::string what, std::string fix = kRewrite) {
  throw BbsdevRefusal{line, std::move(what), std::move(fix)};
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAlnum(char c) {
  return IsDigit(c) || IsAlpha(c);
}
// True for empty text, so callers test the length as well.
bool All(std::string_view text, bool (*is)(char)) {
  return std::all_of(text.begin(), text.end(), is);
}

// A decimal without sign or leading zero, at most `most`.
std::optional<uint64_t> Canonical(std::string_view text, uint64_t most) {
  if (text.empty() || !All(text, IsDigit) || (text.size() > 1 && text[0] == '0')) return {};
  uint64_t value = 0;
  for (char c : text) {
    auto digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so the value cannot overflow. With most 254 and value 25, a digit
    // 4 passes, as (254 - 4) / 10 is 25, but a digit 5 fails, as (254 - 5) / 10 is 24. most must
    // be at least 9, or the subtraction could wrap.
    if (value > (most - digit) / 10) return {};
    value = value * 10 + digit;
  }
  return value;
}

// Keeps empty parts: "1." gives "1" and "", and empty text gives one empty part. The parts are
// views into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (size_t from = 0;;) {
    size_t end = text.find(at, from);
    parts.push_back(text.substr(from, end == std::string_view::npos ? end : end - from));
    if (end == std::string_view::npos) return parts;
    from = end + 1;
  }
}

// The characters no field may begin or end with.
bool IsWhiteSpace(char32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string CodeName(char32_t c) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "U+";
  // Four hex digits are enough for the control characters passed in, U+009F at most; a code above
  // U+FFFF would lose its top digits.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
  return out;
}

// The byte rules, line by line: no NUL, no bare CR, UTF-8 only; the file ends
// with a line end. Gives the lines with their ends taken off.
std::vector<std::string> CheckedLines(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
    Refuse(1, "the file begins with a byte-order mark (EF BB BF)",
           "Have the BBS write the file as UTF-8 without a byte-order mark.");
  // Starts with one open line, so the size of the vector is always the number of the line being
  // read.
  std::vector<std::string> lines(1);
  Utf8Decoder decoder;
  size_t column = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    const int line = static_cast<int>(lines.size());
    ++column;
    // Needs its own test because NUL is valid UTF-8 and would pass the decoder.
    if (byte == 0) Refuse(line, "holds a NUL byte (at byte " + std::to_string(column) + ")");
    if (byte == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
      Refuse(line, "holds a CR not followed by LF (at byte " + std::to_string(column) + ")",
             "Have the BBS end each line with LF or CR LF.");
    Utf8Decoder::Step step = decoder.Feed(byte);
    if (step.code == Utf8Decoder::kBad)
      Refuse(line,
             "is not valid UTF-8 (at byte " + std::to_string(column) +
                 ": an overlong form, a surrogate, a value past U+10FFFF, a cut-short "
                 "character or a byte that starts none)",
             "Have the BBS write the file in UTF-8.");
    if (byte == '\n') {
      // A CR before the LF was stored like any other byte and is taken off here. The test above
      // has already refused a CR without LF, so none stays inside a line.
      if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
      lines.emplace_back();
      column = 0;
    } else {
      lines.back() += static_cast<char>(byte);
    }
  }
  // Catches a character cut off by the end of the file, where no further byte comes to make the
  // decoder report it.
  if (decoder.Pending())
    Refuse(static_cast<int>(lines.size()), "ends in the middle of a UTF-8 character");
  if (!lines.back().empty())
    Refuse(static_cast<int>(lines.size()), "has no line end: the file must end with LF or CR LF",
           "Have the BBS end every line, the last one too, with LF or CR LF.");
  // The last LF opened one more, empty line. For an empty file that is the only entry, so the
  // result is empty and the parser reports the file as empty.
  lines.pop_back();
  return lines;
}

// No control character anywhere in the field, no white space at either end.
void CheckFieldText(int line, const std::string& field) {
  // Works on decoded characters, not bytes: 0x80 to 0x9F are ordinary continuation bytes in UTF-8,
  // and a no-break space takes two bytes. An empty field passes; the parser decides which lines
  // may be empty.
  std::vector<char32_t> codes;
  Utf8Decoder decoder;
  for (char c : field) {
    Utf8Decoder::Step step = decoder.Feed(static_cast<uint8_t>(c));
    if (step.code >= 0) codes.push_back(static_cast<char32_t>(step.code));
  }
  for (char32_t c : codes) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
      Refuse(line, "holds the control character " + CodeName(c));
  }
  if (!codes.empty() && IsWhiteSpace(codes.front())) Refuse(line, "begins with white space");
  if (!codes.empty() && IsWhiteSpace(codes.back())) Refuse(line, "ends with white space");
}

// 1.<minor>: 1 for the major, the minor without leading zero.
std::optional<uint64_t> MinorOf(std::string_view version) {
  size_t dot = version.find('.');
  if (dot == std::string_view::npos || version.substr(0, dot) != "1") return {};
  // "1.10" gives 10, while "1.01" and "1.2.3" give nothing, since the rest after the first dot
  // must be a plain number.
  return Canonical(version.substr(dot + 1), std::numeric_limits<uint64_t>::max());
}

// Only chooses the wording of a refusal: "2.0" is a proper version the door does not read, while
// "1.01" is no proper version at all.
bool CanonicalVersion(std::string_view version) {
  size_t dot = version.find('.');
  return dot != std::string_view::npos &&
         Canonical(version.substr(0, dot), std::numeric_limits<uint64_t>::max()) &&
         Canonical(version.substr(dot + 1), std::numeric_limits<uint64_t>::max());
}

bool YesNoField(std::string_view text) {
  return text == "Y" || text == "N";
}

bool CtermVersion(std::string_view text) {
  for (std::string_view part : Split(text, '.'))
    if (!Canonical(part, std::numeric_limits<uint64_t>::max())) return false;
  return true;
}

int DaysInMonth(int year, int month) {
  // The table is indexed by month - 1, so the caller must have checked that month is 1 to 12.
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// YYYY-MM-DDTHH:MM:SSZ, a real date and time of day.
std::optional<int64_t> Deadline(std::string_view text) {
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != kShape.size()) return {};
  for (size_t i = 0; i < kShape.size(); ++i) {
    // A 'd' in the shape stands for any digit; every other character must match exactly, the T and
    // the Z too.
    if (kShape[i] == 'd' ? !IsDigit(text[i]) : text[i] != kShape[i]) return {};
  }
  // Does no checking of its own: the shape loop has already proved that these places hold digits.
  auto number = [&text](size_t at, size_t length) {
    int value = 0;
    for (size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  LocalTime t;
  t.year = number(0, 4);
  t.month = number(5, 2);
  t.day = number(8, 2);
  t.hour = number(11, 2);
  t.minute = number(14, 2);
  t.second = number(17, 2);
  // The month is tested before DaysInMonth uses it as an index. 2023-02-29 is refused and
  // 2024-02-29 passes; second 60 is refused, so a leap second cannot be named.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.second > 59)
    return {};
  return UnixSecondsOf(t);
}

// An IANA character set name: up to 40 printable characters of its alphabet.
bool CharsetName(std::string_view text) {
  static constexpr std::string_view kSigns = "!#$%&'+-^_`{}~.:()";
  return !text.empty() && text.size() <= 40 && std::all_of(text.begin(), text.end(), [](char c) {
    return IsAlnum(c) || kSigns.find(c) != std::string_view::npos;
  });
}

bool SameLetters(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal would read past a shorter b. The
  // casts are needed because std::tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool Sized(std::string_view part, size_t least, size_t most) {
  return part.size() >= least && part.size() <= most;
}

struct ChannelName {
  const char* token;
  BbsdevChannel channel;
};
constexpr ChannelName kChannels[] = {
    {"local", BbsdevChannel::Local},         {"stdio", BbsdevChannel::Stdio},
    {"socket", BbsdevChannel::Socket},       {"serial", BbsdevChannel::Serial},
    {"winserial", BbsdevChannel::Winserial}, {"uart", BbsdevChannel::Uart},
    {"fossil", BbsdevChannel::Fossil},
};

// Line 3 for the channel of line 2; the descriptor for socket and serial.
int32_t ChannelParameter(BbsdevChannel channel, std::string_view text) {
  constexpr uint64_t kMostDescriptor = std::numeric_limits<int32_t>::max();
  switch (channel) {
    case BbsdevChannel::Local:
    case BbsdevChannel::Stdio:
      if (!text.empty())
        Refuse(3, "must be empty for this communications type, but is " + Quoted(text));
      return -1;
    case BbsdevChannel::Socket:
    case BbsdevChannel::Serial: {
      std::optional<uint64_t> fd = Canonical(text, kMostDescriptor);
      if (!fd)
        Refuse(3, "must be the inherited " +
                      std::string(channel == BbsdevChannel::Socket ? "socket's" : "tty's") +
                      " descriptor, 0 to 2147483647 without leading zeros, but is " + Quoted(text));
      return static_cast<int32_t>(*fd);
    }
    case BbsdevChannel::Winserial:
      if (!Canonical(text, std::numeric_limits<uint64_t>::max()))
        Refuse(3, "must be a Windows handle number, but is " + Quoted(text));
      return -1;
    case BbsdevChannel::Uart: {
      // The length test comes first so that text[4] exists. In "03F8,4" the base is the first four
      // characters, the comma is at index 4 and the IRQ starts at index 5.
      bool ok = text.size() >= 6 && text[4] == ',' &&
                std::all_of(text.begin(), text.begin() + 4,
                            [](char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }) &&
                Canonical(text.substr(5), 15);
      if (!ok)
        Refuse(3,
               "must be the UART's I/O base in four upper-case hex digits, a comma and its "
               "IRQ 0 to 15 (03F8,4), but is " +
                   Quoted(text));
      return -1;
    }
    case BbsdevChannel::Fossil:
      if (!Canonical(text, 254))
        Refuse(3, "must be the FOSSIL port, 0 to 254, but is " + Quoted(text));
      return -1;
  }
  return -1;
}

// The channels a door on Linux cannot use, refused by name.
void RefuseForeignChannel(BbsdevChannel channel, std::string_view token) {
  const char* what = nullptr;
  switch (channel) {
    case BbsdevChannel::Winserial:
      what = "a Windows COM handle";
      break;
    case BbsdevChannel::Uart:
      what = "direct access to a DOS UART";
      break;
    case BbsdevChannel::Fossil:
      what = "a DOS FOSSIL driver";
      break;
    // Local, stdio, socket and serial return here, so what is set whenever the refusal below is
    // reached.
    default:
      return;
  }
  Refuse(2, "is " + Quoted(token) + ", " + what + ", which this door on Linux cannot use",
         "Have the BBS hand the caller over as stdio, socket or serial (or local).");
}

}  // namespace

std::string BbsdevRefusal::Said() const {
  return (line == 0 ? std::string("BBSDEV_DRP") : "BBSDEV.DRP line " + std::to_string(line)) +
         ": " + what;
}

// Splits without any checks, so it also works on bytes that ParseBbsdevDrp would refuse.
std::vector<std::string> BbsdevLinesAsRead(std::string_view bytes) {
  std::vector<std::string> lines;
  for (std::string_view line : Split(bytes, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
  }
  // Drops just the empty part after the final LF: "a", LF, LF still gives two lines, "a" and an
  // empty one. Empty input gives no lines.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

LineCharset CharsetNamed(std::string_view name) {
  for (std::string_view utf8 : {"UTF-8", "csUTF8"})
    if (SameLetters(name, utf8)) return LineCharset::Utf8;
  for (std::string_view pc : {"IBM437", "cp437", "437", "csPC8CodePage437"})
    if (SameLetters(name, pc)) return LineCharset::Cp437;
  // An unknown name is no error: "ISO-8859-1", for one, falls back to Ascii.
  return LineCharset::Ascii;
}

bool WellFormedLanguageTag(std::string_view tag) {
  static constexpr std::string_view kIrregular[] = {
      "en-GB-oed", "i-ami", "i-bnn",     "i-default", "i-enochian", "i-hak",
      "i-klingon", "i-lux", "i-mingo",   "i-navajo",  "i-pwn",      "i-tao",
      "i-tay",     "i-tsu", "sgn-BE-FR", "sgn-BE-NL", "sgn-CH-DE"};
  // Tested first because some of these break the grammar below: "i-ami", for one, starts with a
  // single letter that is not x.
  for (std::string_view irregular : kIrregular)
    if (SameLetters(tag, irregular)) return true;
  std::vector<std::string_view> parts = Split(tag, '-');
  // With every part known to be 1 to 8 letters or digits, several later steps need to look at the
  // length alone.
  for (std::string_view part : parts)
    if (!Sized(part, 1, 8) || !All(part, IsAlnum)) return false;
  // Index of the next unread part. Each step below takes its kind of subtag if present and moves
  // on, in the fixed order of a tag: "zh-Hant-TW" is read as language, script, region. Only the
  // form is checked, not whether the subtags are registered.
  size_t i = 0;
  auto privateUse = [&] {  // x-... to the end
    // An x needs at least one part after it, so "x" alone or "en-x" fails.
    if (i + 1 >= parts.size()) return false;
    i = parts.size();
    return true;
  };
  if (SameLetters(parts[0], "x")) return privateUse();
  // language: 2-3 letters with up to three extended subtags, or 4-8 letters.
  if (!All(parts[0], IsAlpha) || !Sized(parts[0], 2, 8)) return false;
  // Extended subtags may follow only a language of 2 or 3 letters: "zh-yue" passes, "abcd-yue"
  // does not.
  bool shortLanguage = parts[0].size() <= 3;
  ++i;
  for (int ext = 0; shortLanguage && ext < 3 && i < parts.size() && parts[i].size() == 3 &&
                    All(parts[i], IsAlpha);
       ++ext)
    ++i;
  if (i < parts.size() && parts[i].size() == 4 && All(parts[i], IsAlpha)) ++i;  // script
  if (i < parts.size() && ((parts[i].size() == 2 && All(parts[i], IsAlpha)) ||
                           (parts[i].size() == 3 && All(parts[i], IsDigit))))
    ++i;  // region
  // A variant of four characters must begin with a digit, as in "de-1996"; four letters here would
  // be a script in the wrong place.
  while (i < parts.size() &&
         (Sized(parts[i], 5, 8) || (parts[i].size() == 4 && IsDigit(parts[i][0]))))
    ++i;  // variants
  while (i < parts.size() && parts[i].size() == 1 && !SameLetters(parts[i], "x")) {
    size_t first = ++i;  // an extension: its singleton, then subtags of 2 to 8
    while (i < parts.size() && Sized(parts[i], 2, 8)) ++i;
    // A singleton with nothing after it, as in "en-u", is refused.
    if (i == first) return false;
  }
  if (i < parts.size() && SameLetters(parts[i], "x")) return privateUse();
  // A part that no step took makes the tag malformed: "en-US-Latn" stops at "Latn", because the
  // script must come before the region.
  return i == parts.size();
}

// No deadline gives the cap, and a deadline already reached gives 0, never a negative number. Part
// minutes are dropped: 119 seconds left count as 1 minute. The cap is applied before the cast, so
// the result fits int16_t.
int16_t MinutesBefore(std::optional<int64_t> deadline, int64_t nowUtc) {
  if (!deadline) return kBbsdevMostMinutes;
  if (*deadline <= nowUtc) return 0;
  return static_cast<int16_t>(std::min<int64_t>((*deadline - nowUtc) / 60, kBbsdevMostMinutes));
}

BbsdevFile ParseBbsdevDrp(std::string_view bytes) {
  BbsdevFile file;
  std::vector<std::string> lines = CheckedLines(bytes);
  if (lines.empty()) Refuse(1, "is missing: the file is empty");
  // The version is judged before the number of lines, so a file of another major version is
  // refused for its version, not for a line count it may rightly have.
  CheckFieldText(1, lines[0]);
  std::optional<uint64_t> minor = MinorOf(lines[0]);
  if (!minor) {
    Refuse(1,
           CanonicalVersion(lines[0])
               ? "is version " + Quoted(lines[0]) + "; the door reads version 1 (1.0, 1.1 ...)"
               : "must be the version, 1.<minor> without leading zeros, but is " + Quoted(lines[0]),
           CanonicalVersion(lines[0]) ? "Have the BBS write version 1 of BBSDEV.DRP." : kRewrite);
  }
  if (lines.size() < kBbsdevLines)
    Refuse(static_cast<int>(lines.size()) + 1,
           "is missing: the file has " + std::to_string(lines.size()) + " lines, version 1 has 19");
  // Only version 1.0 is held to the exact count. A later minor version may add lines; they must
  // pass the byte rules but are cut off by the resize below.
  if (*minor == 0 && lines.size() > kBbsdevLines)
    Refuse(kBbsdevLines + 1, "follows line 19, but a version 1.0 file has exactly 19 lines");
  lines.resize(kBbsdevLines);
  for (int n = 2; n <= kBbsdevLines; ++n) CheckFieldText(n, lines[static_cast<size_t>(n - 1)]);
  // Takes line numbers as the file counts them, from 1. It refers to the local vector, so lines
  // must not be moved away while it is still in use.
  auto line = [&lines](int n) -> const std::string& { return lines[static_cast<size_t>(n - 1)]; };

  const ChannelName* channel = nullptr;
  for (const ChannelName& name : kChannels)
    if (line(2) == name.token) channel = &name;
  if (channel == nullptr)
    Refuse(2,
           "must be one of local, stdio, socket, serial, winserial, uart, fossil (lower "
           "case), but is " +
               Quoted(line(2)));
  file.channel = channel->channel;
  file.handle = ChannelParameter(file.channel, line(3));
  static constexpr std::pair<int, const char*> kRequired[] = {{4, "the caller's alias"},
                                                              {5, "the BBS's key for the caller"},
                                                              {14, "the BBS software"},
                                                              {15, "the board's name"},
                                                              {16, "the sysop's alias"}};
  for (const auto& [n, what] : kRequired)
    if (line(n).empty()) Refuse(n, std::string("is empty, but must give ") + what);
  for (int n : {6, 7}) {
    std::optional<uint64_t> size = Canonical(line(n), 65535);
    // Canonical accepts "0" as a number, so a size of zero has to be refused separately.
    if (!size || *size == 0)
      Refuse(n, std::string("must be the screen's ") +
                    (n == 6 ? "width in columns" : "height in rows") +
                    ", 1 to 65535 without leading zeros, but is " + Quoted(line(n)));
  }
  // Reading the optional without a test is sound because the loop above refused both lines unless
  // they parsed with the same limit.
  file.columns = static_cast<int32_t>(*Canonical(line(6), 65535));
  file.rows = static_cast<int32_t>(*Canonical(line(7), 65535));
  for (int n : {8, 9, 19})
    if (!YesNoField(line(n))) Refuse(n, "must be Y or N (upper case), but is " + Quoted(line(n)));
  file.ansi = line(8) == "Y";
  file.localDisplay = line(19) == "Y";
  if (!line(10).empty() && !CtermVersion(line(10)))
    Refuse(10,
           "must be empty or the CTerm version, numbers without leading zeros joined by dots "
           "(1.332), but is " +
               Quoted(line(10)));
  // An empty line leaves the deadline unset, which MinutesBefore turns into the longest time
  // allowed.
  if (!line(11).empty()) {
    file.deadline = Deadline(line(11));
    if (!file.deadline)
      Refuse(11,
             "must be empty or the logoff deadline in UTC, YYYY-MM-DDTHH:MM:SSZ with a real "
             "date and time, but is " +
                 Quoted(line(11)));
  }
  if (!CharsetName(line(12)))
    Refuse(12, "must name the terminal's character set (IBM437, UTF-8 ...), but is " +
                   Quoted(line(12)));
  file.charset = CharsetNamed(line(12));
  if (!WellFormedLanguageTag(line(13)))
    Refuse(13, "must be a language tag (en-US), but is " + Quoted(line(13)));
  // Only these exact lower-case words are roles; "Sysop" is refused below as no number. Either
  // role or level is set here, not both.
  if (line(17) == "sysop" || line(17) == "cosysop") {
    file.role = line(17);
  } else if (std::optional<uint64_t> level =
                 Canonical(line(17), std::numeric_limits<uint64_t>::max())) {
    file.level = *level;
  } else {
    Refuse(17,
           "must be sysop, cosysop or a number without leading zeros, but is " + Quoted(line(17)));
  }
  std::optional<uint64_t> node = Canonical(line(18), std::numeric_limits<uint64_t>::max());
  if (!node)
    Refuse(18, "must be the node number without leading zeros, but is " + Quoted(line(18)));
  file.node = *node;
  // Comes last, so a file with other mistakes has those reported first, and a foreign channel is
  // named only when the rest of the file is in order.
  RefuseForeignChannel(file.channel, line(2));
  file.lines = std::move(lines);
  return file;
}

void StoreBbsdevDrp(const BbsdevFile& file, int64_t nowUtc) {
  constexpr uint64_t kMost32 = std::numeric_limits<int32_t>::max();
  CallerRecord& c = caller;
  const std::vector<std::string>& lines = file.lines;
  auto line = [&lines](size_t n) -> const std::string& { return LineOf(lines, n); };
  door.dropFormat = BbsdevDrp;
  switch (file.channel) {
    case BbsdevChannel::Local:
      door.commPort = 0;
      door.connectSpeed = "LOCAL";
      break;
    case BbsdevChannel::Stdio:
      door.commPort = 1;
      door.useFossil = 1;  // as FD on the command line
      door.connectSpeed = "STDIO";
      break;
    // Serves socket and serial, the only other channels the parser lets through. The descriptor
    // was opened by the BBS and inherited, so it is stored as it stands.
    default:
      door.commPort = 1;
      door.lineHandedOver = -1;
      door.commType = file.channel == BbsdevChannel::Serial ? 1 : 2;
      door.lineHandle = file.handle;
      door.connectSpeed = file.channel == BbsdevChannel::Serial ? "SERIAL" : "SOCKET";
  }
  door.lockedSpeed = door.connectSpeed;
  c.baudText = door.connectSpeed;
  // Names are converted because the door keeps them in code page 437, while the key on the next
  // lines stays byte for byte as the BBS wrote it.
  c.userName = Utf8ToCp437(line(4));
  c.aliasName = c.userName;
  c.userKey = line(5);
  c.screenColumns = file.columns;
  c.screenLength = file.rows;
  // The door's flags are -1 for on and 0 for off, not 1 and 0.
  door.ansiOn = file.ansi ? -1 : 0;
  door.colourOn = door.ansiOn;
  c.minutesLeftAtEntry = MinutesBefore(file.deadline, nowUtc);
  door.lineCharset = file.charset;
  c.charsetName = line(12);
  c.language = line(13);
  c.bbsName = Utf8ToCp437(line(14));
  c.dropSysopName = Utf8ToCp437(line(16));
  c.securityRole = file.role;
  // The parser takes numbers up to 64 bits; these are capped so the cast cannot turn them
  // negative: 5000000000 becomes 2147483647.
  c.securityLevel = static_cast<int32_t>(std::min(file.level, kMost32));
  c.nodeNumber = static_cast<int32_t>(std::min(file.node, kMost32));
  door.localDisplay = -1;
  door.withoutLocalScreen = !file.localDisplay;
  SetLogonFromClock();
}

void ReadBbsdevDrp() {
  // Set before the checks, so the format is already known when one of them throws.
  door.dropFormat = BbsdevDrp;
  const std::string& path = door.dropFilePath;
  // Only a path from the environment must be absolute. The test for an empty path comes first, so
  // path[0] is looked at only when there is a character.
  if (door.dropFileFromEnvironment && (path.empty() || path[0] != '/'))
    Refuse(0, "is " + Quoted(path) + ", which is no absolute path",
           "Have the BBS set BBSDEV_DRP to the file's full path, starting with /.");
  CheckDropFile(path, 150);
  StoreBbsdevDrp(ParseBbsdevDrp(Os().files().ReadAll(path)), Os().clock().UtcSeconds());
}

std::vector<std::string> BbsdevSummary() {
  std::string channel = "standard input/output";
  if (door.connectSpeed == "LOCAL") channel = "a local call";
  // Overrides the wording chosen above: a line handed over by descriptor is named by its type and
  // number.
  if (door.lineHandedOver == -1)
    channel = std::string(door.commType == 1 ? "the serial tty" : "the socket") + " on handle " +
              std::to_string(door.lineHandle);
  // A role takes the place of the number. It is empty for a numeric level, and also after the
  // sysop changes the level by key, which clears it.
  const std::string level =
      caller.securityRole.empty() ? std::to_string(caller.securityLevel) : caller.securityRole;
  return {
      "BBSDEV.DRP: " + channel + "; screen " + std::to_string(caller.screenColumns) + " x " +
          std::to_string(caller.screenLength) + ", " + caller.charsetName + ", language " +
          caller.language,
      "Access level " + level + ", node " + std::to_string(caller.nodeNumber) + ", " +
          (door.withoutLocalScreen ? "no local display" : "local display") +
          "; the file is only read, never written back",
  };
}
