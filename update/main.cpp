// The updater's entry: GTK dialogs when a display is there and no script was asked for.
#include "platform/dialog.h"
#include "update/update_app.h"
#ifdef ZEM_HAVE_GTK
#include "platform/gtk/dialog_gtk.h"
#endif

int main(int argc, char** argv)
{
#ifdef ZEM_HAVE_GTK
    if (!dlg_script_requested()) dlg_use_backend(dlg_gtk_backend(&argc, &argv));
#endif
    return upd_app_main(argc, argv);
}
