#include "platform/screen_model.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace {

// ANSI colour numbers (red before blue) to the PC palette (blue before red).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int Clamp(int v, int lo, int hi) {
  return std::max(lo, std::min(hi, v));
}

// A sequence's parameters as the parser gathered them, -1 for an empty field.
struct Params {
  const int* v;
  size_t n;
  size_t size() const { return n; }
  int operator[](size_t i) const { return v[i]; }
  const int* begin() const { return v; }
  const int* end() const { return v + n; }
};

int Param(const Params& p, size_t i, int dflt) {
  return i < p.size() && p[i] > 0 ? p[i] : dflt;
}

}  // namespace

ScreenModel::ScreenModel() = default;

void ScreenModel::SetColour(int foreground, int background) {
  uint8_t a = static_cast<uint8_t>((foreground & 15) | ((background & 7) << 4));
  if (foreground & 16) a |= 0x80;
  attr_ = a;
}

void ScreenModel::SetWindow(int top, int bottom) {
  windowTop_ = Clamp(top, 1, kRows);
  windowBottom_ = Clamp(bottom, windowTop_, kRows);
  Changed();
}

void ScreenModel::MoveCursor(int row, int column) {
  row_ = Clamp(row, windowTop_, windowBottom_);
  column_ = Clamp(column, 1, kColumns);
  pendingWrap_ = false;
  Changed();
}

void ScreenModel::ShowCursor(bool visible) {
  cursorVisible_ = visible;
  Changed();
}

const Cell& ScreenModel::At(int row, int column) const {
  return cells_[static_cast<size_t>(Clamp(row, 1, kRows) - 1)]
               [static_cast<size_t>(Clamp(column, 1, kColumns) - 1)];
}

std::string ScreenModel::RowText(int row) const {
  std::string out;
  for (int c = 1; c <= kColumns; ++c) out += static_cast<char>(At(row, c).ch);
  return out;
}

void ScreenModel::PutCell(int row, int column, uint8_t ch, uint8_t attr) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
  cells_[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)] = Cell{ch, attr};
  RowsChanged(row, row);
  Changed();
}

void ScreenModel::Clear() {
  for (auto& r : cells_) r.fill(Cell{' ', attr_});
  RowsChanged(1, kRows);
  row_ = column_ = 1;
  pendingWrap_ = false;
  Changed();
}

void ScreenModel::ScrollUp(int top, int bottom) {
  for (int r = top; r < bottom; ++r)
    cells_[static_cast<size_t>(r - 1)] = cells_[static_cast<size_t>(r)];
  cells_[static_cast<size_t>(bottom - 1)].fill(Cell{' ', attr_});
  RowsChanged(top, bottom);
  Changed();
}

void ScreenModel::ClearRange(int row, int fromColumn, int toColumn) {
  for (int c = fromColumn; c <= toColumn; ++c)
    cells_[static_cast<size_t>(row - 1)][static_cast<size_t>(c - 1)] = Cell{' ', attr_};
  RowsChanged(row, row);
  Changed();
}

// The console device's line feed: it knows only the whole screen.
void ScreenModel::LineFeedDevice() {
  if (row_ < kRows) {
    ++row_;
  } else {
    ScrollUp(1, kRows);
  }
}

void ScreenModel::NewLine() {
  pendingWrap_ = false;
  column_ = 1;
  if (row_ < windowBottom_) {
    ++row_;
  } else if (row_ == windowBottom_) {
    ScrollUp(windowTop_, windowBottom_);
  } else {
    row_ = std::min(row_ + 1, kRows);
  }
  Changed();
}

void ScreenModel::PutGlyph(uint8_t ch, bool deviceScroll) {
  if (pendingWrap_) {
    pendingWrap_ = false;
    if (deviceScroll) {
      column_ = 1;
      LineFeedDevice();
    } else {
      NewLine();
    }
  }
  cells_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(column_ - 1)] = Cell{ch, attr_};
  RowsChanged(row_, row_);
  if (column_ < kColumns) {
    ++column_;
  } else {
    pendingWrap_ = true;
  }
  Changed();
}

void ScreenModel::Print(std::string_view text) {
  for (char c : text) PutGlyph(static_cast<uint8_t>(c), false);
}

void ScreenModel::Write(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<uint8_t>(bytes[i]);
    // Text goes straight to the screen: every character the door prints comes
    // this way, with the sequences around it.
    if (state_ == ParseState::Text && c >= 0x20 && c != 27) {
      PutGlyph(c, true);
      continue;
    }
    size_t used = state_ == ParseState::Text && c == 27 ? WholeSequence(bytes.substr(i)) : 0;
    if (used > 0) {
      i += used - 1;
    } else {
      WriteByte(c);
    }
  }
}

