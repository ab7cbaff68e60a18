#pragma once
// CTEXT_TABLE: 8-bit text parsed into rows of cells, one row per line, cells split at one or two separator
// characters. Lead bytes (as the table's code-page switch says) keep a double-byte character together.
#include <cstdint>

#include "engine/base/key_list.h"
#include "engine/base/str.h"

// Data of a row node.
struct TEXT_ROW {
    int empty_line;   // 1 for a row made from an empty line
    CKEY_LIST cells;  // heap copies of the cell texts, keyed 0, 1, 2, ... from the left
};

struct CTEXT_TABLE {
    CCODE_PAGE* codepage;
    CKEY_LIST* rows;  // TEXT_ROW records keyed 0, 1, 2, ... (null before the first parse)
    uint8_t sep1;
    uint8_t sep2;     // 0 = none
};

// table_parse flags
constexpr int TABLE_DROP_EMPTY = 0x1;
constexpr int TABLE_DROP_COMMENT = 0x2;  // lines beginning with "//"
// table_parse flags2
constexpr int TABLE_TRIM = 0x10;         // spaces at both ends of each line
// table_get_text flags
constexpr int TABLE_SKIP_SPACES = 0x1000;
constexpr int TABLE_SKIP_TABS = 0x2000;

void table_construct(CTEXT_TABLE* table, CCODE_PAGE* codepage, char sep1, char sep2);
void table_destruct(CTEXT_TABLE* table);
void table_clear(CTEXT_TABLE* table);
// Parses len bytes of text (zero bytes inside count as text; len 0 is an empty text, one empty line).
// Result 0, or 1 when memory ran out (the table is then empty).
int table_parse(CTEXT_TABLE* table, const char* text, uint32_t len, int flags, int flags2);
// Reads the whole file at the wide path and parses it. 1 when the file cannot be opened or read whole (the
// table is then unchanged), or when parsing failed.
int table_load(CTEXT_TABLE* table, const char16_t* path, int flags, int flags2);
int table_row_count(const CTEXT_TABLE* table);
// The cell text (owned by the table), or null when the row or the cell is missing.
const char* table_get_text(const CTEXT_TABLE* table, int row, int col, int flags);
// The cell read by str_to_int_a; 0 when it is missing.
int32_t table_get_int(const CTEXT_TABLE* table, int row, int col, int flags);
// The row record, or null.
const TEXT_ROW* table_get_row(const CTEXT_TABLE* table, int row);
