// GTK 3 dialogs: windows laid out from the dialog template in dialog units, a nested main loop per modal
// dialog, and calls from other threads carried out on the UI thread (the caller waits for them).
#include "platform/gtk/dialog_gtk.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/dialog.h"
#include "platform/fs.h"
#include "platform/msgbox.h"

// Implements the dialog backend table on GTK widgets, with one stack-allocated state object per
// modal run that ties the window, the id-to-widget map, the callback and the loop together.
// gtk_run_modal builds the widgets, sends DLG_MSG_INIT and then blocks in its own loop; widget
// signals come back as DLG_MSG_COMMAND through send_command until gtk_end stores the result and
// quits the loop. The remaining entry points look widgets up by id inside on_ui, so they can be
// called from worker threads while the dialog runs. dlg_gtk_backend has to succeed first, because
// it records the thread that on_ui compares against.
struct PLAT_DIALOG {
    GtkWidget* window = nullptr;
    std::map<int, GtkWidget*> controls;
    DialogProc proc = nullptr;
    void* user = nullptr;
    GMainLoop* loop = nullptr;
    int result = 0;
    bool ended = false;
    bool initialising = false;
};

namespace {

// Set once by dlg_gtk_backend; on_ui compares the calling thread with it.
GThread* g_ui_thread = nullptr;

// Dialog units to pixels for a 9-point dialog font.
int px_x(int dlu) { return dlu * 7 / 4; }
// Multiplying before dividing keeps precision and the result is truncated: 100 units give 1500 / 8
// = 187 pixels here and 700 / 4 = 175 across.
int px_y(int dlu) { return dlu * 15 / 8; }

// A null string counts as empty, so template items and callers may leave text out.
std::string utf8(const char16_t* s) { return fs_utf16_to_utf8(s ? s : u""); }

// Runs fn on the UI thread and waits for it.
void on_ui(const std::function<void()>& fn)
{
    // Already on the UI thread: fn runs at once, with no queueing or waiting.
    if (g_thread_self() == g_ui_thread) {
        fn();
        return;
    }
    // Lives on the waiting caller's stack, which is why fn and whatever it captures by reference
    // stay valid until done is set.
    struct Call {
        const std::function<void()>* fn;
        std::mutex lock;
        std::condition_variable done_cv;
        bool done = false;
    } call;
    call.fn = &fn;
    g_main_context_invoke(
        nullptr,
        [](gpointer p) -> gboolean {
            Call* c = static_cast<Call*>(p);
            (*c->fn)();
            // Flag and notification both happen under the lock, so the waiter cannot return and
            // destroy the condition variable while it is still being notified.
            std::lock_guard<std::mutex> hold(c->lock);
            c->done = true;
            c->done_cv.notify_all();
            return G_SOURCE_REMOVE;
        },
        &call);
    std::unique_lock<std::mutex> hold(call.lock);
    // The predicate covers spurious wake-ups and a call that finished before the wait began.
    call.done_cv.wait(hold, [&] { return call.done; });
}

GtkWidget* control(PLAT_DIALOG* d, int id)
{
    auto it = d->controls.find(id);
    return it == d->controls.end() ? nullptr : it->second;
}

void send_command(PLAT_DIALOG* d, int id)
{
    // Setting a field's text from the DLG_MSG_INIT handler makes GTK emit "changed"; such echoes
    // are dropped here, as is anything arriving after the dialog has ended.
    if (!d->initialising && !d->ended) d->proc(d, DLG_MSG_COMMAND, id, d->user);
}

// Signal user data: which dialog and which control id a widget's signal stands for.
struct Hook {
    PLAT_DIALOG* d;
    int id;
};

void on_clicked(GtkWidget*, gpointer p)
{
    Hook* h = static_cast<Hook*>(p);
    send_command(h->d, h->id);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer p)
{
    PLAT_DIALOG* d = static_cast<PLAT_DIALOG*>(p);
    // The window's close button acts as a click on control 2. If that control is absent or
    // disabled, the request is ignored and the dialog stays open.
    GtkWidget* cancel = control(d, 2);
    if (cancel && gtk_widget_get_sensitive(cancel)) send_command(d, 2);
    return TRUE;  // the window closes only through dlg_end
}

// Touches GTK directly instead of through on_ui, so it belongs on the UI thread. Returns the value
// given to gtk_end.
int gtk_run_modal(const DLG_TEMPLATE* t, DialogProc proc, void* user)
{
    PLAT_DIALOG d;
    d.proc = proc;
    d.user = user;
    d.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(d.window), utf8(t->caption).c_str());
    gtk_window_set_resizable(GTK_WINDOW(d.window), FALSE);
    gtk_window_set_position(GTK_WINDOW(d.window), GTK_WIN_POS_CENTER);
    gtk_window_set_modal(GTK_WINDOW(d.window), TRUE);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, px_x(t->w), px_y(t->h));
    gtk_container_add(GTK_CONTAINER(d.window), fixed);
    // Sized once up front: the signal handlers keep pointers to the elements, and growing the
    // vector would move them.
    std::vector<Hook> hooks(size_t(t->count));
    for (int i = 0; i < t->count; ++i) {
        const DLG_ITEM& it = t->items[i];
        std::string text = utf8(it.text);
        GtkWidget* w = nullptr;
        hooks[size_t(i)] = {&d, it.id};
        switch (it.kind) {
        case DLG_GROUP: w = gtk_frame_new(text.empty() ? nullptr : text.c_str()); break;
        case DLG_EDIT:
            w = gtk_entry_new();
            // The initial text goes in before the handler is connected, so it raises no command.
            gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
            g_signal_connect(w, "changed", G_CALLBACK(on_clicked), &hooks[size_t(i)]);
            break;
        case DLG_BUTTON:
        case DLG_DEFBUTTON:
            w = gtk_button_new_with_label(text.c_str());
            g_signal_connect(w, "clicked", G_CALLBACK(on_clicked), &hooks[size_t(i)]);
            if (it.kind == DLG_DEFBUTTON) {
                gtk_widget_set_can_default(w, TRUE);
                gtk_window_set_default(GTK_WINDOW(d.window), w);
            }
            break;
        case DLG_PROGRESS: w = gtk_progress_bar_new(); break;
        default:
            w = gtk_label_new(text.c_str());
            gtk_label_set_xalign(GTK_LABEL(w), it.align == DLG_RIGHT ? 1.0f : it.align == DLG_CENTER ? 0.5f : 0.0f);
            gtk_label_set_line_wrap(GTK_LABEL(w), TRUE);
            break;
        }
        gtk_widget_set_size_request(w, px_x(it.w), px_y(it.h));
        gtk_fixed_put(GTK_FIXED(fixed), w, px_x(it.x), px_y(it.y));
        // Items with id 0 cannot be looked up later; if an id repeats, the last item wins.
        if (it.id) d.controls[it.id] = w;
    }
    g_signal_connect(d.window, "delete-event", G_CALLBACK(on_delete), &d);
    d.loop = g_main_loop_new(nullptr, FALSE);
    d.initialising = true;
    gtk_widget_show_all(d.window);
    proc(&d, DLG_MSG_INIT, 0, user);
    d.initialising = false;
    // The INIT handler may already have ended the dialog. Quitting a loop that is not yet running
    // has no effect on a later run, so the loop must not be entered then.
    if (!d.ended) g_main_loop_run(d.loop);
    g_main_loop_unref(d.loop);
    // The window goes before d and hooks leave scope, since its signal handlers point into both;
    // pending events are then drained so that it disappears from the screen.
    gtk_widget_destroy(d.window);
    while (gtk_events_pending()) gtk_main_iteration();
    return d.result;
}