// The door's own sequences (cursor position and colour, around every echoed
// key) come whole in one write: their numbers are read here in one go rather
// than byte by byte through WriteByte, with the same result. Anything else (a
// marker, an intermediate, a control character, more than 64 characters of
// numbers, a sequence cut off by the end of the write) gives 0 and is left to
// WriteByte.
size_t ScreenModel::WholeSequence(std::string_view bytes) {
  if (bytes.size() < 3 || bytes[1] != '[') return 0;
  size_t count = 0;
  int field = -1;
  size_t i = 2;
  for (const size_t numbersEnd = std::min(bytes.size(), 2 + kMaxParamChars); i < numbersEnd; ++i) {
    auto c = static_cast<uint8_t>(bytes[i]);
    if (c >= '0' && c <= '9') {
      field = std::min((field < 0 ? 0 : field) * 10 + (c - '0'), 9999);
    } else if (c == ';') {
      params_[count++] = field;
      field = -1;
    } else {
      break;
    }
  }
  // What follows the numbers must end the sequence (a 65th number character does not).
  if (i == bytes.size()) return 0;
  auto final = static_cast<uint8_t>(bytes[i]);
  if (final < 0x40 || final > 0x7E) return 0;
  params_[count++] = field;
  paramCount_ = count;
  paramChars_ = i - 2;
  field_ = -1;
  foreign_ = false;
  HandleSequence(static_cast<char>(final));
  return i + 1;
}

void ScreenModel::EndField() {
  if (paramCount_ < std::size(params_)) params_[paramCount_++] = field_;
  field_ = -1;
}

void ScreenModel::WriteByte(uint8_t c) {
  switch (state_) {
    case ParseState::Text:
      if (c == 27) {
        state_ = ParseState::Escape;
      } else if (c == '\r') {
        pendingWrap_ = false;
        column_ = 1;
        Changed();
      } else if (c == '\n') {
        pendingWrap_ = false;
        LineFeedDevice();
        Changed();
      } else if (c == 8) {
        pendingWrap_ = false;
        if (column_ > 1) --column_;
        Changed();
      } else if (c == 7) {
        Beep();
      } else {
        PutGlyph(c, true);
      }
      return;
    case ParseState::Escape:
      if (c == '[') {
        state_ = ParseState::Csi;
        paramCount_ = 0;
        paramChars_ = 0;
        field_ = -1;
        foreign_ = false;
      } else if (c < 0x20 || c >= 0x7F) {
        // not a sequence after all: ESC dropped, the byte is output (ESC starts anew)
        state_ = ParseState::Text;
        WriteByte(c);
      } else {
        state_ = ParseState::Text;  // a two-byte sequence this screen does not know
      }
      return;
    case ParseState::Csi:
      if ((c >= '0' && c <= '9') || c == ';') {
        // The numbers are gathered as they come; past 64 characters the rest is dropped.
        if (paramChars_ < kMaxParamChars) {
          ++paramChars_;
          if (c == ';') {
            EndField();
          } else {
            field_ = std::min((field_ < 0 ? 0 : field_) * 10 + (c - '0'), 9999);
          }
        }
      } else if (c == '=' || c == '?') {
        // private-mode markers carry no meaning for this screen
      } else if (c >= 0x20 && c <= 0x3F) {
        foreign_ = true;  // intermediates or markers of sequences this screen lacks
      } else if (c >= 0x40 && c <= 0x7E) {
        EndField();
        if (!foreign_) HandleSequence(static_cast<char>(c));
        state_ = ParseState::Text;
      } else {
        // malformed: the sequence is dropped, the byte that broke it is output
        state_ = ParseState::Text;
        WriteByte(c);
      }
      return;
  }
}

void ScreenModel::HandleSequence(char final) {
  Params p{params_, paramCount_};
  if (final != 'm') pendingWrap_ = false;
  switch (final) {
    case 'H':
    case 'f':
      row_ = Clamp(Param(p, 0, 1), 1, kRows);
      column_ = Clamp(Param(p, 1, 1), 1, kColumns);
      break;
    case 'A':
      row_ = std::max(1, row_ - Param(p, 0, 1));
      break;
    case 'B':
      row_ = std::min(kRows, row_ + Param(p, 0, 1));
      break;
    case 'C':
      column_ = std::min(kColumns, column_ + Param(p, 0, 1));
      break;
    case 'D':
      column_ = std::max(1, column_ - Param(p, 0, 1));
      break;
    case 's':
      savedRow_ = row_;
      savedColumn_ = column_;
      break;
    case 'u':
      row_ = savedRow_;
      column_ = savedColumn_;
      break;
    case 'J':
      if (p.size() == 1 && p[0] == 2) Clear();
      break;
    case 'K':
      if (p.size() == 1 && p[0] <= 0) ClearRange(row_, column_, kColumns);
      break;
    case 'm':
      for (int v : p) {
        if (v <= 0) {
          attr_ = 0x07;
        } else if (v == 1) {
          attr_ |= 0x08;
        } else if (v == 5) {
          attr_ |= 0x80;
        } else if (v == 7) {
          attr_ =
              static_cast<uint8_t>((attr_ & 0x88) | ((attr_ & 0x07) << 4) | ((attr_ >> 4) & 0x07));
        } else if (v == 8) {
          attr_ = static_cast<uint8_t>((attr_ & 0xF0) | ((attr_ >> 4) & 0x07));
        } else if (v >= 30 && v <= 37) {
          attr_ = static_cast<uint8_t>((attr_ & 0xF8) | kAnsiToPc[v - 30]);
        } else if (v >= 40 && v <= 47) {
          attr_ = static_cast<uint8_t>((attr_ & 0x8F) | (kAnsiToPc[v - 40] << 4));
        }
      }
      break;
    default:
      break;  // unknown sequence: dropped
  }
  Changed();
}
