/*
 * Parsing cuts the input at line breaks, copies a line into a terminated work buffer, and splits
 * that copy into heap cells hung on a row record. Rows and cells are read back by number from the
 * left or top, counting from 0. The table owns what it returns, so pointers from the getters die
 * at the next parse, clear or destruct. A table must be constructed before other calls, and its
 * code page must outlive it, because both splitting and reading ask it about lead bytes.
 */
#include "engine/base/text_table.h"

#include <cstring>

#include "engine/base/file.h"

void table_construct(CTEXT_TABLE* table, CCODE_PAGE* codepage, char sep1, char sep2)
{
    table->codepage = codepage;
    table->rows = nullptr;
    // Separators are held unsigned because the splitter compares unsigned bytes; a separator of
    // 0x80 or above would otherwise fail to match where char is signed.
    table->sep1 = (uint8_t)sep1;
    table->sep2 = (uint8_t)sep2;
}

void table_destruct(CTEXT_TABLE* table) { table_clear(table); }

void table_clear(CTEXT_TABLE* table)
{
    if (!table->rows) return;
    // A row record contains its own cell list, so the cells are released here while the rows can
    // still be reached through the row list.
    for (CKEY_NODE* n = table->rows->head; n; n = n->next) {
        TEXT_ROW* row = static_cast<TEXT_ROW*>(n->data);
        if (row) list_clear(&row->cells);
    }
    list_delete(&table->rows);
}

static bool is_lead(const CTEXT_TABLE* table, uint8_t b) { return codepage_is_lead_byte(table->codepage, b) != 0; }

// Splits a terminated line into the row's cells. false when memory ran out.
static bool split_line(const CTEXT_TABLE* table, const char* line, TEXT_ROW* row)
{
    const char* start = line;
    const char* p = line;
    for (;;) {
        uint8_t b = (uint8_t)*p;
        // A lead byte takes the next byte with it, so a second byte equal to a separator does not
        // split the cell. If the terminator follows directly, the step is 1 so that the loop still
        // sees it.
        if (b && is_lead(table, b)) {
            p += p[1] ? 2 : 1;
            continue;
        }
        bool sep = b == table->sep1 || (table->sep2 && b == table->sep2);
        // Neighbouring separators give empty cells: with ',' as separator, "a,,b" becomes "a", "",
        // "b", and "a," becomes "a", "".
        if (b == 0 || sep) {
            char* cell = list_data_dup_a(start, (size_t)(p - start));
            if (!cell) return false;
            // A nonzero result means the cell was not taken over, so it is freed here. Cells
            // appended earlier stay in the row for add_line to clear.
            if (list_append(&row->cells, cell)) {
                list_data_free(cell);
                return false;
            }
            if (b == 0) return true;
            start = p + 1;
        }
        ++p;
    }
}

// Adds one line (without its line break) as a row, following the flags.
static bool add_line(CTEXT_TABLE* table, const char* text, uint32_t len, int flags, int flags2)
{
    if (len == 0) {
        if (flags & TABLE_DROP_EMPTY) return true;
        TEXT_ROW* row = list_data_new<TEXT_ROW>();
        if (!row) return false;
        list_init(&row->cells);
        row->empty_line = 1;
        if (list_append(table->rows, row)) {
            list_data_free(row);
            return false;
        }
        return true;
    }
    // This test sees the line before trimming, so a line with spaces in front of the slashes is
    // kept even when TABLE_TRIM is set.
    if ((flags & TABLE_DROP_COMMENT) && len >= 2 && text[0] == '/' && text[1] == '/') return true;

    char stack_copy[1024];
    char* line = stack_copy;
    // One byte is needed for the terminator: 1023 characters still fit on the stack, 1024 go to
    // the heap.
    if (len >= sizeof stack_copy) {
        line = static_cast<char*>(list_data_alloc((size_t)len + 1));
        if (!line) return false;
    }
    std::memcpy(line, text, len);
    line[len] = 0;
    char* begin = line;
    // A line of spaces alone trims to "" but still becomes a row with one empty cell and
    // empty_line 0; TABLE_DROP_EMPTY does not catch it, as the length was tested earlier.
    if (flags2 & TABLE_TRIM) {
        size_t n = std::strlen(line);
        while (n > 0 && line[n - 1] == ' ') line[--n] = 0;
        while (*begin == ' ') ++begin;
    }
    bool ok = false;
    TEXT_ROW* row = list_data_new<TEXT_ROW>();
    if (row) {
        list_init(&row->cells);
        row->empty_line = 0;
        ok = split_line(table, begin, row);
        // Once the append succeeds the row belongs to the table; until then a failure must release
        // both its cells and the record.
        if (ok && list_append(table->rows, row)) ok = false;
        if (!ok) {
            list_clear(&row->cells);
            list_data_free(row);
        }
    }
    if (line != stack_copy) list_data_free(line);
    return ok;
}

