#ifndef UI_LANGUAGERULES_H
#define UI_LANGUAGERULES_H

// Grammar markers in localised texts. A marker "|1" followed by two forms,
// each ended by ';', is replaced by the first form when the text before it
// ends in a consonant sound and by the second form otherwise (Korean
// particles after a name or a number). "||" is a literal bar and the text
// engine's own codes pass unchanged. Main thread only: the results live in
// static buffers that the next call overwrites.

#include <cstddef>

//                      interface
// The text itself when it holds no rule marker, else the rewritten text
// (pointing into a static buffer; copy it at once).
const char* LanguageProcess(const char* text);
// The same for a text whose length (before its terminator) the caller knows.
const char* LanguageProcess(const char* text, size_t length);
// The text with every rule-1 marker replaced by its chosen form.
const char* LanguageRule1(const char* text);

#endif
