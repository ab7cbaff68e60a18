#pragma once
// GTK 3 backend of the dialog service (platform/dialog.h). Linked only by the updater.
struct DLG_BACKEND;

// Initialises GTK; the backend, or null when no display can be opened.
const DLG_BACKEND* dlg_gtk_backend(int* argc, char*** argv);
