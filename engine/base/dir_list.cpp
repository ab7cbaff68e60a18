// Folder listing into a keyed list of DIR_ENTRY records: folders and/or files, filtered by extension,
// optionally recursive (depth-first: a folder's entry comes right before its contents) and sorted.
#include <cstring>
#include <vector>

#include "engine/base/file.h"
#include "engine/base/key_list.h"
#include "engine/base/str.h"
#include "platform/fs.h"

namespace {

// One listing's state, passed by reference through the recursion: next_key runs on across folder
// levels, so entries from nested folders get consecutive keys in out.
struct ListJob {
    CKEY_LIST* filters;
    CKEY_LIST* out;
    int flags;
    int wide;
    int next_key;
};

// Copies wide text into a buffer of the flag's form; false when it does not fit.
bool put_text(char* dest, const char16_t* text, int wide)
{
    if (wide) {
        size_t n = 0;
        while (text[n]) ++n;
        // n leaves out the terminator, so at most FILE_PATH_CHARS - 1 units fit; the copy below
        // takes the terminator along.
        if (n >= size_t(FILE_PATH_CHARS)) return false;
        std::memcpy(dest, text, (n + 1) * sizeof(char16_t));
        return true;
    }
    return str_wide_to_ansi(dest, text, FILE_PATH_CHARS) > 0;
}

bool extension_matches(const ListJob& job, const char16_t* name)
{
    if (!job.filters || list_count(job.filters) == 0) return true;
    // Sized in bytes for FILE_PATH_CHARS two-byte units, so one buffer serves both the wide and
    // the ANSI form.
    char ext[FILE_PATH_CHARS * 2] = {};
    if (job.wide) {
        path_ext_w(reinterpret_cast<char16_t*>(ext), name, 1);
    } else {
        path_ext_w_to_a(ext, name, 1);
    }
    for (CKEY_NODE* n = job.filters->head; n; n = n->next) {
        if (n->data && str_cmp_aw(ext, n->data, job.wide) == 0) return true;
    }
    return false;
}

// Lists one folder (wide path ending in a backslash); returns the number of entries listed, or -1
// when the folder cannot be opened.
int list_folder(ListJob& job, const std::u16string& folder)
{
    std::vector<FS_DIR_ITEM> items;
    if (fs_list_dir(folder.c_str(), &items) != 0) return -1;
    int listed = 0;
    for (const FS_DIR_ITEM& item : items) {
        std::u16string full = folder + item.name;
        // The longest path let through has 258 units: the backslash added for recursion makes 259
        // and the terminator 260. A folder with a longer path is skipped together with its
        // contents.
        if (full.size() + 1 >= size_t(FILE_PATH_CHARS)) continue;  // cannot be named in 260 characters
        bool take = item.is_folder ? (job.flags & DIR_LIST_FOLDERS) != 0
                                   : (job.flags & DIR_LIST_FILES) != 0 && extension_matches(job, item.name.c_str());
        if (take) {
            DIR_ENTRY* e = list_data_new<DIR_ENTRY>();
            if (!e) return listed;
            char16_t stem[FILE_PATH_CHARS] = {};
            path_stem_w(stem, item.name.c_str(), 0);
            bool ok = put_text(e->full_path, full.c_str(), job.wide) && put_text(e->stem, stem, job.wide);
            if (ok) {
                e->hash = job.wide ? str_hash_w(full.c_str(), -1) : str_hash_a(e->full_path, -1);
                e->is_folder = item.is_folder;
            }
            // The list takes the record over once list_put returns 0; otherwise it has to be freed
            // here. The key advances on success alone, so a failed entry leaves no gap for
            // sort_entries.
            if (!ok || list_put(job.out, job.next_key, e) != 0) {
                list_data_free(e);
            } else {
                ++job.next_key;
                ++listed;
            }
        }
        // Independent of take: without DIR_LIST_FOLDERS the files in subfolders are still listed.
        // A subfolder that cannot be opened gives -1 and adds nothing, without failing the whole
        // listing.
        if ((job.flags & DIR_LIST_RECURSE) && item.is_folder) {
            int inner = list_folder(job, full + u"\\");
            if (inner > 0) listed += inner;
        }
    }
    return listed;
}

// Bubble sort over the keys k0 to k0 + n - 1; each pass moves the smallest remaining entry to the
// front. With c, a, b the first pass gives a, c, b and the second a, b, c. The strict > below
// keeps equal entries in listing order.
void sort_entries(CKEY_LIST* out, int k0, int n, int by_stem, int wide)
{
    for (int pass = 0; pass < n - 1; ++pass) {
        for (int k = k0 + n - 1; k > k0; --k) {
            auto* lo = static_cast<DIR_ENTRY*>(list_find(out, k - 1));
            auto* hi = static_cast<DIR_ENTRY*>(list_find(out, k));
            if (!lo || !hi) continue;
            const void* a = by_stem ? static_cast<const void*>(lo->stem) : lo->full_path;
            const void* b = by_stem ? static_cast<const void*>(hi->stem) : hi->full_path;
            if (str_cmp_aw(a, b, wide) > 0) {
                list_set(out, k - 1, hi);
                list_set(out, k, lo);
            }
        }
    }
}

}  // namespace

int dir_list(const void* folder, const void* ext, CKEY_LIST* filters, CKEY_LIST* out, int flags, int wide)
{
    wide = wide == 0 ? 0 : 1;
    char16_t wfolder[FILE_PATH_CHARS];
    if (!out || file_path_to_wide(folder, wide, wfolder) != 0) return 1;
    CKEY_LIST single;
    list_construct(&single);
    if (ext && !filters) {
        void* copy = wide ? static_cast<void*>(list_data_dup_w(static_cast<const char16_t*>(ext)))
                          : static_cast<void*>(list_data_dup_a(static_cast<const char*>(ext),
                                                               std::strlen(static_cast<const char*>(ext))));
        if (copy && list_put(&single, 0, copy) != 0) list_data_free(copy);
        filters = &single;
    }
    // Numbering starts at the count already in out, so new entries go behind those keyed from 0,
    // and sorting from k0 leaves the earlier ones alone.
    ListJob job{filters, out, flags, wide, list_count(out)};
    int k0 = job.next_key;
    int n = list_folder(job, wfolder);
    list_clear(&single);
    if (n < 0) return 1;
    // Stem order wins when both sort flags are set.
    if (flags & DIR_LIST_SORT_STEM) {
        sort_entries(out, k0, n, 1, wide);
    } else if (flags & DIR_LIST_SORT_PATH) {
        sort_entries(out, k0, n, 0, wide);
    }
    return 0;
}
