// The program name and class, and the application's icon drawn from its SVG
// (built into the program, so a portable folder needs no icon theme).
#include "AppIdentity.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/bmpbndl.h>

#include "AppIconSvg.h"

void NameTheProgram() { g_set_prgname(kApplicationId); }

void IdentifyTheWindows() {
    gdk_set_program_class(kApplicationId);
    // The toolkit sets the class again for each window it makes, from this.
    wxTheApp->SetAppDisplayName(kApplicationId);
    const wxIconBundle icons = ApplicationIcons();
    GList* list = nullptr;
    for (size_t i = 0; i < icons.GetIconCount(); ++i) {
        wxBitmap bitmap(icons.GetIconByIndex(i));
        list = g_list_append(list, bitmap.GetPixbuf());
    }
    // GTK takes its own references.
    gtk_window_set_default_icon_list(list);
    g_list_free(list);
}

wxIconBundle ApplicationIcons() {
    wxIconBundle icons;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const wxBitmap bitmap = wxBitmapBundle::FromSVG(kAppIconSvg, wxSize(size, size))
                                    .GetBitmap(wxSize(size, size));
        wxIcon icon;
        icon.CopyFromBitmap(bitmap);
        icons.AddIcon(icon);
    }
    return icons;
}
