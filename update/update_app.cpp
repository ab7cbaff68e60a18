// The updater program: start, the opening question, the destination dialog, the progress dialog with the
// copy job, and the version record.
#include "update/update_app.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/file.h"
#include "engine/base/platform_helpers.h"
#include "engine/base/worker_thread.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/disk.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "update/update_util.h"

char16_t g_exe_folder[STR_MAX_PATH];
static CCODE_PAGE g_table_codepage = {0};
CTEXT_TABLE g_update_table = {&g_table_codepage, nullptr, '\t', 0};
std::u16string g_caption;
char16_t g_dest_folder[STR_MAX_PATH];
PLAT_DIALOG* g_progress_dialog = nullptr;
std::atomic<int> g_cancel_requested{0};
CWORKER_THREAD* g_copy_thread = nullptr;

static MUTEX_HOLDER g_instance;
static int g_installed = 0;

// Rows of the update description.
enum : int {
    ROW_CAPTION = 0,
    ROW_GAME = 1,  // title, default folder name, Uninstall key, new version
    ROW_QUESTION = 2,
    ROW_REQUIRED_MB = 3,
    ROW_DELETE = 4,  // flag, folder name under "My Games\"
    ROW_ACTIVITY = 5,
    ROW_FOLDER_COUNT = 6,
    ROW_FILE_COUNT = 7,
    ROW_LIST = 8,
};

static const DLG_ITEM k_folder_items[] = {
    {0, DLG_TEXT, 10, 8, 196, 19, u"インストール先フォルダを設定して、開始ボタンを押してください。", DLG_LEFT},
    {0, DLG_GROUP, 2, 36, 212, 94, u"インストール先フォルダ", DLG_LEFT},
    {UPD_ID_EDIT, DLG_EDIT, 9, 53, 185, 14, u"", DLG_LEFT},
    {UPD_ID_BROWSE, DLG_BUTTON, 193, 53, 14, 14, u"...", DLG_CENTER},
    {UPD_ID_STATE, DLG_TEXT, 9, 80, 198, 9, u"最初の設定：", DLG_LEFT},
    {0, DLG_TEXT, 9, 99, 79, 9, u"必要なディスク容量：", DLG_LEFT},
    {UPD_ID_REQUIRED_MB, DLG_TEXT, 102, 99, 46, 12, u"", DLG_RIGHT},
    {UPD_ID_1011, DLG_TEXT, 155, 99, 39, 12, u"", DLG_RIGHT},
    {0, DLG_TEXT, 9, 114, 79, 9, u"現在のディスク空き容量：", DLG_LEFT},
    {UPD_ID_FREE_MB, DLG_TEXT, 102, 114, 46, 12, u"", DLG_RIGHT},
    {UPD_ID_1012, DLG_TEXT, 155, 114, 39, 12, u"", DLG_RIGHT},
    {UPD_ID_START, DLG_DEFBUTTON, 54, 140, 50, 14, u"開始", DLG_CENTER},
    {UPD_ID_CANCEL, DLG_BUTTON, 112, 140, 50, 14, u"キャンセル", DLG_CENTER},
};
static const DLG_TEMPLATE k_folder_dialog = {u"インストール", 218, 161, k_folder_items,
                                             int(sizeof k_folder_items / sizeof k_folder_items[0])};

static const DLG_ITEM k_progress_items[] = {
    {0, DLG_GROUP, 2, 4, 195, 117, u"", DLG_LEFT},
    {0, DLG_TEXT, 10, 22, 73, 9, u"インストール先フォルダ：", DLG_LEFT},
    {UPD_ID_STATE, DLG_TEXT, 15, 36, 170, 9, u"", DLG_LEFT},
    {0, DLG_TEXT, 10, 56, 73, 9, u"処理状況：", DLG_LEFT},
    {UPD_ID_1011, DLG_TEXT, 15, 69, 170, 9, u"", DLG_LEFT},
    {UPD_ID_PROGRESS_BAR, DLG_PROGRESS, 14, 84, 170, 14, u"", DLG_LEFT},
    {UPD_ID_1012, DLG_TEXT, 15, 103, 170, 9, u"", DLG_CENTER},
    {UPD_ID_CANCEL, DLG_BUTTON, 75, 133, 50, 14, u"キャンセル", DLG_CENTER},
};
static const DLG_TEMPLATE k_progress_dialog = {u"", 201, 159, k_progress_items,
                                               int(sizeof k_progress_items / sizeof k_progress_items[0])};

