// The updater's own string, path, table, folder, disk and registry helpers.
#include "update/update_util.h"

#include <cstring>
#include <string>

#include "engine/base/file.h"
#include "engine/base/key_list.h"
#include "engine/base/str.h"
#include "platform/dialog.h"
#include "platform/disk.h"
#include "platform/fs.h"
#include "platform/registry.h"

void str_clear_a(char* s) { s[0] = 0; }
void str_clear_w(char16_t* s) { s[0] = 0; }
void str_clear_aw(void* s, int wide)
{
    if (wide) {
        str_clear_w(static_cast<char16_t*>(s));
    } else {
        str_clear_a(static_cast<char*>(s));
    }
}

// Converts into a local buffer first, so dst is written only after both the conversion and the
// room check have passed.
int str_append_ansi_as_wide(char16_t* dst, int cap, const char* src)
{
    char16_t local[STR_MAX_PATH];
    // Longer sources are cut to the 259 bytes that fit without splitting a double-byte character.
    char cut[STR_MAX_PATH];
    int truncated = 0;
    str_copy_dbcs_safe(cut, src, STR_MAX_PATH - 1, &truncated);
    // A zero result counts as a failure only when there was text to convert, so an empty source is
    // accepted.
    if (str_ansi_to_wide(local, cut, STR_MAX_PATH) == 0 && cut[0]) return 1;
    int have = str_len_w(dst), add = str_len_w(local);
    // The extra 1 is the terminator: 5 characters plus 4 need a cap of 10, and a cap of 9 is
    // refused with dst unchanged.
    if (have + add + 1 > cap) return 1;
    std::memcpy(dst + have, local, (size_t(add) + 1) * sizeof(char16_t));
    return 0;
}

// Only the pair of characters matching the wide flag is used; the other pair is ignored. p must
// point at a character, as nothing here searches the text.
int str_replace_char_at(void* p, char16_t new_w, char16_t old_w, char new_a, char old_a, int wide)
{
    if (wide) {
        char16_t* c = static_cast<char16_t*>(p);
        if (*c != old_w) return 1;
        *c = new_w;
        return 0;
    }
    char* c = static_cast<char*>(p);
    if (*c != old_a) return 1;
    *c = new_a;
    return 0;
}

int path_add_backslash_a(char* path)
{
    if (!path[0]) return 1;
    // The walk starts at the front because the second byte of a double-byte character can have the
    // value of a backslash. In Shift-JIS the bytes 83 5C are one character, so a path ending in
    // them still needs its separator. A lead byte with nothing after it is stepped over as a
    // single byte, which keeps the walk from passing the terminator.
    int i = 0, last_single_backslash = 0;
    while (path[i]) {
        if (str_is_lead_byte(uint8_t(path[i])) && path[i + 1]) {
            last_single_backslash = 0;
            i += 2;
        } else {
            last_single_backslash = path[i] == '\\';
            ++i;
        }
    }
    if (last_single_backslash) return 0;
    // Room is needed for the backslash and the terminator: a path of 258 bytes just fits, one of
    // 259 is refused.
    if (i + 2 > STR_MAX_PATH) return 1;
    path[i] = '\\';
    path[i + 1] = 0;
    return 0;
}

int path_add_backslash_aw(void* path, int wide)
{
    return wide ? path_add_backslash_w(static_cast<char16_t*>(path)) : path_add_backslash_a(static_cast<char*>(path));
}

int table_field_count(const CTEXT_TABLE* table, int row)
{
    const TEXT_ROW* r = table_get_row(table, row);
    return r ? list_count(&r->cells) : 0;
}

int table_load_file(CTEXT_TABLE* table, const char16_t* path, int flags, int flags2)
{
    int r = table_load(table, path, flags, flags2);
    // Any nonzero load result empties the table, so callers never work on rows from a failed load.
    if (r != 0) table_clear(table);
    return r;
}

