// The caller's terminal as an independent emulator (libvterm) draws it from the
// bytes the door sent: for checking what the caller really sees. Built only when
// libvterm was found (DVQUEST_HAVE_VTERM).
#pragma once

#ifdef DVQUEST_HAVE_VTERM

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

struct VtermCell {
  uint32_t ch = ' ';
  int foreground = -1;  // palette index; -1 the terminal's default
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool operator==(const VtermCell&) const = default;
};
void PrintTo(const VtermCell& cell, std::ostream* out);

class VtermScreen {
 public:
  explicit VtermScreen(int rows = 25, int columns = 80);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes);

  // Rows and columns counted from 1.
  VtermCell At(int row, int column) const;
  // One row's characters (one byte each; empty cells as blanks).
  std::string RowText(int row) const;
  int CursorRow() const;
  int CursorColumn() const;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int columns_;
};

#endif
