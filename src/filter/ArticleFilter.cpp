// Filtering the archive into the list of articles shown on the page.
#include "ArticleFilter.h"

#include "FilterExpression.h"

void AppendSearchText(std::string& out, const Article& article, const FilterSettings& settings) {
    if (settings.title) {
        out.push_back('|');
        AppendFolded(out, article.title);
    }
    if (settings.description) {
        out.push_back('|');
        AppendFolded(out, article.description);
    }
    if (settings.creator) {
        out.push_back('|');
        AppendFolded(out, article.creator);
    }
}

void FilterArticles(const ArticleList& archive, const FilterSettings& settings,
                    ArticleList& filtered) {
    filtered.Clear();
    // Parsed once for the whole archive; the empty reject expression is never
    // evaluated (evaluated, it would match everything).
    const FilterExpression include(settings.include);
    const bool rejecting = !settings.reject.empty();
    const FilterExpression reject(settings.reject);
    const bool needText = !include.IsEmpty() || rejecting;
    std::string text;  // one buffer for every article
    for (const Article& article : archive.Items()) {
        // The expressions have no side effects, so skipping disabled articles
        // first changes nothing but the time taken.
        if (article.state != "enabled") continue;
        if (needText) {
            text.clear();
            AppendSearchText(text, article, settings);
        }
        if (include.Count(text) == 0) continue;
        if (rejecting && reject.Count(text) != 0) continue;
        filtered.Append(article.link, article.title, article.description, article.creator,
                        article.state);
    }
}