// Message table: English and Japanese text of each message. Message 1 names a refused row of the
// description: row number, the row's text, the reason.
static const char16_t k_info_format[] = u"model : %s\nsoftware version : %s%s";
static const char16_t* const k_messages[] = {
    k_info_format, k_info_format, u"update.ini row %d (%s): %s", u"update.ini の %d 行目（%s）：%s"};

// Reasons of a refusal, English and Japanese, by UpdRefusal.
static const char16_t* const k_reasons[UPD_REFUSE_COUNT_OF][2] = {
    {u"", u""},
    {u"the count is negative or larger than the rows that follow", u"数が負か、後に続く行より多くなっています"},
    {u"the path is empty, absolute, too long or leaves its folder", u"パスが空か、絶対パスか、長すぎるか、フォルダの外を指しています"},
    {u"only the game's own folder (SaveFolder of its install record) may be deleted",
     u"削除できるのはこのゲームのフォルダ（インストール記録の SaveFolder）だけです"},
    {u"the file is missing from the package", u"このファイルがパッケージにありません"},
    {u"the destination cannot be written", u"インストール先に書き込めません"},
    {u"the path is or passes a symbolic link", u"パスがシンボリック リンクであるか、それを通ります"},
    {u"there is not enough free space at the destination", u"インストール先の空き容量が足りません"},
};

const char16_t* upd_message_by_language(int message)
{
    int index = message * 2 + (ui_language_is_japanese() ? 1 : 0);
    if (index < 0 || index >= int(sizeof k_messages / sizeof k_messages[0])) return u"";
    return k_messages[index];
}

// A cell of a description as wide text (empty when missing).
static std::u16string cell_of(const CTEXT_TABLE* table, int row, int col)
{
    const char* text = table_get_text(table, row, col, 0);
    if (!text || !text[0]) return std::u16string();
    size_t n = std::strlen(text);
    std::vector<char16_t> buf(n + 1);
    if (str_ansi_to_wide(buf.data(), text, int(n + 1)) == 0) return std::u16string();
    return std::u16string(buf.data());
}

static std::u16string cell_w(int row, int col) { return cell_of(&g_update_table, row, col); }

// The cells of a row, each followed by a line break.
static std::u16string row_lines(int row)
{
    std::u16string text;
    int cells = table_field_count(&g_update_table, row);
    for (int c = 0; c < cells; ++c) text += cell_w(row, c) + u"\n";
    return text;
}

static std::u16string format(const char16_t* fmt, const char16_t* a)
{
    char16_t out[STR_FORMAT_WORK];
    str_format_w(out, STR_FORMAT_WORK, fmt, a);
    return out;
}

int upd_exe_folder() { return path_module_dir(nullptr, g_exe_folder, 1); }

