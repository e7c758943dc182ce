// Modal dialogs ended from outside: the toolkit's through EndModal, GTK's
// message boxes with the response a closed window gives.
#include "DialogEnd.h"

#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>

void CancelModalDialog(wxDialog* dialog) {
    if (!dialog) return;
    if (wxDynamicCast(dialog, wxMessageDialog)) {
        // Runs in gtk_dialog_run, which the toolkit's EndModal cannot end.
        auto* widget = static_cast<GtkWidget*>(dialog->GetHandle());
        if (widget && GTK_IS_DIALOG(widget))
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
        return;
    }
    if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
}
