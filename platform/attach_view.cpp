/*
 * Turns a byte stream into screen cells through a state machine that takes one byte at a time. All
 * parsing state lives in members, so a character or sequence may be split across calls to Feed.
 * Text bytes become glyphs or cursor moves, a finished CSI sequence goes to Sequence, and a string
 * ended by BEL may replace the title. The view keeps its own row, column and attribute and hands
 * them to the screen model explicitly, so row_ and column_ must stay in range.
 */
#include "platform/attach_view.h"

#include <algorithm>
#include <vector>

#include "platform/cp437.h"

namespace {

// ANSI colour order (red first) to the PC's (blue first); its own inverse.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr size_t kMostParams = 32;
constexpr size_t kMostTitle = 256;

// Expects digits and semicolons only. There is always at least one value, so p[0] is valid even
// for empty text; "5;;7" gives 5, 0, 7. A value stops growing once it reaches 10000, so none
// exceeds 99999 and the int cannot overflow.
std::vector<int> Params(const std::string& text) {
  std::vector<int> values{0};
  for (char c : text) {
    if (c == ';') {
      values.push_back(0);
    } else if (values.back() < 10000) {
      values.back() = values.back() * 10 + (c - '0');
    }
  }
  return values;
}

// The code points of a UTF-8 text; a malformed sequence is dropped.
std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  char32_t code = 0;
  int more = 0;
  for (char raw : text) {
    auto c = static_cast<uint8_t>(raw);
    if (more > 0 && (c & 0xC0) == 0x80) {
      code = (code << 6) | (c & 0x3F);
      if (--more == 0) out += code;
      continue;
    }
    // A byte that does not continue the character abandons it and is then read as a possible start
    // of its own.
    more = 0;
    if (c < 0x80) {
      out += c;
    } else if ((c & 0xE0) == 0xC0) {
      code = c & 0x1F;
      more = 1;
    } else if ((c & 0xF0) == 0xE0) {
      code = c & 0x0F;
      more = 2;
    } else if ((c & 0xF8) == 0xF0) {
      code = c & 0x07;
      more = 3;
    }
  }
  return out;
}

bool Printable(char32_t code) {
  return code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0) &&
         !(code >= 0xD800 && code <= 0xDFFF) && code <= 0x10FFFF;
}

}  // namespace

void AttachView::Feed(std::string_view bytes) {
  for (char c : bytes) Byte(static_cast<uint8_t>(c));
}

void AttachView::Place(int row, int column) {
  row_ = std::clamp(row, 1, ScreenModel::kRows);
  column_ = std::clamp(column, 1, ScreenModel::kColumns);
  pendingWrap_ = false;
  screen_.MoveCursor(row_, column_);
}

// After the last column the cursor stays there and the wrap waits for the next glyph, so a full
// line followed by CR LF does not skip a row. In the last row no wrap is set: further glyphs
// overwrite the last cell and nothing scrolls.
void AttachView::Glyph(uint8_t ch) {
  if (pendingWrap_) Place(row_ + 1, 1);
  screen_.PutCell(row_, column_, ch, attr_);
  if (column_ == ScreenModel::kColumns) {
    pendingWrap_ = row_ < ScreenModel::kRows;
  } else {
    ++column_;
  }
  screen_.MoveCursor(row_, column_);
}

