// Dialog service dispatch and the scripted double (see dialog.h).
#include "platform/dialog.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/fs.h"
#include "platform/msgbox.h"

// State of one scripted dialog. It lives on the stack of script_run_modal, so the pointer given to
// the procedure is valid only until that call returns. g_lock guards its fields, because worker
// threads change them too.
struct PLAT_DIALOG {
    const DLG_TEMPLATE* t = nullptr;
    DialogProc proc = nullptr;
    void* user = nullptr;
    std::map<int, std::u16string> text;
    // An id without an entry counts as enabled.
    std::map<int, int> enabled;
    int focus = 0;
    bool ended = false;
    // Set while the init message runs, so that a text set there does not start the waiting steps
    // early.
    bool initialising = false;
    int result = 0;
};

namespace {

// Recursive because the dialog procedure runs with the lock held and calls back into the script
// functions, which take it again.
std::recursive_mutex g_lock;
std::condition_variable_any g_changed;
// One queue for dialogs, message boxes and folder choosers: whoever consumes a step takes it from
// the front, so the script's order is the order of events.
std::deque<std::string> g_steps;
// Tells an empty script from one not read yet.
bool g_steps_loaded = false;
std::deque<std::string> g_browse;  // folder-browser answers taken from the steps
std::vector<std::string> g_record;
bool g_record_progress = false;

// Replaces both queues. Empty pieces are skipped: "click:1;;answer:yes" gives two steps. A ";"
// always separates, so a step's text cannot contain one.
void split_steps(const char* steps)
{
    g_steps.clear();
    g_browse.clear();
    std::string s = steps ? steps : "";
    size_t i = 0;
    while (i <= s.size() && !s.empty()) {
        size_t j = s.find(';', i);
        if (j == std::string::npos) j = s.size();
        if (j > i) g_steps.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    g_steps_loaded = true;
}

void load_steps()
{
    // The environment is read at most once, and not at all after dlg_script_set has supplied
    // steps.
    if (!g_steps_loaded) split_steps(std::getenv("ZEM_DIALOG"));
}

std::string utf8(const char16_t* s) { return fs_utf16_to_utf8(s ? s : u""); }

// "ID:REST" -> id and rest.
bool parse_id(const std::string& arg, int* id, std::string* rest)
{
    // Only the first colon after the number separates: "5:a:b" gives id 5 and rest "a:b", and "5"
    // gives an empty rest. Without a leading number the outputs stay untouched.
    char* end = nullptr;
    long v = std::strtol(arg.c_str(), &end, 10);
    if (end == arg.c_str()) return false;
    *id = int(v);
    if (rest) *rest = *end == ':' ? std::string(end + 1) : std::string();
    return true;
}

// The caller must hold g_lock.
int is_enabled_locked(PLAT_DIALOG* d, int id)
{
    auto it = d->enabled.find(id);
    return it == d->enabled.end() ? 1 : it->second;
}

// Runs the steps that apply to the dialog; stops at an answer step (for a message box), an unmet wait
// step, or the dialog's end.
void run_steps(PLAT_DIALOG* d)
{
    while (!d->ended && !g_steps.empty()) {
        // Copied, because the pops below destroy the queue's own string. For "set:3:a:b" the verb
        // is "set" and the argument "3:a:b", which parse_id splits into 3 and "a:b".
        std::string step = g_steps.front();
        size_t colon = step.find(':');
        std::string verb = step.substr(0, colon), arg = colon == std::string::npos ? "" : step.substr(colon + 1);
        int id = 0;
        std::string rest;
        // Left in the queue: script_message_box takes it when the procedure opens a box.
        if (verb == "answer") return;
        // Set aside in order, so the steps behind it can go on to the click whose handler opens
        // the chooser.
        if (verb == "browse") {
            g_browse.push_back(arg);
            g_steps.pop_front();
            continue;
        }
        if (verb == "wait") {
            // The text must match exactly. A wait without a number is dropped, as it could never
            // be met. An unmet one stays at the front, where script_set_text looks for it.
            if (!parse_id(arg, &id, &rest) || utf8(d->text[id].c_str()) == rest) {
                g_steps.pop_front();
                continue;
            }
            return;
        }
        // Removed before the procedure is called, since the procedure can re-enter this loop or
        // open a message box, and both look at the front step. Left there, the same step would run
        // twice. Unknown verbs are dropped here as well.
        g_steps.pop_front();
        if (verb == "set" && parse_id(arg, &id, &rest)) {
            // Stored directly rather than through script_set_text, and recorded before the command
            // is sent, so the edit comes ahead of its effects in the record.
            d->text[id] = fs_utf8_to_utf16(rest);
            g_record.push_back(std::to_string(id) + "=" + rest);
            d->proc(d, DLG_MSG_COMMAND, id, d->user);
        } else if (verb == "click" && parse_id(arg, &id, nullptr)) {
            if (is_enabled_locked(d, id)) {
                d->proc(d, DLG_MSG_COMMAND, id, d->user);
            } else {
                // The procedure is not told of the click; the record shows that it was tried.
                g_record.push_back("disabled=" + std::to_string(id));
            }
        }
    }
}

int script_run_modal(const DLG_TEMPLATE* t, DialogProc proc, void* user)
{
    // Held through the init message and the steps, so calls from other threads block until the
    // wait below releases it.
    std::unique_lock<std::recursive_mutex> hold(g_lock);
    load_steps();
    PLAT_DIALOG d;
    d.t = t;
    d.proc = proc;
    d.user = user;
    for (int i = 0; i < t->count; ++i) {
        // Items with id 0 are skipped, as they cannot be addressed. With a repeated id the last
        // item's text stays.
        if (t->items[i].id) d.text[t->items[i].id] = t->items[i].text ? t->items[i].text : u"";
    }
    d.initialising = true;
    proc(&d, DLG_MSG_INIT, 0, user);
    d.initialising = false;
    run_steps(&d);
    // The default click, sent once. An answer step at the front does not prevent it, because the
    // click's handler may open the box which takes that answer: with "answer:yes" left and focus
    // on 1, command 1 is sent and its box gets "yes". An unmet wait step does prevent it.
    if (!d.ended && (g_steps.empty() || g_steps.front().rfind("answer", 0) == 0) && d.focus) {
        if (is_enabled_locked(&d, d.focus)) proc(&d, DLG_MSG_COMMAND, d.focus, user);
    }
    // Releases the lock while waiting, so a worker can set texts, run the steps after a wait and
    // end the dialog. Returns at once if the dialog has already ended.
    g_changed.wait(hold, [&] { return d.ended; });
    g_record.push_back("end=" + std::to_string(d.result));
    return d.result;
}

void script_end(PLAT_DIALOG* d, int result)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    // The first result stands; later calls change nothing.
    if (d->ended) return;
    d->ended = true;
    d->result = result;
    g_changed.notify_all();
}

void script_set_caption(PLAT_DIALOG* d, const char16_t* text)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    g_record.push_back("caption=" + utf8(text));
}

