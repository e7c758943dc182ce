// Choosing the tray backend, and the backend for a desktop without any tray.
#include "TrayIcon.h"

#include "StatusNotifierTray.h"
#include "VornTaskBarIcon.h"

namespace {

class NoTray : public TrayIcon {
public:
    void ShowState(const wxIcon&, const wxString&) override {}
    void Remove() override {}
    bool Visible() const override { return false; }
    wxString Describe() const override {
        return wxT("This desktop has no notification area for Quillane's icon, so its windows "
                   "stay open; closing one minimises it. Use Quit to end Quillane.");
    }
};

}  // namespace

std::unique_ptr<TrayIcon> MakeTrayIcon(TrayListener& listener) {
    if (std::unique_ptr<TrayIcon> item = MakeStatusNotifierTray(listener)) return item;
    if (wxTaskBarIcon::IsAvailable()) return std::make_unique<XEmbedTray>(listener);
    return std::make_unique<NoTray>();
}
