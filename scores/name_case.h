// Callers' names in their written form before they go into the top-ten list.
//
// Only the ASCII letters A..Z and a..z count as letters; the length of the
// string never changes.
#pragma once

#include <string>

// Each word capitalised, the rest lower case; a trailing generation suffix
// II, III or IV is put back in capitals when the name has at least two blanks.
// JOHN SMITH III -> John Smith III, SMITH II -> Smith Ii.
void ProperCaseName(std::string& name);

// The word rule alone: a letter after a non-letter (or at the start) becomes
// upper case, any other letter lower case; non-letters are left as they are.
void CapitaliseWords(std::string& text);
