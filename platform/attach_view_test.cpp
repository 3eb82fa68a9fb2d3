#include "platform/attach_view.h"

#include <gtest/gtest.h>

#include "platform/screen_painter.h"

namespace {

// Every glyph in many colours, painted as the door paints for a sysop, comes
// back as the same cells, whole or a byte at a time.
TEST(AttachView, TakesBackWhatThePainterDrew) {
  ScreenModel door;
  for (int r = 1; r <= ScreenModel::kRows; ++r) {
    for (int c = 1; c <= ScreenModel::kColumns; ++c) {
      door.PutCell(r, c, static_cast<uint8_t>((r * 80 + c) % 256),
                   static_cast<uint8_t>((r * 7 + c * 13) % 256));
    }
  }
  door.MoveCursor(7, 33);
  door.Beep();
  ScreenPainter painter(true);
  std::string bytes = "\x1b]2;Divquest node 2: ME\a" + painter.Paint(door);
  door.PutCell(5, 5, 'x', 0x1F);  // and a change after the whole screen
  bytes += painter.Paint(door);

  for (bool byteByByte : {false, true}) {
    SCOPED_TRACE(byteByByte ? "a byte at a time" : "whole");
    AttachView view;
    if (byteByByte) {
      for (char b : bytes) view.Feed(std::string_view(&b, 1));
    } else {
      view.Feed(bytes);
    }
    int wrong = 0;
    for (int r = 1; r <= ScreenModel::kRows; ++r) {
      for (int c = 1; c <= ScreenModel::kColumns; ++c) {
        Cell want = door.At(r, c);
        if (want.ch == 0) want.ch = ' ';  // shown as a blank
        if (!(view.screen().At(r, c) == want) && wrong++ < 5)
          ADD_FAILURE() << r << "," << c << ": " << int(view.screen().At(r, c).ch) << "/"
                        << int(view.screen().At(r, c).attr) << " for " << int(want.ch) << "/"
                        << int(want.attr);
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(view.screen().CursorRow(), 7);
    EXPECT_EQ(view.screen().CursorColumn(), 33);
    EXPECT_TRUE(view.screen().CursorVisible());
    EXPECT_EQ(view.screen().Bells(), 1u);
    EXPECT_EQ(view.title(), "Divquest node 2: ME");
  }
}

TEST(AttachView, TitleKeepsPrintableCharactersOnly) {
  AttachView view;
  view.Feed("\x1b[?25l");
  EXPECT_FALSE(view.screen().CursorVisible());
  view.Feed("\x1b]2;a\x1b]0;b\a");  // ESC inside ends the string: dropped
  EXPECT_EQ(view.title(), "");
  view.Feed("\x1b]2;n\xc2\x9b\xe2\x80\x8f\x7f\xc3\xbc\x01!\a");
  EXPECT_EQ(view.title(), "n\xe2\x80\x8f\xc3\xbc!");  // C1, DEL, controls gone
}

}  // namespace
