/*
 * Turns the bytes a terminal sends into PC keys: a one-byte string for a character, or NUL plus a
 * scan code for a function, cursor or Alt key. Feed drives Byte, a state machine whose state
 * outlives the call, so a sequence may arrive split over several reads. Finished keys wait in
 * keys_ until Next takes them. Next and KeyReady first call Settle, which uses the time since the
 * last byte to tell a lone ESC from the start of a sequence. Feed itself settles nothing, so poll
 * before feeding, with the same clock throughout.
 */
#include "platform/key_decoder.h"

#include "platform/cp437.h"

namespace {

constexpr uint8_t kUp = 0x48, kDown = 0x50, kRight = 0x4D, kLeft = 0x4B;
constexpr uint8_t kHome = 0x47, kEnd = 0x4F, kPgUp = 0x49, kPgDn = 0x51;
// F1 to F10 run unbroken from 0x3B to 0x44, which the kF1 and kF6 offsets below rely on; F11 and
// F12 lie outside that run.
constexpr uint8_t kIns = 0x52, kDel = 0x53, kF1 = 0x3B, kF6 = 0x40;
constexpr uint8_t kF11 = 0x85, kF12 = 0x86, kShiftTab = 0x0F;
constexpr size_t kMaxParams = 16;

// The PC scan code of each letter key, a..z.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The Alt form of a character, or 0 when the PC has none.
uint8_t AltScan(uint8_t c) {
  if (c >= 'a' && c <= 'z') return kLetterScan[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetterScan[c - 'A'];
  // '1' gives 0x78 and '9' gives 0x80, so '0' follows at 0x81.
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(0x78 + (c - '1'));
  if (c == '0') return 0x81;
  if (c == '-') return 0x82;
  if (c == '=') return 0x83;
  return 0;
}

// The keys whose final byte names them, in CSI and SS3 alike.
uint8_t CursorKey(uint8_t final) {
  switch (final) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    default:
      return 0;
  }
}

// The first number of a parameter string, -1 when the first field is empty.
int FirstParam(std::string_view params) {
  if (params.empty() || params[0] < '0' || params[0] > '9') return -1;
  int v = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
    // The cap keeps a long run of digits from overflowing the int.
    if (v > 9999) return 9999;
  }
  return v;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, int64_t nowMs) {
  for (char c : bytes) Byte(static_cast<uint8_t>(c));
  // An empty read must not restart the wait for a pending ESC.
  if (!bytes.empty()) lastByteMs_ = nowMs;
}