// May call the dialog procedure before it returns, in the caller's thread and with g_lock held,
// when the new text meets a waiting step.
void script_set_text(PLAT_DIALOG* d, int id, const char16_t* text)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    d->text[id] = text ? text : u"";
    g_record.push_back(std::to_string(id) + "=" + utf8(text));
    // A text that a waiting step expects lets the steps after it run (in this thread).
    if (!d->initialising && !g_steps.empty() && g_steps.front().rfind("wait:", 0) == 0) run_steps(d);
}

void script_get_text(PLAT_DIALOG* d, int id, char16_t* out, int cap)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (cap <= 0) return;
    const std::u16string& s = d->text[id];
    // One place is kept for the terminator: with cap 4, "hello" is cut to "hel". An id never set
    // reads as empty.
    size_t n = s.size() < size_t(cap - 1) ? s.size() : size_t(cap - 1);
    for (size_t i = 0; i < n; ++i) out[i] = s[i];
    out[n] = 0;
}

void script_enable(PLAT_DIALOG* d, int id, int enabled)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    d->enabled[id] = enabled ? 1 : 0;
}

int script_is_enabled(PLAT_DIALOG* d, int id)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    return is_enabled_locked(d, id);
}

void script_focus(PLAT_DIALOG* d, int id)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    d->focus = id;
}

void script_progress_range(PLAT_DIALOG*, int id, int high)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    // Bar calls leave no trace in the record unless recording them was switched on.
    if (g_record_progress) g_record.push_back("range=" + std::to_string(high));
}

void script_progress_pos(PLAT_DIALOG*, int id, int pos)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (g_record_progress) g_record.push_back("progress=" + std::to_string(pos));
}

