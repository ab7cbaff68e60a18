#pragma once
// Strings and paths in ANSI form (8-bit text in the system ANSI code page, double-byte aware) and wide form
// (UTF-16 units), with dispatching forms that take the wide flag as their last argument:
// 0 = ANSI, any other value = wide (-1 is what callers normally pass).
//
// Buffers passed to a dispatching form hold either form. Path buffers hold STR_MAX_PATH characters of their
// form, terminator included; folder paths end with a backslash.
#include <cstdint>

constexpr int STR_MAX_PATH = 260;
// Largest output of str_format_a, terminator included.
constexpr int STR_FORMAT_A_MAX = 1024;
// Work area of the formatters, in characters.
constexpr int STR_FORMAT_WORK = 2048;

// -1 becomes 1; other values are returned unchanged.
int wide_flag(int wide);

// Whether text readers treat lead bytes of the system code page as the first half of a double-byte
// character: value 0 = yes, 1 = every byte is one character.
struct CCODE_PAGE {
    int value;
};
void codepage_construct(CCODE_PAGE* cp);
void codepage_set(CCODE_PAGE* cp, int value);
int codepage_is_lead_byte(const CCODE_PAGE* cp, uint8_t byte);
// The engine's own instance (the boot screen sets it from the game language).
CCODE_PAGE* codepage_engine();

// Conversions through the system ANSI code page, at most cap characters (terminator included). The result is
// the number of characters written with the terminator, or 0 when the text does not fit; the destination is
// then an empty string.
int str_wide_to_ansi(char* dst, const char16_t* src, int cap = STR_MAX_PATH);
int str_ansi_to_wide(char16_t* dst, const char* src, int cap = STR_MAX_PATH);

// Append.
char* str_cat_a(char* dst, const char* src);
int str_cat_w(char16_t* dst, const char16_t* src);
int str_cat_aw(void* dst, const void* src, int wide);
int str_cat_aw2(void* dst, const char16_t* wide_text, const char* ansi_text, int wide);
// Appends ANSI text, converted to wide (at most STR_MAX_PATH characters) when the flag says wide.
int str_cat_convert(void* dst, const char* ansi_text, int wide);

// Copy with the terminator.
char* str_copy_a(char* dst, const char* src);
int str_copy_w(char16_t* dst, const char16_t* src);
int str_copy_aw(void* dst, const void* src, int wide);
int str_copy_aw2(void* dst, const char16_t* wide_text, const char* ansi_text, int wide);

// Copies at most n characters, stopping at the source's terminator, and always terminates the destination
// (which holds n + 1 characters). Result: the characters copied.
int str_copy_n_a(char* dst, const char* src, int n);
int str_copy_n_w(char16_t* dst, const char16_t* src, int n);
int str_copy_n_aw(void* dst, const void* src, int n, int wide);

// Compare: -1, 0 or 1. Both forms compare their units as unsigned numbers.
int str_cmp_a(const char* a, const char* b);
int str_cmp_w(const char16_t* a, const char16_t* b);
int str_cmp_aw(const void* a, const void* b, int wide);
// strncmp semantics (sign of the first difference among the first n characters).
int str_ncmp_a(const char* a, const char* b, int n);
int str_ncmp_w(const char16_t* a, const char16_t* b, int n);
int str_ncmp_aw(const void* a, const void* b, int n, int wide);

int str_len_a(const char* s);
int str_len_w(const char16_t* s);
int str_len_aw(const void* s, int wide);

// 1 when the first character is not the terminator (0 also for a null pointer).
int str_not_empty_a(const char* s);
int str_not_empty_w(const char16_t* s);
int str_not_empty_aw(const void* s, int wide);

// "0x"/"0X" followed by at least one more character: hexadecimal (strtoul, so 0xFFFFFFFF gives -1); else
// decimal (strtol: leading blanks and a sign accepted, stops at the first non-digit).
int32_t str_to_int_a(const char* s);
int32_t str_to_int_w(const char16_t* s);
int32_t str_to_int_aw(const void* s, int wide);

// h = h * 37 + c over the text (length or -1 for all of it), ANSI bytes signed, wide units unsigned;
// the absolute value of h (-2147483648 stays as it is).
int32_t str_hash_a(const char* s, int len);
int32_t str_hash_w(const char16_t* s, int len);

// Folder part: the path up to and including its last backslash (result 0); empty destination and 1 when the
// path is empty or has no backslash. The ANSI form never takes a trail byte for a backslash.
int path_dir_a(char* dst, const char* path);
int path_dir_w(char16_t* dst, const char16_t* path);
int path_dir_aw(void* dst, const void* path, int wide);

// Extension: from the last '.' anywhere in the path to its end (lower-cased with the flag); the result is the
// whole path's length, or 0 (and an empty destination) when there is no dot.
int path_ext_w(char16_t* dst, const char16_t* path, int lower);
int path_ext_w_to_a(char* dst, const char16_t* path, int lower);

// Stem: with strip_folder, the part after the last backslash; then everything before its last '.' (result
// 0). Without a dot the destination is empty and the result 1.
int path_stem_a(char* dst, const char* path, int strip_folder);
int path_stem_w(char16_t* dst, const char16_t* path, int strip_folder);

// Appends a backslash unless the path already ends in one: 0; 1 (and no change) for an empty path.
int path_add_backslash_w(char16_t* path);

// base (a folder of the flag's form, or null) followed by the ANSI name, converted to wide when the flag
// says wide. The result is limited to STR_MAX_PATH characters: 0, or 1 when it did not fit (the destination
// is then empty).
int path_join_aw(void* dst, const void* base, const char* name, int wide);

// printf-style formatting into a 2048-byte work area, then into the destination, at most
// min(size, STR_FORMAT_A_MAX) bytes including the terminator (a size of 0 or less means STR_FORMAT_A_MAX).
// In this format %s is ANSI text and %S wide text. Result: the characters written to the destination.
int str_format_a(char* dst, int size, const char* fmt, ...);
// Wide formatting (%s wide, %S ANSI) into a 2048-character work area, then copied with str_format_n_w.
int str_format_w(char16_t* dst, int size, const char16_t* fmt, ...);
// Wide formatting straight into the destination, at most size characters with the terminator: the
// characters written, or -1 when the output did not fit (the destination then holds the cut output,
// terminated).
int str_format_n_w(char16_t* dst, int size, const char16_t* fmt, ...);

// Double-byte helpers over the system ANSI code page.
int str_is_lead_byte(uint8_t byte);
// 1 when the last character began with a lead byte (also a lead byte cut off at the end), 0 when it was a
// single byte, -1 for an empty text.
int str_ends_in_lead_byte(const char* s);
// Copies at most n bytes without splitting a double-byte character; the destination (n + 1 bytes) is always
// terminated. truncated = 1 when a character had to be left out, or when the source was n bytes or longer.
// Result: the bytes copied.
int str_copy_dbcs_safe(char* dst, const char* src, int n, int* truncated);
