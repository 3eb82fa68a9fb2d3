#include "tests/scripted_caller.h"

#ifdef DVQUEST_HAVE_VTERM

void ScriptedCaller::Then(Look look, std::string keys) {
  steps_.push_back({std::move(look), std::move(keys)});
}

const VtermScreen& ScriptedCaller::Screen() {
  FlushOutput();  // what the caller has when the door next waits
  screen_.Feed(line->sent);
  transcript_ += line->sent;
  line->sent.clear();
  return screen_;
}

const std::string& ScriptedCaller::Transcript() {
  Screen();
  return transcript_;
}

// Keys waiting, or still on their way to the door (a slow line): the caller
// answers the next question only when the last answer has been read.
bool ScriptedCaller::KeyReady() {
  if (console_.KeyWaiting()) return true;
  for (const ScriptedInput& in : line->incoming)
    if (!in.bytes.empty()) return true;
  return false;
}

void ScriptedCaller::WaitForInput(LineWatch& watch, int32_t seconds) {
  if (!KeyReady() && !steps_.empty()) {
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (step.look) step.look(Screen());
    if (atConsole) {
      for (char c : step.keys) console_.Press(std::string(1, c));
    } else {
      Type(step.keys);
    }
    return;
  }
  FakePlatform::WaitForInput(watch, seconds);
}

std::vector<std::string> TextsAt(const std::string& sent, int row) {
  std::vector<std::string> texts;
  const std::string at = "\x1b[" + std::to_string(row) + ";";
  for (size_t p = sent.find(at); p != std::string::npos; p = sent.find(at, p + 1)) {
    size_t i = sent.find_first_not_of("0123456789", p + at.size());
    if (i == std::string::npos || sent[i] != 'f') continue;
    std::string text;
    for (++i; i < sent.size();) {
      if (sent[i] == '\r' || sent[i] == '\n' || sent[i] == '\a') break;
      if (sent[i] != '\x1b') {
        text += sent[i++];
        continue;
      }
      size_t end = sent.find_first_of("mfHJK", i);
      if (end == std::string::npos || sent[end] != 'm') break;
      i = end + 1;
    }
    if (!text.empty()) texts.push_back(text);
  }
  return texts;
}

#endif
