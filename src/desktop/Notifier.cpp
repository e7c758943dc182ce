// The notification of new matching articles through libnotify: one
// notification object for the whole run, so that each new one replaces the
// last, with the application's name, icon and desktop entry, and the page as
// its action.
#include "Notifier.h"

#include <algorithm>

#include <libnotify/notify.h>
#include <wx/app.h>
#include <wx/bitmap.h>

#include "AppIdentity.h"
#include "standalones.h"

namespace {

constexpr size_t kTitlesShown = 3;
constexpr const char* kShowArticles = "Show Articles";

// What a deferred choice needs; owned by the notifier, so a choice that
// comes due after it is gone finds it expired.
struct ChoiceLink {
    NotifierListener* listener;
};

// The listener hears the choice from an idle callback: it may end the
// program, which must not happen inside libnotify's signal handler.
void ActionChosen(NotifyNotification*, char*, gpointer data) {
    auto* link = static_cast<std::weak_ptr<ChoiceLink>*>(data);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer deferred) -> gboolean {
            auto* target = static_cast<std::weak_ptr<ChoiceLink>*>(deferred);
            if (auto alive = target->lock()) alive->listener->NotificationChosen();
            // The toolkit runs its idle work only when woken.
            wxWakeUpIdle();
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<ChoiceLink>(*link),
        [](gpointer deferred) { delete static_cast<std::weak_ptr<ChoiceLink>*>(deferred); });
}

void ForgetLink(gpointer data) { delete static_cast<std::weak_ptr<ChoiceLink>*>(data); }

bool ServiceAnswers() { return notify_get_server_info(nullptr, nullptr, nullptr, nullptr); }

struct Capabilities {
    bool markup = false;
    bool actions = false;
};

Capabilities AskCapabilities() {
    Capabilities has;
    GList* capabilities = notify_get_server_caps();
    for (GList* c = capabilities; c; c = c->next) {
        const std::string_view name = static_cast<const char*>(c->data);
        has.markup = has.markup || name == "body-markup";
        has.actions = has.actions || name == "actions";
    }
    g_list_free_full(capabilities, g_free);
    return has;
}

class LibnotifyNotifier : public Notifier {
public:
    explicit LibnotifyNotifier(NotifierListener& listener);
    ~LibnotifyNotifier() override;
    void TellNewMatches(int count, const std::vector<std::string>& titles) override;
    wxString Absence() const override;

private:
    void AddAction(const char* key);

    std::shared_ptr<ChoiceLink> link;
    NotifyNotification* notification = nullptr;
    // The picture sent along: a program run from its folder has no icon
    // installed for the server to find by name.
    wxBitmap picture;
    bool serviceAtStart = false;
};

LibnotifyNotifier::LibnotifyNotifier(NotifierListener& listener)
    : link(std::make_shared<ChoiceLink>(ChoiceLink{&listener})) {
    notify_init("Quillane");
    serviceAtStart = ServiceAnswers();
    picture = wxBitmap(ApplicationIcons().GetIcon(wxSize(64, 64)));
}

LibnotifyNotifier::~LibnotifyNotifier() {
    link.reset();
    if (notification) g_object_unref(notification);
}

void LibnotifyNotifier::AddAction(const char* key) {
    notify_notification_add_action(notification, key, kShowArticles, ActionChosen,
                                   new std::weak_ptr<ChoiceLink>(link), ForgetLink);
}

void LibnotifyNotifier::TellNewMatches(int count, const std::vector<std::string>& titles) {
    // Asked first, so that a session without a service costs one failed
    // call and no warning; a service that came since answers now.
    if (!ServiceAnswers()) return;
    const Capabilities has = AskCapabilities();
    std::string body;
    for (size_t i = 0; i < std::min(titles.size(), kTitlesShown); ++i) {
        if (i > 0) body += '\n';
        // Read as markup, a title shows as the text it is once escaped.
        if (has.markup) AppendPlainText(body, titles[i]);
        else body += titles[i];
    }
    const std::string summary = NewMatchesSummary(count);
    // The same object every time: libnotify then asks the server to replace
    // the notification it shows (replaces_id) instead of adding one.
    if (!notification)
        notification = notify_notification_new(summary.c_str(), body.c_str(), kApplicationId);
    else
        notify_notification_update(notification, summary.c_str(), body.c_str(), kApplicationId);
    notify_notification_set_hint(notification, "desktop-entry", g_variant_new_string(kApplicationId));
    if (picture.IsOk()) notify_notification_set_image_from_pixbuf(notification, picture.GetPixbuf());
    notify_notification_clear_actions(notification);
    // "default" is what a click on the notification invokes; where actions
    // show as buttons, one more reads "Show Articles".
    AddAction("default");
    if (has.actions) AddAction("show");
    GError* error = nullptr;
    if (!notify_notification_show(notification, &error)) g_error_free(error);
}

wxString LibnotifyNotifier::Absence() const {
    if (serviceAtStart) return wxString();
    return wxT("No notification service is on the session bus: new matching articles are told "
               "only by the tray icon. A service that starts later is used.");
}

}  // namespace

std::unique_ptr<Notifier> MakeNotifier(NotifierListener& listener) {
    return std::make_unique<LibnotifyNotifier>(listener);
}

std::string NewMatchesSummary(int count) {
    if (count == 1) return "1 new article matches";
    return std::to_string(count) + " new articles match";
}

