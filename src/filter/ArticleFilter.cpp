// Filtering the archive into the list of articles shown on the page.
#include "ArticleFilter.h"

bool operator==(const FilterSettings& a, const FilterSettings& b) {
    return a.title == b.title && a.description == b.description && a.creator == b.creator &&
           a.include == b.include && a.reject == b.reject;
}

size_t SearchedFields(const Article& article, const FilterSettings& settings,
                      std::string_view (&fields)[3]) {
    size_t count = 0;
    if (settings.title) fields[count++] = article.title;
    if (settings.description) fields[count++] = article.description;
    if (settings.creator) fields[count++] = article.creator;
    return count;
}

ArticleMatcher::ArticleMatcher(const FilterSettings& settings_)
    : settings(settings_),
      include(settings.include),
      reject(settings.reject),
      rejecting(!settings.reject.empty()),
      needFields(!include.IsEmpty() || rejecting) {}

bool ArticleMatcher::Shows(const Article& article) const {
    // The expressions have no side effects, so skipping disabled articles
    // first changes nothing but the time taken.
    if (article.state != "enabled") return false;
    std::string_view fields[3];
    const size_t count = needFields ? SearchedFields(article, settings, fields) : 0;
    if (!include.Matches(fields, count)) return false;
    return !(rejecting && reject.Matches(fields, count));
}

size_t ArticleMatcher::TermCount() const {
    if (!needFields) return 0;
    return include.TermCount() + (rejecting ? reject.TermCount() : 0);
}