void AttachView::Byte(uint8_t c) {
  switch (state_) {
    case State::Text:
      if (more_ > 0 && (c & 0xC0) == 0x80) {
        code_ = (code_ << 6) | (c & 0x3F);
        if (--more_ == 0) {
          int ch = UnicodeToCp437(code_);
          // An overlong form such as E0 80 9B decodes to 0x1B; the test below 0x80 makes it a '?'
          // instead of letting it pass for ASCII.
          Glyph(ch < 0 || code_ < 0x80 ? '?' : static_cast<uint8_t>(ch));
        }
        return;
      }
      more_ = 0;
      if (c >= 0x20 && c < 0x7F) {
        Glyph(c);
      } else if (c >= 0xC2 && c < 0xE0) {
        code_ = c & 0x1F;
        more_ = 1;
      } else if (c >= 0xE0 && c < 0xF0) {
        code_ = c & 0x0F;
        more_ = 2;
      } else if (c >= 0xF0 && c < 0xF5) {
        code_ = c & 0x07;
        more_ = 3;
      } else if (c == 27) {
        state_ = State::Escape;
      } else if (c == '\r') {
        Place(row_, 1);
      } else if (c == '\n') {
        Place(row_ + 1, column_);
      } else if (c == 8) {
        Place(row_, column_ - 1);
      } else if (c == 7) {
        screen_.Beep();
      }
      return;
    case State::Escape:
      if (c == '[') {
        state_ = State::Csi;
        params_.clear();
        private_ = false;
      } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
        state_ = State::Osc;  // a string to its end; only a title is kept
        titleString_ = c == ']';
        osc_.clear();
      } else {
        state_ = State::Text;
        // A second ESC starts over instead of being swallowed with the first.
        if (c == 27) state_ = State::Escape;
      }
      return;
    case State::Csi:
      if ((c >= '0' && c <= '9') || c == ';') {
        // The limit counts characters, not values; the excess is dropped but the sequence still
        // runs.
        if (params_.size() < kMostParams) params_ += static_cast<char>(c);
      } else if (c == '?') {
        private_ = true;
      } else if (c >= 0x40 && c <= 0x7E) {
        state_ = State::Text;
        Sequence(static_cast<char>(c));
      } else if (c < 0x20 || c > 0x3F) {
        state_ = State::Text;  // broken off: the sequence is dropped
      }
      return;
    case State::Osc:
      if (c == 7) {
        state_ = State::Text;
        if (titleString_ && (osc_.rfind("2;", 0) == 0 || osc_.rfind("0;", 0) == 0)) {
          title_.clear();
          for (char32_t code : DecodeUtf8(std::string_view(osc_).substr(2)))
            if (Printable(code)) AppendUtf8(title_, code);
        }
      } else if (c == 27) {
        state_ = State::OscEscape;
      } else if (osc_.size() < kMostTitle) {
        osc_ += static_cast<char>(c);
      }
      return;
    case State::OscEscape:
      // ESC \ ends a string as BEL does; the door ends its title with BEL, so a
      // string ended so is dropped.
      state_ = c == '[' ? State::Csi : State::Text;
      // ESC [ inside a string enters Csi without passing through Escape, so the leftovers are
      // cleared here too.
      params_.clear();
      private_ = false;
      return;
  }
}

void AttachView::Sequence(char final) {
  std::vector<int> p = Params(params_);
  // A missing or zero parameter takes the fallback: ";5" with 'H' means row 1, column 5.
  auto at = [&](size_t i, int fallback) { return i < p.size() && p[i] > 0 ? p[i] : fallback; };
  if (private_) {
    if (p[0] == 25 && (final == 'h' || final == 'l')) screen_.ShowCursor(final == 'h');
    return;
  }
  switch (final) {
    case 'H':
    case 'f':
      Place(at(0, 1), at(1, 1));
      break;
    case 'J':
      if (p[0] == 2) {
        screen_.SetAttribute(attr_);
        screen_.Clear();
        Place(1, 1);
      }
      break;
    case 'K':
      for (int col = column_; col <= ScreenModel::kColumns; ++col)
        screen_.PutCell(row_, col, ' ', attr_);
      break;
    case 'm':
      // The attribute holds the foreground in bits 0 to 2, bright in bit 3, the background in bits
      // 4 to 6 and blink in bit 7. Values apply in order: "0;1;31;44" goes 0x07, 0x0F, 0x0C, 0x1C.
      // An empty list is a single 0 and so resets.
      for (int v : p) {
        if (v == 0) {
          attr_ = 0x07;
        } else if (v == 1) {
          attr_ |= 0x08;
        } else if (v == 5) {
          attr_ |= 0x80;
        } else if (v >= 30 && v <= 37) {
          attr_ = static_cast<uint8_t>((attr_ & 0xF8) | kAnsiToPc[v - 30]);
        } else if (v >= 90 && v <= 97) {
          attr_ = static_cast<uint8_t>((attr_ & 0xF0) | 0x08 | kAnsiToPc[v - 90]);
        } else if (v >= 40 && v <= 47) {
          attr_ = static_cast<uint8_t>((attr_ & 0x8F) | (kAnsiToPc[v - 40] << 4));
        }
      }
      break;
    default:
      break;
  }
}
