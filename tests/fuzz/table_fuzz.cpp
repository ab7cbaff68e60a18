// Text tables: a sound loop table (an archive entry, TAB cells, empty lines and "//" comments dropped,
// lines trimmed), an update description read from "update.ini" and checked by the updater against a
// package folder, and a typed line cut at the text input field's separator. Every cell is read back as
// the readers do.
#include <string>
#include <vector>

#include "engine/base/str.h"
#include "engine/base/text_table.h"
#include "tests/fuzz/fuzz_support.h"
#include "update/update_app.h"
#include "update/update_util.h"

namespace {

void read_cells(const CTEXT_TABLE* t)
{
    volatile uint32_t sink = 0;
    const int rows = table_row_count(t);
    for (int r = 0; r < rows && r < 256; ++r) {
        const int cells = table_field_count(t, r);
        for (int c = 0; c <= cells && c < 16; ++c) {
            const char* text = table_get_text(t, r, c, c & 1 ? TABLE_SKIP_SPACES : TABLE_SKIP_TABS);
            if (text && text[0]) {
                std::vector<char16_t> wide(std::string(text).size() + 1);
                str_ansi_to_wide(wide.data(), text, int(wide.size()));
            }
            sink = sink + table_get_int(t, r, c, 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    CTEXT_TABLE loops;
    table_construct(&loops, nullptr, '\t', 0);
    if (table_parse(&loops, text, uint32_t(size), TABLE_DROP_EMPTY | TABLE_DROP_COMMENT, TABLE_TRIM) == 0)
        read_cells(&loops);
    table_destruct(&loops);

    const std::u16string path = fuzz::engine_path(fuzz::write_temp("update.ini", data, size));
    CTEXT_TABLE update;
    table_construct(&update, nullptr, '\t', 0);
    if (table_load_file(&update, path.c_str(), TABLE_DROP_EMPTY | TABLE_DROP_COMMENT, TABLE_TRIM) == 0) {
        // The updater's check of the description against a package folder, and its refusal text.
        UPD_CHECK check;
        if (upd_check_description(&update, (fuzz::engine_path(fuzz::temp_dir()) + u"\\").c_str(), &check) != 0)
            upd_refusal_text(&update, check);
        read_cells(&update);
    }
    table_destruct(&update);

    CTEXT_TABLE typed;
    table_construct(&typed, nullptr, size ? char(data[0]) : ',', 0);
    const std::string line = std::string(text, size) + "\r\n";
    if (table_parse(&typed, line.data(), uint32_t(line.size()), 0, TABLE_TRIM) == 0) read_cells(&typed);
    table_destruct(&typed);
    return 0;
}
