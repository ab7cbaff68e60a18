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
    desktop_query(&info);  // the scale setting is known even when no display answers
    if (info.dpi_x > 0 && info.dpi_y > 0) {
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

float dpi_fit_desktop(float scale, int logical_w, int logical_h, int desktop_w, int desktop_h)
{
    if (desktop_w <= 0 || desktop_h <= 0) return scale;
    static const float steps[] = {2.0f, 1.5f, 1.25f};
    for (float step : steps) {
        if (step > scale) continue;
        if ((int)((float)logical_w * step) <= desktop_w && (int)((float)logical_h * step) <= desktop_h) return step;
    }
    return 1.0f;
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

// The language code of a locale or LANGUAGE entry is "ja" exactly ("ja", "ja_JP.UTF-8", "ja@x"), not a
// code that merely starts with it ("jav" is Javanese).
static bool names_japanese(const char* v)
{
    return v[0] == 'j' && v[1] == 'a' && (v[2] == 0 || v[2] == '_' || v[2] == '.' || v[2] == '@' || v[2] == ':');
}

int ui_language_is_japanese()
{
    // The message locale as the C library finds it; LANGUAGE, a list of preferred languages, goes first
    // unless the locale is the plain C one.
    const char* locale = "";
    for (const char* n : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(n);
        if (v && *v) {
            locale = v;
            break;
        }
    }
    const char* language = std::getenv("LANGUAGE");
    const bool plain_c = !*locale || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0;
    if (language && *language && !plain_c) return names_japanese(language) ? 1 : 0;
    return names_japanese(locale) ? 1 : 0;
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