void gtk_end(PLAT_DIALOG* d, int result)
{
    on_ui([&] {
        // The first result wins; later calls change nothing.
        if (d->ended) return;
        d->ended = true;
        d->result = result;
        if (g_main_loop_is_running(d->loop)) g_main_loop_quit(d->loop);
    });
}

void gtk_set_caption(PLAT_DIALOG* d, const char16_t* text)
{
    // Converted on the calling thread; capturing s by reference is fine because on_ui returns only
    // after the lambda has run.
    std::string s = utf8(text);
    on_ui([&] { gtk_window_set_title(GTK_WINDOW(d->window), s.c_str()); });
}

void gtk_set_text(PLAT_DIALOG* d, int id, const char16_t* text)
{
    std::string s = utf8(text);
    on_ui([&] {
        GtkWidget* w = control(d, id);
        if (!w) return;
        if (GTK_IS_ENTRY(w)) {
            gtk_entry_set_text(GTK_ENTRY(w), s.c_str());
        } else if (GTK_IS_LABEL(w)) {
            gtk_label_set_text(GTK_LABEL(w), s.c_str());
        } else if (GTK_IS_BUTTON(w)) {
            gtk_button_set_label(GTK_BUTTON(w), s.c_str());
        }
    });
}

void gtk_get_text(PLAT_DIALOG* d, int id, char16_t* out, int cap)
{
    // Without room for even the terminator, nothing is written.
    if (cap <= 0) return;
    std::string s;
    on_ui([&] {
        GtkWidget* w = control(d, id);
        // Other widget kinds and unknown ids leave s empty, so the caller receives an empty
        // string.
        if (w && GTK_IS_ENTRY(w)) s = gtk_entry_get_text(GTK_ENTRY(w));
        else if (w && GTK_IS_LABEL(w)) s = gtk_label_get_text(GTK_LABEL(w));
    });
    std::u16string t = fs_utf8_to_utf16(s);
    // Truncates to leave room for the terminator: with cap 4, "hello" becomes "hel" plus the zero.
    size_t n = t.size() < size_t(cap - 1) ? t.size() : size_t(cap - 1);
    for (size_t i = 0; i < n; ++i) out[i] = t[i];
    out[n] = 0;
}

