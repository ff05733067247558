#ifndef BASE_UNICODE_H
#define BASE_UNICODE_H

// Conversion between UTF-8 (the client's text encoding) and UTF-16 (typed
// text, name validation). Each call converts up to and including a
// terminating zero, reports how much of each buffer it used, and answers with
// a result code:
//
//   QUniConvertUTF8to16:  0 terminator converted; 1 destination full;
//                         -1 source ended without a terminator;
//                         -(n+1) a character of n trailing bytes is cut off.
//   QUniConvertUTF16to8:  0 terminator converted; 1 no room for it (or for a
//                         one-byte character); 2, 3, 4 no room for a character
//                         of that many bytes; -1 source ended without a
//                         terminator (also right after a high surrogate).
//
// A source length of QUNI_UNBOUNDED reads up to the terminator. Six-byte UTF-8
// forms are accepted; trailing bytes are not validated, except that a zero
// byte always ends an unbounded source.

#include <cstdint>

constexpr uint32_t QUNI_UNBOUNDED = 0x7FFFFFFFu;

//                      interface
// `written` counts units including the terminator; `read` counts source bytes
// without the terminating zero. Either may be null.
int QUniConvertUTF8to16(uint16_t* dest, uint32_t destUnits, const char* source, uint32_t sourceBytes, uint32_t* written,
                        uint32_t* read);
// `written` counts bytes including the terminator; `read` counts source units
// including the terminator. Either may be null.
int QUniConvertUTF16to8(char* dest, uint32_t destBytes, const uint16_t* source, uint32_t sourceUnits, uint32_t* written,
                        uint32_t* read);
// UTF-8 bytes needed including the terminator, or -1 (null or empty source,
// or no terminator); `read` counts units including the terminator.
int QUniConvertUTF16to8Len(const uint16_t* source, uint32_t sourceUnits, uint32_t* read);

#endif
