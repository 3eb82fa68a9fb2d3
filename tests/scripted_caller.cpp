#include "tests/scripted_caller.h"

#ifdef DVQUEST_HAVE_VTERM

void ScriptedCaller::Then(Look look, std::string keys) {
  steps_.push_back({std::move(look), std::move(keys)});
}

const VtermScreen& ScriptedCaller::Screen() {
  screen_.Feed(line->sent);
  transcript_ += line->sent;
  line->sent.clear();
  return screen_;
}

const std::string& ScriptedCaller::Transcript() {
  Screen();
  return transcript_;
}

bool ScriptedCaller::KeyReady() {
  if (console_.KeyWaiting()) return true;
  for (const ScriptedInput& in : line->incoming)
    if (!in.bytes.empty()) return in.atMs <= clock_.NowMs();
  return false;
}

void ScriptedCaller::WaitForInput(LineBackend* lineBackend) {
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
  FakePlatform::WaitForInput(lineBackend);
}

#endif