void gtk_enable(PLAT_DIALOG* d, int id, int enabled)
{
    on_ui([&] {
        if (GtkWidget* w = control(d, id)) gtk_widget_set_sensitive(w, enabled ? TRUE : FALSE);
    });
}

int gtk_is_enabled(PLAT_DIALOG* d, int id)
{
    int r = 0;
    on_ui([&] {
        GtkWidget* w = control(d, id);
        // An unknown id reports as disabled.
        r = w && gtk_widget_get_sensitive(w) ? 1 : 0;
    });
    return r;
}

void gtk_focus(PLAT_DIALOG* d, int id)
{
    on_ui([&] {
        if (GtkWidget* w = control(d, id)) gtk_widget_grab_focus(w);
    });
}

// The bar's range is kept in the widget's data.
void gtk_progress_range(PLAT_DIALOG* d, int id, int high)
{
    on_ui([&] {
        if (GtkWidget* w = control(d, id)) g_object_set_data(G_OBJECT(w), "range", GINT_TO_POINTER(high));
    });
}

void gtk_progress_pos(PLAT_DIALOG* d, int id, int pos)
{
    on_ui([&] {
        GtkWidget* w = control(d, id);
        if (!w) return;
        // A bar whose range was never set reads back as 0 and shows empty. With range 200,
        // position 50 gives 0.25; results outside 0 to 1 are clamped.
        int high = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "range"));
        double f = high > 0 ? double(pos) / double(high) : 0.0;
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w), f < 0 ? 0 : f > 1 ? 1 : f);
    });
}