int table_parse(CTEXT_TABLE* table, const char* text, uint32_t len, int flags, int flags2)
{
    table_clear(table);
    list_new(&table->rows);
    if (!table->rows) return 1;
    if (!text) len = 0;
    uint32_t start = 0;
    // The loop runs one step past the text so that its end closes the last line. "a\nb" gives two
    // rows, and "a\n" gives "a" plus an empty line.
    for (uint32_t i = 0; i <= len; ++i) {
        if (i < len && text[i] != '\n') continue;
        uint32_t end = i;
        // '\r' is dropped just before a '\n'; one at the very end of the text stays in the cell.
        if (i < len && end > start && text[end - 1] == '\r') --end;
        if (!add_line(table, text + start, end - start, flags, flags2)) {
            table_clear(table);
            return 1;
        }
        start = i + 1;
    }
    return 0;
}

int table_load(CTEXT_TABLE* table, const char16_t* path, int flags, int flags2)
{
    if (!path || !path[0]) return 1;
    CFILE f;
    file_construct(&f, path, 1);
    if (file_open(&f, GENERIC_READ)) return 1;
    uint32_t size = file_size(&f);
    char* buf = static_cast<char*>(list_data_alloc((size_t)size + 1));
    uint32_t got = 0;
    // An empty file skips the read and is parsed as empty text. A short read counts as failure,
    // before the old rows are touched.
    bool ok = buf && (size == 0 || (file_read_at(&f, buf, 0, size, &got, 1) == 0 && got == size));
    file_close(&f);
    int r = 1;
    if (ok) {
        buf[size] = 0;
        r = table_parse(table, buf, size, flags, flags2);
    }
    list_data_free(buf);
    return r;
}

int table_row_count(const CTEXT_TABLE* table) { return table->rows ? list_count(table->rows) : 0; }

const TEXT_ROW* table_get_row(const CTEXT_TABLE* table, int row)
{
    if (!table->rows) return nullptr;
    return static_cast<const TEXT_ROW*>(list_find(table->rows, row));
}

const char* table_get_text(const CTEXT_TABLE* table, int row, int col, int flags)
{
    const TEXT_ROW* r = table_get_row(table, row);
    if (!r) return nullptr;
    const char* cell = static_cast<const char*>(list_find(&r->cells, col));
    if (!cell) return nullptr;
    // Skipping moves the pointer inside the stored cell, so the result must not be freed. A cell
    // of skipped characters alone yields "".
    if (is_lead(table, (uint8_t)cell[0])) return cell;
    bool spaces = flags & TABLE_SKIP_SPACES, tabs = flags & TABLE_SKIP_TABS;
    while ((spaces && *cell == ' ') || (tabs && *cell == '\t')) {
        ++cell;
        if (is_lead(table, (uint8_t)*cell)) break;
    }
    return cell;
}

int32_t table_get_int(const CTEXT_TABLE* table, int row, int col, int flags)
{
    const char* cell = table_get_text(table, row, col, flags);
    // A missing cell and a cell reading as zero look alike here; table_get_text tells them apart.
    return cell ? str_to_int_a(cell) : 0;
}