// Deletes what is inside a folder (wide path ending in a backslash), depth first. Links are removed as
// links, so the walk never leaves the tree.
static void remove_contents(const char16_t* folder)
{
    CKEY_LIST* list = nullptr;
    list_new(&list);
    if (!list) return;
    // The entries are collected before anything is deleted, so the deletions below do not disturb
    // the listing.
    dir_list(folder, nullptr, nullptr, list, DIR_LIST_FOLDERS | DIR_LIST_FILES, 1);
    for (CKEY_NODE* n = list->tail; n; n = n->prev) {
        const DIR_ENTRY* e = static_cast<const DIR_ENTRY*>(n->data);
        const char16_t* p = reinterpret_cast<const char16_t*>(e->full_path);
        // The link test comes before the folder test because a link to a folder could otherwise be
        // entered and its target emptied.
        if (fs_is_link(p) || !e->is_folder) {
            if (fs_is_link(p)) {
                fs_unlink(p);
            } else {
                file_delete(p, 0, 1);
            }
            continue;
        }
        // A read-only folder is made writable first: its entries cannot be deleted otherwise.
        if (fs_is_read_only(p)) fs_make_writable(p);
        std::u16string sub = std::u16string(p) + u"\\";
        // A subfolder whose path would not fit in STR_MAX_PATH is not entered. Failures in this
        // walk are not reported; they show when the final fs_rmdir in dir_remove_tree finds the
        // folder still occupied.
        if (sub.size() < size_t(STR_MAX_PATH)) remove_contents(sub.c_str());
        fs_rmdir(p);
    }
    list_delete(&list);
}

int dir_remove_tree(const void* folder, int contents, int wide)
{
    char16_t p[STR_MAX_PATH];
    if (file_path_to_wide(folder, wide, p) != 0 || !p[0]) return 1;
    // An empty folder is gone at this first try, whatever the contents flag says.
    if (fs_rmdir(p) == 0) return 0;
    if (fs_is_link(p)) return 1;  // a link in place of the folder is not followed
    if (contents) {
        if (fs_is_read_only(p)) fs_make_writable(p);
        char16_t with[STR_MAX_PATH];
        str_copy_w(with, p);
        if (path_add_backslash_w(with) == 0 && str_len_w(with) < STR_MAX_PATH) remove_contents(with);
    }
    int n = str_len_w(p);
    // Drops one trailing backslash, if there is one, before the last attempts. A path of a single
    // character is left whole so that it does not become empty.
    if (n > 1) str_replace_char_at(&p[n - 1], 0, u'\\', 0, '\\', 1);
    if (fs_is_read_only(p)) fs_make_writable(p);
    return fs_rmdir(p) == 0 ? 0 : 1;
}

int dir_browse(PLAT_DIALOG* owner, const char16_t* title, char16_t* path, const char16_t* initial)
{
    char16_t chosen[STR_MAX_PATH];
    // The chooser gets one less than the buffer size, keeping a place for the backslash added
    // below. On cancel, path is not touched.
    if (dlg_browse_folder(owner, title, initial, chosen, STR_MAX_PATH - 1) != 0) return 2;
    str_copy_w(path, chosen);
    path_add_backslash_w(path);
    return 0;
}

int disk_free_space_mb(const void* path, int32_t* megabytes, int32_t* remainder, int wide)
{
    *megabytes = 0;
    *remainder = 0;
    char16_t p[STR_MAX_PATH];
    uint64_t bytes = 0;
    if (file_path_to_wide(path, wide, p) != 0 || !p[0] || fs_free_bytes(p, &bytes) != 0) return 1;
    // A megabyte is 2 to the 20th bytes, so the shift gives whole megabytes and the low 20 bits
    // the rest: 5242980 bytes become 5 and 100. Larger counts than an int32_t holds are capped
    // instead of turning negative.
    uint64_t mb = bytes >> 20;
    *megabytes = mb > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(mb);
    *remainder = int32_t(bytes & 0xFFFFF);
    return 0;
}

