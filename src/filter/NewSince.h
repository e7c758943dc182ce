// NewSince: which archived articles arrived since the page was last looked
// at, and the file that keeps that between runs. The archive grows only at
// its end, so the new records are those from one position on.
#pragma once

#include <cstdint>
#include <string>

#include "Article.h"
#include "SafeFile.h"

// The boundary moves when the page is put away after the user saw it: what
// the page showed then is old from that moment. Rows that arrive while the
// page is open stay new until it is put away after they were drawn.
class NewSince {
public:
    // Records [Boundary(), count) of the archive are new.
    int Boundary() const { return boundary; }
    // When the page was last looked at (Unix time): when it was last put
    // away after being seen, or the start of a run that found no such time.
    int64_t LastLook() const { return lastLook; }

    // The boundary kept in the file at path: right after the article that
    // was archived last when the page was looked at (the file's second line,
    // its link; empty when the archive was empty then). A file that is
    // missing, not as written here, or names an article archive does not
    // hold makes every record of archive old, as of now.
    void Load(const std::string& path, const ArticleList& archive, int64_t now);
    // Writes the file, unless it holds this boundary and time already.
    FileResult Save(const std::string& path, const ArticleList& archive);

    // The page shown now was built from the archive's first count records.
    void PageBuilt(int count);
    // The page was drawn where the user could see it.
    void PageSeen();
    // The page was closed, hidden, or the program quits. Returns whether it
    // had been seen since it was last put away: then the records it showed
    // are old from now on.
    bool PageLeft(int64_t now);
    // The page goes before anyone could have read it (the program had shown
    // it on its own): what it showed stays new.
    void PageNotLookedAt() { seenUpTo = -1; }
    // count records were dropped from the archive's front.
    void Trimmed(int count);

private:
    int boundary = 0;
    int64_t lastLook = 0;
    int pageUpTo = 0;
    int seenUpTo = -1;  // -1: not seen since it was last put away
    std::string written;  // the file's bytes as last read or written
};

// when in the local time zone, as the page's "New since ..." line gives it:
// "Tue 08:12" up to six calendar days before now, "3 Mar 08:12" before that
// in the same year, "3 Mar 2023 08:12" in another year or after now.
std::string LookTimeText(int64_t when, int64_t now);
