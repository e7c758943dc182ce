// DialogEnd: ending a dialog that waits for the user when the session ends.
#pragma once

class wxDialog;

// Ends dialog, which runs modally, as if it was closed without an answer:
// its ShowModal returns wxID_CANCEL. A message box on GTK is GTK's own
// dialog, not the toolkit's, and ends through GTK.
void CancelModalDialog(wxDialog* dialog);