int gtk_message_box(PLAT_DIALOG* owner, const char16_t* text, const char16_t* caption, uint32_t type)
{
    std::string t = utf8(text), c = utf8(caption);
    int answer = IDOK;
    on_ui([&] {
        GtkMessageType kind = GTK_MESSAGE_INFO;
        // The second hex digit of type picks the icon, the lowest one the set of buttons.
        switch (type & 0xF0) {
        case MB_ICONERROR: kind = GTK_MESSAGE_ERROR; break;
        case MB_ICONQUESTION: kind = GTK_MESSAGE_QUESTION; break;
        case MB_ICONWARNING: kind = GTK_MESSAGE_WARNING; break;
        default: break;
        }
        GtkWindow* parent = owner ? GTK_WINDOW(owner->window) : nullptr;
        // The text is passed through "%s" so that percent signs in it are not read as format
        // directives.
        GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, kind, GTK_BUTTONS_NONE, "%s", t.c_str());
        gtk_window_set_title(GTK_WINDOW(box), c.c_str());
        int def = IDOK;
        switch (type & 0xF) {
        case MB_YESNO:
            gtk_dialog_add_buttons(GTK_DIALOG(box), "_Yes", IDYES, "_No", IDNO, nullptr);
            def = (type & MB_DEFBUTTON2) ? IDNO : IDYES;
            break;
        case MB_OKCANCEL:
            gtk_dialog_add_buttons(GTK_DIALOG(box), "_OK", IDOK, "_Cancel", IDCANCEL, nullptr);
            def = (type & MB_DEFBUTTON2) ? IDCANCEL : IDOK;
            break;
        default: gtk_dialog_add_button(GTK_DIALOG(box), "_OK", IDOK); break;
        }
        gtk_dialog_set_default_response(GTK_DIALOG(box), def);
        int r = gtk_dialog_run(GTK_DIALOG(box));
        gtk_widget_destroy(box);
        // GTK's own response codes are negative, unlike the button ids. Closing the box therefore
        // counts as No, Cancel or OK, depending on the buttons shown.
        if (r == GTK_RESPONSE_DELETE_EVENT || r < 0) r = (type & 0xF) == MB_YESNO ? IDNO : (type & 0xF) == MB_OKCANCEL ? IDCANCEL : IDOK;
        answer = r;
    });
    return answer;
}

int gtk_browse_folder(PLAT_DIALOG* owner, const char16_t* title, const char16_t* initial, char16_t* out, int cap)
{
    std::string t = utf8(title), start;
    if (initial && initial[0]) fs_native_path(initial, &start);
    std::string chosen;
    on_ui([&] {
        GtkWindow* parent = owner ? GTK_WINDOW(owner->window) : nullptr;
        GtkWidget* chooser = gtk_file_chooser_dialog_new(t.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                         "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_ACCEPT,
                                                         nullptr);
        if (!start.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
        if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
            if (char* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
                // The name returned by GTK belongs to the caller, so it is copied and then freed.
                chosen = f;
                g_free(f);
            }
        }
        gtk_widget_destroy(chooser);
    });
    if (cap > 0) out[0] = 0;
    std::u16string engine;
    // Returns 2 when the user cancels, the path has no engine form, or it does not fit with its
    // terminator: cap 4 takes at most 3 units. out is already an empty string by then.
    if (chosen.empty() || !fs_engine_path(chosen, &engine) || engine.size() >= size_t(cap)) return 2;
    // Runs up to and including size() so that the terminator is copied too.
    for (size_t i = 0; i <= engine.size(); ++i) out[i] = engine.c_str()[i];
    return 0;
}

// Filled by position, so the order must match the fields of DLG_BACKEND.
const DLG_BACKEND k_gtk = {
    gtk_run_modal, gtk_end, gtk_set_caption, gtk_set_text, gtk_get_text, gtk_enable, gtk_is_enabled, gtk_focus,
    gtk_progress_range, gtk_progress_pos, gtk_message_box, gtk_browse_folder,
};

}  // namespace

const DLG_BACKEND* dlg_gtk_backend(int* argc, char*** argv)
{
    // Null when GTK cannot initialise, for example without a display, which lets the caller do
    // without this backend.
    if (!gtk_init_check(argc, argv)) return nullptr;
    // The calling thread becomes the UI thread, so this must be the one that later runs the
    // dialogs.
    g_ui_thread = g_thread_self();
    return &k_gtk;
}
