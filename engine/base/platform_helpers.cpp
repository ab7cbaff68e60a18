#include "engine/base/platform_helpers.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/desktop.h"
#include "platform/fs.h"
#include "platform/instance.h"
#include "platform/process.h"

static void dpi_measure(CDPI_SCALE* s)
{
    if (s->measured) return;
    DESKTOP_INFO info;
    if (desktop_query(&info) == 0 && info.dpi_x > 0 && info.dpi_y > 0) {
        s->dpi_x = info.dpi_x;
        s->dpi_y = info.dpi_y;
    }
    s->measured = 1;
}

float dpi_scale_x(CDPI_SCALE* s)
{
    dpi_measure(s);
    return float(s->dpi_x) / 96.0f;
}

float dpi_scale_y(CDPI_SCALE* s)
{
    dpi_measure(s);
    return float(s->dpi_y) / 96.0f;
}

int proc_run(const char16_t* program, const char16_t* args, int wait, uint32_t* exit_code)
{
    std::u16string data;
    std::string native;
    if (!program || fs_data_dir(&data) != 0 || !fs_path_is_under(program, data.c_str())) return 1;
    int is_folder = 1;
    if (fs_stat(program, &is_folder) != 0 || is_folder || !fs_resolved_path(program, &native)) return 1;
    size_t slash = native.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
    std::vector<std::string> argv{native};
    if (args) {
        for (auto& a : process_split_args(fs_utf16_to_utf8(args))) argv.push_back(a);
    }
    int code = 0;
    if (process_spawn(argv, folder, wait, &code) != 0) return 1;
    if (exit_code) *exit_code = uint32_t(code);
    return 0;
}

int desktop_size(int* width, int* height)
{
    DESKTOP_INFO info;
    desktop_query(&info);
    *width = info.width;
    *height = info.height;
    return info.height;
}

int ui_language_is_japanese()
{
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* n : names) {
        const char* v = std::getenv(n);
        if (v && *v) return std::strncmp(v, "ja", 2) == 0 ? 1 : 0;
    }
    return 0;
}

// Length of the web or mail scheme the text begins with (any letter case), 0 for none.
static size_t address_scheme(const std::string& s)
{
    for (const char* scheme : {"http://", "https://", "mailto:"}) {
        const size_t n = std::strlen(scheme);
        if (s.size() <= n) continue;
        size_t i = 0;
        while (i < n && (s[i] >= 'A' && s[i] <= 'Z' ? char(s[i] + 32) : s[i]) == scheme[i]) ++i;
        if (i == n) return n;
    }
    return 0;
}

int shell_open(void* window, const char16_t* target)
{
    if (!target || !target[0]) return 1;
    std::string text = fs_utf16_to_utf8(target);
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return 1;
    }
    if (const size_t n = address_scheme(text)) {
        // Desktop openers look handlers up by the lower-case scheme.
        for (size_t i = 0; i < n; ++i)
            if (text[i] >= 'A' && text[i] <= 'Z') text[i] = char(text[i] + 32);
        return process_desktop_open(text);
    }
    // A file: a relative name starts at the program's folder. It must exist inside the data folder or
    // inside the manual folder beside the program.
    std::u16string module, data, path;
    if (fs_module_dir(&module) != 0 || fs_data_dir(&data) != 0) return 1;
    const bool absolute = target[0] == u'\\' || target[0] == u'/' || target[1] == u':';
    path = absolute ? std::u16string(target) : module + target;
    const std::u16string manual = module + u"manual\\";
    std::string resolved;
    if ((!fs_path_is_under(path.c_str(), data.c_str()) && !fs_path_is_under(path.c_str(), manual.c_str())) ||
        !fs_resolved_path(path.c_str(), &resolved))
        return 1;
    return process_desktop_open(resolved);
}

int d3dx9_present() { return 0; }

int mutex_acquire_single(MUTEX_HOLDER* holder, const char16_t* name)
{
    mutex_close(holder);
    int owner = 0;
    holder->handle = instance_lock_open(name, &owner);
    return holder->handle >= 0 && owner ? 1 : 0;
}

void mutex_close(MUTEX_HOLDER* holder)
{
    if (holder->handle >= 0) instance_lock_close(int(holder->handle));
    holder->handle = -1;
}
