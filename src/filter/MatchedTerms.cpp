// The matched terms of the page's rows and where they are shown.
#include "MatchedTerms.h"

#include <algorithm>

#include "standalones.h"

namespace {

// Works out why one article matched: which include terms it satisfies, where they stand in its
// fields, and which of them the row leaves unseen. Find fills a RowMatches with the spans each
// field wants highlighted, the field's markup is then made with the Highlights that In hands out,
// and AppendNote compares the spans with what was shown. It must therefore run last. The row holds
// only pointers to the terms, so their owner must outlive that call.
const char* const kFieldNames[] = {"title", "description", "creator"};

// Bytes of a field searched for highlights: as much as its markup can show,
// and a term more. A shown character of a creator is at most an entity of
// forty bytes.
size_t SearchedBytes(ArticleField field) {
    switch (field) {
        case ArticleField::Title: return kMaxTitleShown;
        case ArticleField::Description: return kMaxDescriptionRead;
        case ArticleField::Creator: return kMaxCreatorShown * 40;
    }
    return 0;
}

std::string_view FieldOf(const Article& article, ArticleField field) {
    switch (field) {
        case ArticleField::Title: return article.title;
        case ArticleField::Description: return article.description;
        case ArticleField::Creator: return article.creator;
    }
    return {};
}

// The binary search needs shown sorted and without overlaps; spans may come in any order. Ends are
// exclusive: for span 5 to 9 and shown 0 to 5 and 8 to 12, the first is skipped (5 <= 5) and the
// second overlaps (8 < 9).
bool Overlaps(const std::vector<TextSpan>& spans, const std::vector<TextSpan>& shown) {
    for (const TextSpan& span : spans) {
        const auto after = std::lower_bound(shown.begin(), shown.end(), span.begin,
                                            [](const TextSpan& s, size_t at) { return s.end <= at; });
        if (after != shown.end() && after->begin < span.end) return true;
    }
    return false;
}

}  // namespace

Highlights* RowMatches::In(ArticleField field) {
    Field& f = fields[static_cast<int>(field)];
    return f.searched ? &f.highlights : nullptr;
}

void RowMatches::AppendNote(std::string& out) const {
    // Gathered over all fields first, so a term highlighted in one field is not noted for another.
    std::vector<bool> shown(terms.size(), false);
    for (const Field& f : fields)
        for (size_t t = 0; f.searched && t < terms.size(); ++t)
            if (!shown[t]) shown[t] = Overlaps(f.spans[t], f.highlights.shown);
    // In the order the row shows them.
    const ArticleField order[] = {ArticleField::Title, ArticleField::Creator, ArticleField::Description};
    bool any = false;
    for (ArticleField field : order) {
        const Field& f = fields[static_cast<int>(field)];
        bool named = false;
        for (size_t t = 0; f.searched && t < terms.size(); ++t) {
            if (shown[t] || !f.found[t]) continue;
            // Terms a and b in the title and c in the description give "matched in title: a, b;
            // matched in description: c".
            out += named ? ", " : any ? "; matched in " : "matched in ";
            if (!named) {
                out += kFieldNames[static_cast<int>(field)];
                out += ": ";
            }
            AppendPlainText(out, terms[t]->typed);
            named = any = true;
        }
    }
}

MatchedTerms::MatchedTerms(const FilterSettings& settings_)
    : settings(settings_), include(settings.include) {}

void MatchedTerms::Find(const Article& article, bool whole, RowMatches& row) const {
    std::string_view searched[3];
    const size_t count = SearchedFields(article, settings, searched);
    row.terms = include.TermsOf(include.SatisfiedAlternatives(searched, count));
    // Same order as ArticleField, which the loop's index is cast to.
    const bool isSearched[] = {settings.title, settings.description, settings.creator};
    size_t longestTerm = 0;
    for (const FilterExpression::Term* term : row.terms)
        longestTerm = std::max(longestTerm, term->folded.size());
    FoldedText folded;
    for (int f = 0; f < 3; ++f) {
        RowMatches::Field& field = row.fields[f];
        const auto which = static_cast<ArticleField>(f);
        field.searched = !row.terms.empty() && isSearched[f] && (whole || which == ArticleField::Title);
        // Reset before the searched test, so a reused row keeps nothing from its previous article.
        field.highlights.wanted.clear();
        field.highlights.shown.clear();
        field.spans.assign(row.terms.size(), {});
        field.found.assign(row.terms.size(), false);
        if (!field.searched) continue;
        const std::string_view text = FieldOf(article, which);
        // The extra length lets a term that starts near the end of the shown part be found whole.
        const std::string_view window = text.substr(0, SearchedBytes(which) + longestTerm);
        folded.Assign(window);
        std::vector<TextSpan>& wanted = field.highlights.wanted;
        for (size_t t = 0; t < row.terms.size(); ++t) {
            folded.Find(row.terms[t]->folded, field.spans[t]);
            // A term found only past the window has no span but still counts as found, so the note
            // can name it.
            field.found[t] = !field.spans[t].empty() ||
                             (window.size() < text.size() && TermFound(text, *row.terms[t]));
            wanted.insert(wanted.end(), field.spans[t].begin(), field.spans[t].end());
        }
        // One span for each run of highlighted bytes.
        std::sort(wanted.begin(), wanted.end(),
                  [](const TextSpan& a, const TextSpan& b) { return a.begin < b.begin; });
        size_t kept = 0;
        for (const TextSpan& span : wanted) {
            // Touching spans merge too: 2 to 5, 5 to 8 and 7 to 9 become 2 to 9. Only wanted is
            // merged; the spans per term stay intact for AppendNote.
            if (kept > 0 && span.begin <= wanted[kept - 1].end)
                wanted[kept - 1].end = std::max(wanted[kept - 1].end, span.end);
            else
                wanted[kept++] = span;
        }
        wanted.resize(kept);
    }
}
