/*
 * Changes the case of names in place. The word rule runs over the whole name first, and only then
 * is a trailing suffix put back in capitals.
 */
#include "scores/name_case.h"

namespace {

bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
char Upper(char c) {
  return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}
char Lower(char c) {
  return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

void CapitaliseWords(std::string& text) {
  bool inWord = false;
  for (char& c : text) {
    if (!IsUpper(c) && !IsLower(c)) {
      inWord = false;
    } else if (inWord) {
      c = Lower(c);
    } else {
      c = Upper(c);
      inWord = true;
    }
  }
}

void ProperCaseName(std::string& name) {
  CapitaliseWords(name);
  // CapitaliseWords has already run, so the suffix is looked for as Ii, Iii or Iv; the blank in
  // front keeps Smithii out.
  if (!EndsWith(name, " Ii") && !EndsWith(name, " Iii") && !EndsWith(name, " Iv")) return;
  size_t firstBlank = name.find(' ');
  if (name.find(' ', firstBlank + 1) == std::string::npos) return;
  // Goes back from the end and stops once the letter after the last blank is raised.
  for (size_t i = name.size(); i > 0; --i) {
    name[i - 1] = Upper(name[i - 1]);
    if (i >= 2 && name[i - 2] == ' ') break;
  }
}
