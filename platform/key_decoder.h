// The sysop's terminal keys as PC keys.
//
// A terminal sends its special keys as escape sequences; the door wants them as
// the PC keyboard gave them: one character for a plain key, or character 0
// followed by the PC scan code for an extended key.
//
//   arrows          CSI A..D or SS3 A..D    up 0x48, down 0x50, right 0x4D, left 0x4B
//   Home / End      CSI H / F, SS3 H / F, CSI 1~ 7~ / 4~ 8~    0x47 / 0x4F
//   Ins / Del       CSI 2~ / 3~             0x52 / 0x53
//   PgUp / PgDn     CSI 5~ / 6~             0x49 / 0x51
//   F1..F4          SS3 P..S, CSI P..S, CSI 11~..14~, linux CSI [A..[D    0x3B..0x3E
//   F5              CSI 15~, linux CSI [E   0x3F
//   F6..F10         CSI 17~..21~            0x40..0x44
//   F11 / F12       CSI 23~ / 24~           0x85 / 0x86
//   Shift-Tab       CSI Z                   0x0F
//   Alt+letter      ESC letter (either case)   the PC Alt scan code: Alt-X 0x2D,
//                   Alt-N 0x31, Alt-A 0x1E ... (the letter's key scan code)
//   Alt+digit       ESC 1..9 0 -> 0x78..0x81; ESC - -> 0x82; ESC = -> 0x83
//   Backspace       127 or 8 -> 8
//   Enter           CR, LF, or CR LF (counted once) -> 13
//   ESC             a lone ESC, once kEscapeWaitMs has passed without more -> 27
// Modifiers (CSI 1;5A, CSI 5;3~, rxvt's ^ $ @ finals) give the plain key. The
// keypad in application mode (SS3 M, SS3 j..y, SS3 X) gives Enter and its
// characters. ESC followed by a character with no Alt form gives 27 and then
// that character. Unknown and malformed sequences are dropped; a byte that
// cannot belong to the sequence ends it and is read as the next key. Other
// bytes are keys as they are; on a UTF-8 terminal a multi-byte character is
// read as its code page 437 character, or dropped when it has none.
//
// Times are in milliseconds on any steady clock. A half-read sequence is decided
// only when keys are asked for, so bytes fed late still join the sequence they
// belong to.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

class KeyDecoder {
 public:
  static constexpr int64_t kEscapeWaitMs = 100;
  // The keys held back when nobody reads them, like the PC's keyboard buffer.
  static constexpr size_t kMaxKeys = 256;

  explicit KeyDecoder(bool utf8 = false) : utf8_(utf8) {}

  void Feed(std::string_view bytes, int64_t nowMs);
  // The next key, or "" when none is ready at `nowMs`.
  std::string Next(int64_t nowMs);
  bool KeyReady(int64_t nowMs);
  // Milliseconds until a half-read sequence must be decided, 0 when it is due,
  // -1 when nothing is pending.
  int64_t DecisionMs(int64_t nowMs) const;
  // True when no key and no half-read sequence is held (no clock needed to say so).
  bool Empty() const { return keys_.empty() && state_ == State::Ground; }
  // Forgets every key and any half-read sequence.
  void Reset();

 private:
  enum class State { Ground, Escape, Csi, CsiLinux, Ss3, Utf8 };

  void Byte(uint8_t c);
  void Ground(uint8_t c);
  void Emit(std::string key);
  void EmitScan(uint8_t scan);
  void FinishCsi(uint8_t final);
  void FinishSs3(uint8_t final);
  void Settle(int64_t nowMs);

  bool utf8_;
  State state_ = State::Ground;
  int64_t lastByteMs_ = 0;
  bool afterCr_ = false;
  std::string params_;
  bool foreign_ = false;  // a sequence no key sends (intermediates, too long)
  char32_t code_ = 0;     // UTF-8 character being read
  int need_ = 0, have_ = 0;
  std::deque<std::string> keys_;
};