// Folder names compare as the file system finds them: letters of either case.
static bool same_name(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = char16_t(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = char16_t(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

std::u16string upd_display_path(const std::u16string& path)
{
    std::u16string out = path;
    for (char16_t& c : out) {
        if (c == u'\\') c = u'/';
    }
    return out;
}

static int refuse(UPD_CHECK* check, int row, int reason)
{
    check->row = row;
    check->reason = reason;
    return 1;
}

// True when a folder on the way from the folder to folder + rel is a symbolic link (the last part of rel
// counts only with include_last), so that reading or writing there could leave the folder.
static bool passes_link(const std::u16string& folder, const std::u16string& rel, bool include_last)
{
    for (size_t i = 0; i <= rel.size(); ++i) {
        bool end = i == rel.size();
        if (!end && rel[i] != u'\\' && rel[i] != u'/') continue;
        if (end && !include_last) break;
        if (i == 0) continue;
        if (fs_is_link((folder + rel.substr(0, i)).c_str())) return true;
    }
    return false;
}

// The game's own folder under "My Games\" as its install record names it; empty when the record names none.
static std::u16string recorded_save_folder(const CTEXT_TABLE* table)
{
    char16_t value[REG_VALUE_BYTES / 2];
    const std::u16string key = cell_of(table, ROW_GAME, 2);
    if (key.empty() || uninstall_read_save_folder(key.c_str(), value) != 0) return std::u16string();
    return value;
}

int upd_check_description(const CTEXT_TABLE* table, const char16_t* exe_folder, UPD_CHECK* check)
{
    *check = UPD_CHECK{};
    const int32_t folders = table_get_int(table, ROW_FOLDER_COUNT, 0, 0);
    const int32_t files = table_get_int(table, ROW_FILE_COUNT, 0, 0);
    const int rows = table_row_count(table);
    if (folders < 0 || int64_t(ROW_LIST) + folders > rows) return refuse(check, ROW_FOLDER_COUNT, UPD_REFUSE_COUNT);
    if (files < 0 || int64_t(ROW_LIST) + folders + files > rows) return refuse(check, ROW_FILE_COUNT, UPD_REFUSE_COUNT);
    if (table_get_int(table, ROW_DELETE, 0, 0) != 0) {
        // Only the folder that the install record of the game being updated names may go: the description
        // comes with the package and could name any game's saves. An installed game whose record names no
        // folder has nothing the updater may delete; one not installed cannot be updated at all.
        const std::u16string name = cell_of(table, ROW_DELETE, 1), own = recorded_save_folder(table);
        const std::u16string key = cell_of(table, ROW_GAME, 2);
        const bool installed = !key.empty() && uninstall_is_registered(key.c_str());
        if (!path_name_is_confined(name.c_str(), 1, 1) ||
            (installed && (!path_name_is_confined(own.c_str(), 1, 1) || !same_name(name, own))))
            return refuse(check, ROW_DELETE, UPD_REFUSE_DELETE);
    }
    const std::u16string source_folder = std::u16string(exe_folder) + u"Program\\";
    for (int i = 0; i < folders + files; ++i) {
        const int row = ROW_LIST + i;
        const std::u16string rel = cell_of(table, row, 0);
        if (!path_name_is_confined(rel.c_str(), 0, 1) || source_folder.size() + rel.size() >= size_t(STR_MAX_PATH))
            return refuse(check, row, UPD_REFUSE_PATH);
        if (i < folders) continue;
        // A file of the package is a file of it: a link could copy anything the updater may read.
        if (passes_link(source_folder, rel, true)) return refuse(check, row, UPD_REFUSE_LINK);
        int is_folder = 0;
        if (fs_stat((source_folder + rel).c_str(), &is_folder) != 0 || is_folder)
            return refuse(check, row, UPD_REFUSE_MISSING);
    }
    return 0;
}

int upd_check_destination(const CTEXT_TABLE* table, const char16_t* dest_folder, UPD_CHECK* check)
{
    *check = UPD_CHECK{};
    const std::u16string dest = dest_folder;
    const int32_t folders = table_get_int(table, ROW_FOLDER_COUNT, 0, 0);
    const int32_t files = table_get_int(table, ROW_FILE_COUNT, 0, 0);
    for (int i = 0; i < folders + files; ++i) {
        const int row = ROW_LIST + i;
        const std::u16string rel = cell_of(table, row, 0), target = dest + rel;
        if (target.size() >= size_t(STR_MAX_PATH)) return refuse(check, row, UPD_REFUSE_PATH);
        if (passes_link(dest, rel, i < folders)) return refuse(check, row, UPD_REFUSE_LINK);
        if (i < folders) {
            if (!fs_folder_can_hold(target.c_str())) return refuse(check, row, UPD_REFUSE_NOT_WRITABLE);
            continue;
        }
        int is_folder = 0;
        char16_t dir[STR_MAX_PATH];
        if ((fs_stat(target.c_str(), &is_folder) == 0 && is_folder) || path_dir_w(dir, target.c_str()) != 0 ||
            !fs_folder_can_hold(dir))
            return refuse(check, row, UPD_REFUSE_NOT_WRITABLE);
    }
    const int32_t required = table_get_int(table, ROW_REQUIRED_MB, 0, 0);
    if (required > 0) {
        int32_t mb = 0, rest = 0;
        if (disk_free_space_mb(dest.c_str(), &mb, &rest, 1) != 0 || mb < required)
            return refuse(check, ROW_REQUIRED_MB, UPD_REFUSE_SPACE);
    }
    return 0;
}

std::u16string upd_refusal_text(const CTEXT_TABLE* table, const UPD_CHECK& check)
{
    if (check.reason <= UPD_REFUSE_NONE || check.reason >= UPD_REFUSE_COUNT_OF) return std::u16string();
    const int japanese = ui_language_is_japanese() ? 1 : 0;
    const std::u16string cell = upd_display_path(cell_of(table, check.row, check.row == ROW_DELETE ? 1 : 0));
    char16_t out[STR_FORMAT_WORK];
    str_format_w(out, STR_FORMAT_WORK, upd_message_by_language(1), check.row, cell.c_str(),
                 k_reasons[check.reason][japanese]);
    return out;
}

// An absolute folder path that still leaves room for the names joined under it.
static int destination_is_usable(const char16_t* dest)
{
    int n = str_len_w(dest);
    if (n == 0 || n >= STR_MAX_PATH - 1) return 0;
    bool drive = n >= 2 && dest[1] == u':';
    return dest[0] == u'\\' || drive ? 1 : 0;
}

// Reads the destination from the edit: slashes become backslashes, a trailing backslash is added.
static void read_destination(PLAT_DIALOG* dlg)
{
    char16_t text[STR_MAX_PATH];
    dlg_get_text(dlg, UPD_ID_EDIT, text, STR_MAX_PATH - 1);
    for (char16_t* c = text; *c; ++c) {
        if (*c == u'/') *c = u'\\';
    }
    path_add_backslash_w(text);
    str_copy_w(g_dest_folder, text);
}

static void update_start_button(PLAT_DIALOG* dlg)
{
    dlg_enable(dlg, UPD_ID_START, g_installed && destination_is_usable(g_dest_folder));
}

int32_t upd_query_free_space()
{
    int32_t mb = 0, rest = 0;
    disk_free_space_mb(g_dest_folder, &mb, &rest, 1);
    return mb;
}

void upd_show_free_space(PLAT_DIALOG* dlg)
{
    int32_t f = upd_query_free_space();
    char16_t text[64];
    str_format_w(text, 64, u"(%.1f GB)", double(f) / 1024.0);
    dlg_set_text(dlg, UPD_ID_1012, text);
    str_format_w(text, 64, u"%d MB", f);
    dlg_set_text(dlg, UPD_ID_FREE_MB, text);
}

// The installed game's folder: the folder part of its "UninstallString", without surrounding quotes.
static void installed_folder(const char16_t* key, char16_t* dest)
{
    dest[0] = 0;
    char16_t value[REG_VALUE_BYTES / 2];
    if (uninstall_read_uninstall_string(key, value) != 0) return;
    std::u16string s = value;
    if (!s.empty() && s[0] == u'"') {
        size_t close = s.find(u'"', 1);
        s = s.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1);
    }
    for (char16_t& c : s) {
        if (c == u'/') c = u'\\';
    }
    char16_t dir[REG_VALUE_BYTES / 2];
    if (path_dir_w(dir, s.c_str()) != 0 || str_len_w(dir) >= STR_MAX_PATH - 1) return;
    str_copy_w(dest, dir);
}

void upd_folder_dialog_proc(PLAT_DIALOG* dlg, int msg, int id, void*)
{
    if (msg == DLG_MSG_INIT) {
        dlg_set_caption(dlg, g_caption.c_str());
        std::u16string key = cell_w(ROW_GAME, 2);
        g_installed = !key.empty() && uninstall_is_registered(key.c_str());
        if (g_installed) {
            dlg_set_text(dlg, UPD_ID_STATE, format(u"%s： インストールされています。", key.c_str()).c_str());
            installed_folder(key.c_str(), g_dest_folder);
        } else {
            dlg_set_text(dlg, UPD_ID_STATE, format(u"%s： インストールされていません。", key.c_str()).c_str());
            std::u16string dest;
            char16_t base[STR_MAX_PATH] = {};
            if (path_special_folder(nullptr, CSIDL_PROGRAM_FILES, base, 1) == 0) {
                dest = std::u16string(base) + cell_w(ROW_GAME, 1) + u"\\";
            }
            g_dest_folder[0] = 0;
            if (dest.size() < size_t(STR_MAX_PATH)) str_copy_w(g_dest_folder, dest.c_str());
        }
        dlg_set_text(dlg, UPD_ID_EDIT, upd_display_path(g_dest_folder).c_str());
        update_start_button(dlg);
        int32_t d = table_get_int(&g_update_table, ROW_REQUIRED_MB, 0, 0);
        char16_t text[64];
        str_format_w(text, 64, u"(%.1f GB)", double(d) / 1024.0);
        dlg_set_text(dlg, UPD_ID_1011, text);
        str_format_w(text, 64, u"%d MB", d);
        dlg_set_text(dlg, UPD_ID_REQUIRED_MB, text);
        dlg_focus(dlg, UPD_ID_CANCEL);
        upd_show_free_space(dlg);
        return;
    }
    if (msg != DLG_MSG_COMMAND) return;
    switch (id) {
    case UPD_ID_EDIT:
        read_destination(dlg);
        update_start_button(dlg);
        upd_show_free_space(dlg);
        break;
    case UPD_ID_BROWSE: {
        char16_t start[STR_MAX_PATH], chosen[STR_MAX_PATH];
        dlg_get_text(dlg, UPD_ID_EDIT, start, STR_MAX_PATH);
        if (dir_browse(dlg, u"アップデート先フォルダを選択してください。", chosen, start) == 0) {
            dlg_set_text(dlg, UPD_ID_EDIT, upd_display_path(chosen).c_str());
            read_destination(dlg);
            update_start_button(dlg);
            upd_show_free_space(dlg);
        }
        break;
    }
    case UPD_ID_START: {
        read_destination(dlg);
        if (!g_installed || !destination_is_usable(g_dest_folder)) break;
        // The destination must take every folder and file before the copy may start.
        UPD_CHECK check;
        if (upd_check_destination(&g_update_table, g_dest_folder, &check) != 0) {
            dlg_message_box(dlg, upd_refusal_text(&g_update_table, check).c_str(), g_caption.c_str(), MB_ICONWARNING);
            break;
        }
        dlg_end(dlg, 0);
        break;
    }
    case UPD_ID_CANCEL: dlg_end(dlg, 1); break;
    default: break;
    }
}

static void destroy_copy_thread()
{
    if (!g_copy_thread) return;
    thread_destruct(g_copy_thread);
    delete g_copy_thread;
    g_copy_thread = nullptr;
}

void upd_progress_dialog_proc(PLAT_DIALOG* dlg, int msg, int id, void*)
{
    if (msg == DLG_MSG_INIT) {
        dlg_set_caption(dlg, g_caption.c_str());
        dlg_set_text(dlg, UPD_ID_STATE, upd_display_path(g_dest_folder).c_str());
        dlg_set_text(dlg, UPD_ID_1011, u"");
        dlg_set_text(dlg, UPD_ID_1012, u"");
        g_progress_dialog = dlg;
        g_cancel_requested = 0;
        destroy_copy_thread();
        g_copy_thread = new CWORKER_THREAD;
        thread_construct(g_copy_thread);
        if (thread_create(g_copy_thread, THREAD_PRIORITY_NORMAL) != 0 ||
            thread_start_job(g_copy_thread, upd_copy_worker, nullptr) != 0) {
            dlg_end(dlg, 0);
        }
        return;
    }
    if (msg == DLG_MSG_COMMAND && id == UPD_ID_CANCEL) g_cancel_requested = 1;
}

// Syncs every folder from the destination down to each listed folder and each copied file's folder, the
// deepest first, so that the folders made and the names renamed in them are on the disk.
static void sync_folders_of_update(const std::u16string& dest, int32_t folders, int32_t files)
{
    std::vector<std::u16string> chain;
    for (int32_t i = 0; i < folders + files; ++i) {
        std::u16string rel = cell_w(ROW_LIST + i, 0);
        for (char16_t& c : rel) {
            if (c == u'/') c = u'\\';
        }
        // A folder row names a folder; a file row's folder is its path up to the last separator.
        size_t end = i < folders ? rel.size() : rel.find_last_of(u'\\');
        if (end == std::u16string::npos) end = 0;
        for (;;) {
            while (end > 0 && rel[end - 1] == u'\\') --end;
            const std::u16string folder = dest + rel.substr(0, end);
            if (std::find(chain.begin(), chain.end(), folder) == chain.end()) chain.push_back(folder);
            if (end == 0) break;
            const size_t up = rel.find_last_of(u'\\', end - 1);
            end = up == std::u16string::npos ? 0 : up;
        }
    }
    std::sort(chain.begin(), chain.end(), [](const std::u16string& a, const std::u16string& b) {
        return a.size() > b.size();
    });
    for (const std::u16string& folder : chain)
        if (folder.size() < size_t(STR_MAX_PATH)) fs_sync_folder(folder.c_str());
}

static int fail_copy(PLAT_DIALOG* dlg, const std::u16string& path)
{
    dlg_message_box(dlg, format(u"%s のコピーに失敗しました。", upd_display_path(path).c_str()).c_str(),
                    g_caption.c_str(), MB_ICONWARNING);
    dlg_end(dlg, 0);
    return 1;
}

int upd_copy_worker(void*)
{
    PLAT_DIALOG* dlg = g_progress_dialog;
    // The whole package is checked again before anything is deleted: a package that misses a file or a
    // destination that cannot take it leaves the player's saves and the installed game as they were.
    UPD_CHECK check;
    if (upd_check_description(&g_update_table, g_exe_folder, &check) != 0 ||
        upd_check_destination(&g_update_table, g_dest_folder, &check) != 0) {
        dlg_message_box(dlg, upd_refusal_text(&g_update_table, check).c_str(), g_caption.c_str(), MB_ICONWARNING);
        dlg_end(dlg, 0);
        return 1;
    }
    if (g_cancel_requested == 1) {
        dlg_end(dlg, 0);
        return 1;
    }
    const std::u16string dest = g_dest_folder;
    const int32_t n = table_get_int(&g_update_table, ROW_FILE_COUNT, 0, 0);
    const int32_t folders = table_get_int(&g_update_table, ROW_FOLDER_COUNT, 0, 0);
    dlg_progress_range(dlg, UPD_ID_PROGRESS_BAR, n * 10);

    if (table_get_int(&g_update_table, ROW_DELETE, 0, 0) != 0) {
        // The folder the install record names (the check above found the delete row naming it).
        char16_t docs[STR_MAX_PATH];
        const std::u16string own = recorded_save_folder(&g_update_table);
        if (!own.empty() && path_special_folder(nullptr, CSIDL_PERSONAL, docs, 1) == 0) {
            std::u16string d = std::u16string(docs) + u"My Games\\" + own + u"\\";
            if (d.size() < size_t(STR_MAX_PATH)) dir_remove_tree(d.c_str(), 1, 1);
        }
    }

    for (int32_t i = 0; i < folders; ++i) {
        std::u16string rel = cell_w(ROW_LIST + i, 0);
        std::u16string path = dest + rel;
        if (path.size() < size_t(STR_MAX_PATH) && !passes_link(dest, rel, true)) dir_create_tree(path.c_str(), 1);
    }

    char16_t progress[64];
    str_format_w(progress, 64, u"%d%% (%d / %d)", 0, 0, n);
    dlg_set_text(dlg, UPD_ID_1012, progress);

    const std::u16string activity = row_lines(ROW_ACTIVITY);
    const std::u16string source_folder = std::u16string(g_exe_folder) + u"Program\\";
    for (int32_t i = 0; i < n; ++i) {
        if (g_cancel_requested == 1) {
            dlg_end(dlg, 0);
            return 1;
        }
        std::u16string rel = cell_w(ROW_LIST + folders + i, 0);
        dlg_set_text(dlg, UPD_ID_1011, activity.c_str());
        dlg_progress_pos(dlg, UPD_ID_PROGRESS_BAR, i * 10 + 1);
        std::u16string target = dest + rel, source = source_folder + rel;
        if (target.size() >= size_t(STR_MAX_PATH) || source.size() >= size_t(STR_MAX_PATH) ||
            passes_link(dest, rel, false)) {
            return fail_copy(dlg, rel);
        }
        // The copy replaces the target only when it succeeds, so a failed try keeps the installed file.
        int copied = file_copy(target.c_str(), source.c_str(), 1) == 0;
        for (int tries = 0; !copied && tries < 10; ++tries) {
            clock_sleep_ms(1000);
            copied = file_copy(target.c_str(), source.c_str(), 1) == 0;
        }
        if (!copied) return fail_copy(dlg, rel);
        file_set_readonly(target.c_str(), 0, 1);
        for (int j = 0; j < 10; ++j) {
            dlg_progress_pos(dlg, UPD_ID_PROGRESS_BAR, i * 10 + 1 + j);
            clock_sleep_ms(100);
        }
        int percent = int(float(i + 1) / float(n) * 100.0f);
        str_format_w(progress, 64, u"%d%% (%d / %d)", percent, i + 1, n);
        dlg_set_text(dlg, UPD_ID_1012, progress);
    }
    dlg_set_text(dlg, UPD_ID_1012, progress);
    // The new version is recorded last, once every folder the update made or filled is on the disk: a
    // power cut never leaves a record of the new version over old or missing files.
    sync_folders_of_update(dest, folders, n);
    uninstall_write_display_version(cell_w(ROW_GAME, 2).c_str(), cell_w(ROW_GAME, 3).c_str());
    dlg_message_box(dlg, format(u"『%s』 の\nアップデートが完了しました。\n", cell_w(ROW_GAME, 0).c_str()).c_str(),
                    g_caption.c_str(), MB_ICONINFORMATION);
    dlg_end(dlg, 1);
    return 0;
}

void upd_run_update()
{
    // A description that cannot be used is refused before anything could start the copy; a missing or
    // empty one goes on to dialogs that offer only Cancel.
    UPD_CHECK check;
    if (table_row_count(&g_update_table) > 0 && upd_check_description(&g_update_table, g_exe_folder, &check) != 0) {
        std::u16string text = format(u"『%s』 の\nアップデートを中断しました。\n", cell_w(ROW_GAME, 0).c_str());
        text += u"\n" + upd_refusal_text(&g_update_table, check);
        dlg_message_box(nullptr, text.c_str(), g_caption.c_str(), MB_ICONWARNING);
        return;
    }
    std::u16string question = row_lines(ROW_QUESTION);
    if (dlg_message_box(nullptr, question.c_str(), g_caption.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
        IDYES) {
        return;
    }
    if (dlg_run_modal(&k_folder_dialog, upd_folder_dialog_proc, nullptr) == 1) return;
    if (dlg_run_modal(&k_progress_dialog, upd_progress_dialog_proc, nullptr) == 0) {
        dlg_message_box(nullptr, format(u"『%s』 の\nアップデートを中断しました。\n", cell_w(ROW_GAME, 0).c_str()).c_str(),
                        g_caption.c_str(), MB_ICONWARNING);
    }
    g_progress_dialog = nullptr;
    destroy_copy_thread();
}

int upd_app_main(int argc, char** argv)
{
    if (!mutex_acquire_single(&g_instance, u"update.exe")) {
        mutex_close(&g_instance);
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "/i") == 0) {
            char16_t text[STR_FORMAT_WORK];
            str_format_w(text, STR_FORMAT_WORK, upd_message_by_language(0), u"ZEM_UPDATE", u"V3.7.0.0", u"");
            dlg_message_box(nullptr, text, u"program information", MB_ICONINFORMATION);
            mutex_close(&g_instance);
            return 0;
        }
    }
    g_exe_folder[0] = 0;
    upd_exe_folder();
    table_load_file(&g_update_table, (std::u16string(g_exe_folder) + u"Program\\update.ini").c_str(),
                    TABLE_DROP_EMPTY | TABLE_DROP_COMMENT, TABLE_TRIM);
    g_caption = cell_w(ROW_CAPTION, 0);
    upd_run_update();
    table_clear(&g_update_table);
    mutex_close(&g_instance);
    return 0;
}
