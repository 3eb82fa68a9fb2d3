/*
 * Changes case, trims and splits words in 8-bit text, returning new strings and leaving the input
 * alone. What counts as a blank differs: TrimBlanks takes only the space, SplitDropFileOption
 * space and tab, HasWholeWord whatever isspace accepts.
 */
#include "platform/text.h"

#include <cctype>

namespace {

char Upper(char c) {
  // Bytes outside a to z pass unchanged, so accented PC characters keep their value.
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// Split by hand: a string stream would bring the whole locale machinery into the
// program, more than half a megabyte resident for two words.
bool HasWholeWord(std::string_view line, std::string_view word) {
  // The cast matters: isspace is undefined for the negative values a plain char may hold.
  auto blank = [&](size_t i) { return std::isspace(static_cast<unsigned char>(line[i])) != 0; };
  size_t at = 0;
  while (at < line.size()) {
    if (blank(at)) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < line.size() && !blank(end)) ++end;
    // Equal lengths keep the loop below inside both texts. An empty `word` never matches, as a
    // found word has at least one character.
    bool same = end - at == word.size();
    for (size_t i = 0; same && i < word.size(); ++i) same = Upper(line[at + i]) == Upper(word[i]);
    if (same) return true;
    at = end;
  }
  return false;
}

DropFileOption SplitDropFileOption(const std::string& commandLine) {
  static const std::string kOption = "--DROPFILE";
  DropFileOption out;
  auto wordEnd = [&](size_t from) {
    size_t end = commandLine.find_first_of(" \t", from);
    return end == std::string::npos ? commandLine.size() : end;
  };
  size_t at = commandLine.find_first_not_of(" \t");
  while (at != std::string::npos) {
    size_t end = wordEnd(at);
    // Upper case serves only the comparison; path and rest are cut from the original text.
    const std::string word = UpperCase(commandLine.substr(at, end - at));
    if (word == kOption) {
      // The spaced form: the next word is the path.
      out.given = true;
      size_t pathAt = commandLine.find_first_not_of(" \t", end);
      if (pathAt != std::string::npos) {
        end = wordEnd(pathAt);
        out.path = commandLine.substr(pathAt, end - pathAt);
      }
    } else if (word.rfind(kOption + "=", 0) == 0) {
      out.given = true;
      // For "--dropfile=/a", the path starts at 11 and has 13 - 0 - 10 - 1 = 2 characters.
      out.path = commandLine.substr(at + kOption.size() + 1, end - at - kOption.size() - 1);
    } else {
      if (!out.rest.empty()) out.rest += ' ';
      out.rest += commandLine.substr(at, end - at);
    }
    at = commandLine.find_first_not_of(" \t", end);
  }
  // Given back untouched, with its original spacing, which the rebuilt `rest` reduces to single
  // blanks.
  if (!out.given) out.rest = commandLine;
  return out;
}
