#include "platform/screen_painter.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/attach_view.h"

namespace {

// The terminal (as the sysop's client reads it back) holds what the model holds.
void ExpectSame(const AttachView& view, const ScreenModel& model, const char* name) {
  int wrong = 0;
  for (int r = 1; r <= ScreenModel::kRows; ++r) {
    for (int c = 1; c <= ScreenModel::kColumns; ++c) {
      if (view.screen().At(r, c) == model.At(r, c) || wrong++ >= 3) continue;
      ADD_FAILURE() << name << ": " << r << "," << c << " shows '" << view.screen().At(r, c).ch
                    << "' for '" << model.At(r, c).ch << "'";
    }
  }
  EXPECT_EQ(view.screen().CursorRow(), model.CursorRow()) << name;
  EXPECT_EQ(view.screen().CursorColumn(), model.CursorColumn()) << name;
}

void Fill(ScreenModel& s, int shift = 0) {
  s.SetWindow(1, 23);
  for (int r = 1; r <= ScreenModel::kRows; ++r)
    for (int c = 1; c <= ScreenModel::kColumns; ++c)
      s.PutCell(r, c, static_cast<uint8_t>('A' + (r + c + shift) % 26),
                static_cast<uint8_t>(r % 7 + 1));
  s.MoveCursor(10, 5);
}

// A drawing after the first looks only at the rows written since: every way of
// writing the model must still reach the terminal.
TEST(ScreenPainter, EveryWayOfWritingReachesTheTerminal) {
  const struct {
    const char* name;
    std::function<void(ScreenModel&)> change;
  } cases[] = {
      {"print", [](ScreenModel& s) { s.Print("hello"); }},
      {"new line scrolls the window",
       [](ScreenModel& s) {
         s.MoveCursor(23, 1);
         s.NewLine();
       }},
      {"cell", [](ScreenModel& s) { s.PutCell(25, 80, '*', 0x4E); }},
      {"clear", [](ScreenModel& s) { s.Clear(); }},
      {"device text", [](ScreenModel& s) { s.Write("\x1b[3;70Hdevice"); }},
      {"device scrolls the screen", [](ScreenModel& s) { s.Write("\x1b[25;1Hend\r\nnext"); }},
      {"rest of line", [](ScreenModel& s) { s.Write("\x1b[7;20H\x1b[K"); }},
      {"whole screen", [](ScreenModel& s) { s.Write("\x1b[2J"); }},
      {"wrap past column 80", [](ScreenModel& s) { s.Write("\x1b[4;79Habc"); }},
      {"cursor only", [](ScreenModel& s) { s.MoveCursor(20, 40); }},
  };
  for (const auto& c : cases) {
    ScreenModel model;
    Fill(model);
    ScreenPainter painter(true);
    AttachView view;
    view.Feed(painter.Paint(model));
    c.change(model);
    view.Feed(painter.Paint(model));
    ExpectSame(view, model, c.name);
  }
}

// A painter handed another model, written as often as the first, compares all
// of it: the counts of writes say nothing across models.
TEST(ScreenPainter, AnotherModelIsComparedWhole) {
  ScreenModel first, second;
  Fill(first);
  Fill(second, 1);
  ScreenPainter painter(true);
  AttachView view;
  view.Feed(painter.Paint(first));
  view.Feed(painter.Paint(second));
  ExpectSame(view, second, "second model");
}

}  // namespace