std::string KeyDecoder::Next(int64_t nowMs) {
  Settle(nowMs);
  // An empty string means no key, as queued keys have one or two bytes.
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

bool KeyDecoder::KeyReady(int64_t nowMs) {
  Settle(nowMs);
  return !keys_.empty();
}

// Tells the caller how long it may sleep before Settle would act: -1 when no sequence is pending,
// 0 when the wait is already over.
int64_t KeyDecoder::DecisionMs(int64_t nowMs) const {
  if (state_ == State::Ground) return -1;
  int64_t left = lastByteMs_ + kEscapeWaitMs - nowMs;
  return left < 0 ? 0 : left;
}

void KeyDecoder::Reset() {
  keys_.clear();
  state_ = State::Ground;
  afterCr_ = false;
}

void KeyDecoder::Emit(std::string key) {
  // When the queue is full the newest key is dropped and the earlier ones keep their order.
  if (keys_.size() < kMaxKeys) keys_.push_back(std::move(key));
}

void KeyDecoder::EmitScan(uint8_t scan) {
  // Built from a character list because a string literal would end at the NUL.
  Emit(std::string{'\0', static_cast<char>(scan)});
}

// A sequence the wait has run out on.
void KeyDecoder::Settle(int64_t nowMs) {
  if (state_ == State::Ground || nowMs - lastByteMs_ < kEscapeWaitMs) return;
  if (state_ == State::Escape) {
    Emit("\x1b");
  } else if (state_ == State::Csi && params_.empty() && !foreign_) {
    Emit("\x1b");  // ESC and '[' typed by hand
    Emit("[");
  } else if (state_ == State::Ss3 && params_.empty()) {
    // ESC O with nothing after it is Alt+O, scan code 0x18.
    EmitScan(AltScan('O'));
  }
  state_ = State::Ground;  // anything longer was a sequence cut short: dropped
}

void KeyDecoder::Byte(uint8_t c) {
  if (state_ != State::Ground) afterCr_ = false;
  switch (state_) {
    case State::Ground:
      Ground(c);
      return;
    case State::Escape:
      if (c == '[') {
        state_ = State::Csi;
        params_.clear();
        foreign_ = false;
      } else if (c == 'O') {
        state_ = State::Ss3;
        params_.clear();
      } else if (c == 27) {
        Emit("\x1b");  // the first ESC stood alone; the second may start a sequence
      } else if (uint8_t scan = AltScan(c)) {
        EmitScan(scan);
        state_ = State::Ground;
      } else {
        Emit("\x1b");
        state_ = State::Ground;
        Ground(c);
      }
      return;
    case State::Csi:
      if (c == '[' && params_.empty() && !foreign_) {
        state_ = State::CsiLinux;
      } else if (c >= 0x30 && c <= 0x3F) {
        if (params_.size() < kMaxParams) {
          params_ += static_cast<char>(c);
        } else {
          // Too many parameters: the sequence is still read to its final byte, then discarded, so
          // its tail does not show up as typed text.
          foreign_ = true;
        }
      } else if (c == '$' || (c >= 0x40 && c <= 0x7E)) {
        // '$' is 0x24, inside the range tested next, so it has to be caught first.
        FinishCsi(c);  // rxvt's shifted keys end in '$'
      } else if (c >= 0x20 && c <= 0x2F) {
        foreign_ = true;
      } else {
        // A control or high byte breaks the sequence off and is handled afresh, so an ESC here
        // starts a new one.
        state_ = State::Ground;
        Ground(c);
      }
      return;
    case State::CsiLinux:
      state_ = State::Ground;
      if (c >= 'A' && c <= 'E') {
        // The Linux console sends ESC [ [ A to E for F1 to F5: 'C' gives 0x3D, F3.
        EmitScan(static_cast<uint8_t>(kF1 + (c - 'A')));
      } else if (c < 0x20 || c > 0x7E) {
        Ground(c);
      }
      return;
    case State::Ss3:
      if (c >= 0x30 && c <= 0x3F) {
        if (params_.size() < kMaxParams) params_ += static_cast<char>(c);
      } else if (c >= 0x40 && c <= 0x7E) {
        FinishSs3(c);
      } else {
        state_ = State::Ground;
        Ground(c);
      }
      return;
    case State::Utf8:
      if (c >= 0x80 && c <= 0xBF) {
        // Six bits per continuation byte: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
        code_ = (code_ << 6) | (c & 0x3F);
        if (++have_ < need_) return;
        state_ = State::Ground;
        // Two-byte forms need no check, since Ground refuses the lead bytes C0 and C1.
        bool overlong = (need_ == 2 && code_ < 0x800) || (need_ == 3 && code_ < 0x10000);
        bool surrogate = code_ >= 0xD800 && code_ <= 0xDFFF;
        if (overlong || surrogate || code_ > 0x10FFFF) return;
        int ch = UnicodeToCp437(code_);
        if (ch >= 0) Emit(std::string(1, static_cast<char>(ch)));
      } else {
        state_ = State::Ground;
        Ground(c);
      }
      return;
  }
}

void KeyDecoder::Ground(uint8_t c) {
  bool afterCr = afterCr_;
  afterCr_ = c == '\r';
  if (c == 27) {
    state_ = State::Escape;
  } else if (c == '\r') {
    Emit("\r");
  } else if (c == '\n') {
    // CR LF is one Enter, while a LF on its own, or a second one, counts as another.
    if (!afterCr) Emit("\r");
  } else if (c == 127 || c == 8) {
    Emit("\b");
  } else if (c >= 0x80 && utf8_) {
    if (c >= 0xC2 && c <= 0xDF) {
      need_ = 1;
      code_ = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need_ = 2;
      code_ = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need_ = 3;
      code_ = c & 0x07;
    } else {
      return;  // not a lead byte
    }
    have_ = 0;
    state_ = State::Utf8;
  } else {
    // With utf8_ off, bytes from 0x80 up also pass through here unchanged.
    Emit(std::string(1, static_cast<char>(c)));
  }
}

void KeyDecoder::FinishCsi(uint8_t final) {
  state_ = State::Ground;
  if (foreign_) return;
  if (!params_.empty() && params_[0] >= '<') return;  // private marker: a report, not a key
  int first = FirstParam(params_);
  // Later parameters, such as modifiers, are ignored: ESC [ 1 ; 5 C is plain Right.
  if (uint8_t key = CursorKey(final)) {
    EmitScan(key);
    return;
  }
  if (final >= 'P' && final <= 'S') {
    // Accepts a missing first number (-1), 0 or 1. A cursor position report such as ESC [ 24 ; 80
    // R also ends in 'R' and must not become F3.
    if (first <= 1) EmitScan(static_cast<uint8_t>(kF1 + (final - 'P')));
    return;
  }
  if (final == 'Z') {
    EmitScan(kShiftTab);
    return;
  }
  if (final != '~' && final != '^' && final != '@' && final != '$') return;
  uint8_t scan = 0;
  switch (first) {
    case 1:
    case 7:
      scan = kHome;
      break;
    case 2:
      scan = kIns;
      break;
    case 3:
      scan = kDel;
      break;
    case 4:
    case 8:
      scan = kEnd;
      break;
    case 5:
      scan = kPgUp;
      break;
    case 6:
      scan = kPgDn;
      break;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      scan = static_cast<uint8_t>(kF1 + (first - 11));
      break;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      // The numbering skips 16, hence a second range: 17 gives 0x40 (F6) and 21 gives 0x44 (F10).
      scan = static_cast<uint8_t>(kF6 + (first - 17));
      break;
    case 23:
      scan = kF11;
      break;
    case 24:
      scan = kF12;
      break;
    default:
      return;
  }
  EmitScan(scan);
}

void KeyDecoder::FinishSs3(uint8_t final) {
  state_ = State::Ground;
  if (uint8_t key = CursorKey(final)) {
    EmitScan(key);
  } else if (final >= 'P' && final <= 'S') {
    EmitScan(static_cast<uint8_t>(kF1 + (final - 'P')));
  } else if (final == 'M') {
    Emit("\r");
  } else if (final == 'X') {
    Emit("=");
  } else if (final >= 'j' && final <= 'y') {
    // 'j' to 'y' are the 16 keypad codes matching the 16 characters: 'p' is index 6, '0'.
    Emit(std::string(1, "*+,-./0123456789"[final - 'j']));
  }
}
