#pragma once
// The process-wide ANSI code page and the text conversions around it.
//
// Engine text is either 8-bit text in the ANSI code page (default 932, Shift-JIS with the usual vendor
// extensions) or UTF-16 wide text (char16_t). UTF-8 appears only at the OS boundary: file names, window
// captions, message boxes and typed text.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The ANSI code page used by every ANSI <-> wide conversion and lead-byte test. Default 932, whatever the
// Linux locale says. Set it once at start-up, before other threads read text.
void acp_set(int codepage);
int acp_get();

// 1 when the byte starts a double-byte character in the current ANSI code page, else 0.
// 932: 0x81-0x9F and 0xE0-0xFC; 936, 949, 950: 0x81-0xFE; every other code page is single-byte.
int acp_is_lead_byte(uint8_t byte);
// The same test for a given code page.
int codepage_is_lead(int codepage, uint8_t byte);

// ANSI -> UTF-16. src_len is a byte count, or -1 for a zero-terminated source whose terminator is converted
// too. Writes at most dst_cap units; returns the number of units written (terminator included when it was
// part of the source), or 0 when dst_cap is too small (the destination then holds an empty string when
// dst_cap > 0). With dst == nullptr and dst_cap == 0 it returns the units needed. Bytes that do not decode
// become '?'.
int acp_to_wide(const char* src, int src_len, char16_t* dst, int dst_cap);
// UTF-16 -> ANSI, with the same conventions. Units that the code page cannot hold become '?'.
int acp_from_wide(const char16_t* src, int src_len, char* dst, int dst_cap);

// UTF-8 <-> UTF-16 for the OS boundary. Broken sequences and lone surrogates become U+FFFD.
std::string utf16_to_utf8(const char16_t* text, size_t len = SIZE_MAX);
std::u16string utf8_to_utf16(const char* text, size_t len = SIZE_MAX);
// ANSI text (current code page) to UTF-8 and back.
std::string acp_to_utf8(const char* text);
std::string utf8_to_acp(const char* text);

// Formatters with the conventions of the original platform's run time.
//
// In a wide format, %s and %c take wide text (char16_t* / char16_t) and %S and %C take ANSI text; in an ANSI
// format it is the other way round. %hs/%hc are always ANSI, %ls/%lc/%ws always wide. Supported: flags
// '-', '0', '+', ' ', '#'; width and precision (numbers or '*'); conversions d i u x X o c s p n(ignored)
// e f g E G a A and %%; length modifiers h hh l ll I64 I32 z j t. 'l' means 32 bits (a long of the original
// platform); 'll' and 'I64' mean 64 bits, 'z' and 't' size_t/ptrdiff_t.
//
// Both write at most cap units including the terminator and always terminate the destination when cap > 0.
// The result is the number of units written without the terminator, or -1 when the output did not fit
// (the destination then holds the cut output).
int wfmt_v(char16_t* dst, size_t cap, const char16_t* fmt, va_list ap);
int afmt_v(char* dst, size_t cap, const char* fmt, va_list ap);
int wfmt(char16_t* dst, size_t cap, const char16_t* fmt, ...);
int afmt(char* dst, size_t cap, const char* fmt, ...);

}  // namespace platform
