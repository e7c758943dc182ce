// Filtering the archive into the list of articles shown on the page.
#include "ArticleFilter.h"

bool operator==(const FilterSettings& a, const FilterSettings& b) {
    return a.title == b.title && a.description == b.description && a.creator == b.creator &&
           a.include == b.include && a.reject == b.reject;
}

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

ArticleMatcher::ArticleMatcher(const FilterSettings& settings_)
    : settings(settings_),
      include(settings.include),
      reject(settings.reject),
      rejecting(!settings.reject.empty()),
      needText(!include.IsEmpty() || rejecting) {}

bool ArticleMatcher::Shows(const Article& article) {
    // The expressions have no side effects, so skipping disabled articles
    // first changes nothing but the time taken.
    if (article.state != "enabled") return false;
    if (needText) {
        text.clear();
        AppendSearchText(text, article, settings);
    }
    if (!include.Matches(text)) return false;
    return !(rejecting && reject.Matches(text));
}
