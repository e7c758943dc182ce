// ArticleCommands: what the article window asks of the configuration window,
// which owns the archive, the page's rows and the undo list.
#pragma once

#include <string_view>

#include <wx/string.h>

class htmlFrame;

class ArticleCommands {
public:
    // The page's links.
    // Disables the first article with this link and shows the page without
    // it; true when no article is left on the page.
    virtual bool DisableArticle(std::string_view link) = 0;
    // Enables the article disabled last, if any, and shows the page.
    virtual void UndoDisable() = 0;
    // Enables every article again.
    virtual void Recall() = 0;
    virtual void Fetch() = 0;
    // Shows and raises the configuration window.
    virtual void Configure() = 0;
    virtual void Quit() = 0;

    // What the window itself needs: the archive saved once the window is
    // put away, a log line, the page brought up to date when the window
    // gets the focus, whether a tray icon can bring the window back, and
    // when the user saw the page.
    virtual void SaveArchive() = 0;
    virtual void Log(wxString text) = 0;
    virtual void ArticlesFocused(const htmlFrame* window) = 0;
    virtual bool HasTray() const = 0;
    // The page was drawn while its window was shown and not minimised.
    virtual void PageSeen(const htmlFrame* window) = 0;
    // The window was closed or hidden (minimised, for want of a tray): what
    // the user saw on the page is no longer new.
    virtual void PagePutAway(const htmlFrame* window) = 0;

protected:
    ~ArticleCommands() = default;
};