int script_message_box(PLAT_DIALOG* owner, const char16_t* text, const char16_t* caption, uint32_t type)
{
    std::unique_lock<std::recursive_mutex> hold(g_lock);
    load_steps();
    g_record.push_back("box=" + utf8(text));
    // Only a step at the very front answers the box. Otherwise the queue is left as it is and
    // msgbox_show decides.
    if (g_steps.empty() || g_steps.front().rfind("answer:", 0) != 0) {
        hold.unlock();
        return msgbox_show(text, caption, type);
    }
    std::string word = g_steps.front().substr(7);
    g_steps.pop_front();
    std::fprintf(stderr, "[%s] %s -> %s\n", utf8(caption).c_str(), utf8(text).c_str(), word.c_str());
    // The low four bits select the button set. A word that does not fit the set picks the default
    // button: "answer:maybe" on a yes/no box gives IDYES, or IDNO with MB_DEFBUTTON2. Other sets
    // give IDOK for any word.
    switch (type & 0xF) {
    case MB_YESNO:
        if (word == "yes") return IDYES;
        if (word == "no") return IDNO;
        return (type & MB_DEFBUTTON2) ? IDNO : IDYES;
    case MB_OKCANCEL:
        if (word == "cancel") return IDCANCEL;
        if (word == "ok") return IDOK;
        return (type & MB_DEFBUTTON2) ? IDCANCEL : IDOK;
    default: return IDOK;
    }
}

int script_browse_folder(PLAT_DIALOG*, const char16_t* title, const char16_t* initial, char16_t* out, int cap)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    load_steps();
    if (cap > 0) out[0] = 0;
    std::string answer;
    // Answers set aside by run_steps stood earlier in the script than the current front step, so
    // they go first.
    if (!g_browse.empty()) {
        answer = g_browse.front();
        g_browse.pop_front();
    } else if (!g_steps.empty() && g_steps.front().rfind("browse:", 0) == 0) {
        answer = g_steps.front().substr(7);
        g_steps.pop_front();
    } else {
        return 2;
    }
    std::u16string path = fs_utf8_to_utf16(answer);
    g_record.push_back("browse=" + utf8(path.c_str()));
    // A path that does not fit with its terminator is refused, not cut. An empty answer is the
    // scripted cancel; both are in the record already.
    if (path.empty() || path.size() >= size_t(cap)) return 2;
    for (size_t i = 0; i <= path.size(); ++i) out[i] = path.c_str()[i];
    return 0;
}

// Filled by position, so the order must follow the members of DLG_BACKEND.
const DLG_BACKEND k_script = {
    script_run_modal, script_end, script_set_caption, script_set_text, script_get_text, script_enable,
    script_is_enabled, script_focus, script_progress_range, script_progress_pos, script_message_box,
    script_browse_folder,
};

const DLG_BACKEND* g_backend = &k_script;

}  // namespace

// The pointer is not locked, and a running dialog's PLAT_DIALOG belongs to the backend that made
// it, so a switch must not happen while one is open.
void dlg_use_backend(const DLG_BACKEND* backend) { g_backend = backend ? backend : &k_script; }

int dlg_script_requested()
{
    // Only the variable's presence counts, not its content.
    const char* v = std::getenv("ZEM_DIALOG");
    return v != nullptr ? 1 : 0;
}

void dlg_script_set(const char* steps)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    // Null leaves no steps, and the environment is still not consulted afterwards.
    split_steps(steps);
    g_record.clear();
    g_record_progress = false;
}

std::vector<std::string> dlg_script_record()
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    // Returns a copy, so the caller can read it while other threads go on recording.
    return g_record;
}

void dlg_script_record_progress(int on)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    g_record_progress = on != 0;
}

int dlg_run_modal(const DLG_TEMPLATE* t, DialogProc proc, void* user) { return g_backend->run_modal(t, proc, user); }
void dlg_end(PLAT_DIALOG* d, int result) { g_backend->end(d, result); }
void dlg_set_caption(PLAT_DIALOG* d, const char16_t* text) { g_backend->set_caption(d, text); }
void dlg_set_text(PLAT_DIALOG* d, int id, const char16_t* text) { g_backend->set_text(d, id, text); }
void dlg_get_text(PLAT_DIALOG* d, int id, char16_t* out, int cap) { g_backend->get_text(d, id, out, cap); }
void dlg_enable(PLAT_DIALOG* d, int id, int enabled) { g_backend->enable(d, id, enabled); }
int dlg_is_enabled(PLAT_DIALOG* d, int id) { return g_backend->is_enabled(d, id); }
void dlg_focus(PLAT_DIALOG* d, int id) { g_backend->focus(d, id); }
void dlg_progress_range(PLAT_DIALOG* d, int id, int high) { g_backend->progress_range(d, id, high); }
void dlg_progress_pos(PLAT_DIALOG* d, int id, int pos) { g_backend->progress_pos(d, id, pos); }
int dlg_message_box(PLAT_DIALOG* owner, const char16_t* text, const char16_t* caption, uint32_t type)
{
    return g_backend->message_box(owner, text, caption, type);
}
int dlg_browse_folder(PLAT_DIALOG* owner, const char16_t* title, const char16_t* initial, char16_t* out, int cap)
{
    return g_backend->browse_folder(owner, title, initial, out, cap);
}
