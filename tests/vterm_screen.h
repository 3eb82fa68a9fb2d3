// The caller's terminal in the tests: an independent emulator (libvterm) fed
// with the bytes the door sent, read back cell by cell. 24 rows of 80 columns,
// the usual terminal of a caller (the door's screen is rows 1..23).
#pragma once

#ifdef DVQUEST_HAVE_VTERM

#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

class VtermScreen {
 public:
  static constexpr int kRows = 24;
  static constexpr int kColumns = 80;

  VtermScreen();
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes);

  // Rows and columns count from 1.
  char At(int row, int column) const;
  // The characters of columns from..to (inclusive), blanks kept.
  std::string Text(int row, int from = 1, int to = kColumns) const;
  // A PC colour number 0..15 (bold makes the bright form), or -1 where no colour
  // was set (the terminal's default).
  int Foreground(int row, int column) const;
  // A PC background number 0..7, or -1 for the default.
  int Background(int row, int column) const;
  bool Blink(int row, int column) const;
  // The cursor, counted from 1.
  int CursorRow() const;
  int CursorColumn() const;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

#endif