int file_copy(const void* target, const void* source, int wide)
{
    char16_t t[STR_MAX_PATH], s[STR_MAX_PATH];
    if (file_path_to_wide(target, wide, t) != 0 || file_path_to_wide(source, wide, s) != 0 || !t[0] || !s[0]) return 1;
    if (fs_copy_file(s, t) == 0) return 0;
    char16_t dir[STR_MAX_PATH];
    // The result is not checked because the second copy decides the outcome. Note that
    // fs_copy_file takes the source first, the reverse of this function.
    if (path_dir_w(dir, t) == 0) dir_create_tree(dir, 1);
    return fs_copy_file(s, t) == 0 ? 0 : 1;
}

int file_set_readonly(const void* path, int set, int wide)
{
    char16_t p[STR_MAX_PATH];
    // The path must exist: without this test, a missing file could be taken for one that is
    // already as asked.
    if (file_path_to_wide(path, wide, p) != 0 || fs_stat(p, nullptr) != 0) return 1;
    int ro = fs_is_read_only(p);
    if (set) return ro ? 0 : fs_make_read_only(p);
    return ro ? fs_make_writable(p) : 0;
}

int reg_read_value(REG_ROOT root, const char16_t* subkey, const char16_t* name, void* buffer, uint32_t* type)
{
    // Clearing the start makes the buffer read as empty text on every failure below, so callers
    // may use it without checking the result.
    std::memset(buffer, 0, 8);
    std::u16string value;
    if (root != HKEY_LOCAL_MACHINE || regstore_read(subkey, name, &value) != 0) return 1;
    // Counted in bytes with the terminator, so 511 UTF-16 units is the longest value accepted.
    // Longer ones are refused, not cut.
    if ((value.size() + 1) * sizeof(char16_t) > size_t(REG_VALUE_BYTES)) return 1;
    std::memcpy(buffer, value.c_str(), (value.size() + 1) * sizeof(char16_t));
    if (type) *type = REG_SZ;
    return 0;
}

int reg_write_string(REG_ROOT root, const char16_t* subkey, const char16_t* name, const char16_t* text, uint32_t type)
{
    if (root != HKEY_LOCAL_MACHINE || type != REG_SZ) return 1;
    return regstore_write(subkey, name, text);
}

// Ends in a backslash so that product_key can append the product name directly.
static const char16_t k_uninstall_key[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The product's key path; empty when there is no product name.
static std::u16string product_key(const char16_t* product)
{
    if (!product || !product[0]) return std::u16string();
    return std::u16string(k_uninstall_key) + product;
}

int uninstall_read_uninstall_string(const char16_t* product, char16_t* buffer)
{
    uint32_t type = REG_SZ;
    return reg_read_value(HKEY_LOCAL_MACHINE, product_key(product).c_str(), u"UninstallString", buffer, &type);
}

int uninstall_read_save_folder(const char16_t* product, char16_t* buffer)
{
    uint32_t type = REG_SZ;
    return reg_read_value(HKEY_LOCAL_MACHINE, product_key(product).c_str(), u"SaveFolder", buffer, &type);
}

int uninstall_is_registered(const char16_t* product)
{
    // REG_VALUE_BYTES is in bytes, hence half as many char16_t. The text itself is discarded; only
    // the success of the read counts.
    char16_t local[REG_VALUE_BYTES / 2];
    uint32_t type = REG_SZ;
    return reg_read_value(HKEY_LOCAL_MACHINE, product_key(product).c_str(), u"DisplayName", local, &type) == 0 ? 1 : 0;
}

int uninstall_write_display_version(const char16_t* product, const char16_t* version)
{
    return reg_write_string(HKEY_LOCAL_MACHINE, product_key(product).c_str(), u"DisplayVersion", version, REG_SZ);
}
