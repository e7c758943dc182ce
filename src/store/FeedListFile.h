// FeedListFile: the feed list file ("User/feeds.txt") as a person may have
// edited it, with the lines that are no feed kept where they stood.
#pragma once

#include <string>
#include <vector>

#include "Article.h"
#include "SafeFile.h"

// Reads and writes the feed list through the list file format. A line that
// gives no feed record (a comment, a URL without a name, a line with more
// than one "|", an empty line) is not shown anywhere, but it is the user's:
// every writer of the feed list saves through here, and each such line goes
// back into the file unchanged, in front of the feed line it stood before.
class FeedListFile {
public:
    // Replaces feeds with the file's records, as ArticleList::Load does (same
    // statuses; lines with NUL bytes are damaged and dropped), and remembers
    // every other line.
    LoadResult Load(const std::string& path, ArticleList& feeds);

    // Writes feeds, sanitising the records in memory as ArticleList::Save
    // does, with the remembered lines in their places. A remembered line
    // whose feed has gone moves on to the next feed that is still there, or
    // to the end.
    FileResult Save(const std::string& path, ArticleList& feeds);

    // Line numbers (counted from 1) of the lines kept aside by the last Load.
    std::vector<int> KeptLineNumbers() const;

private:
    struct KeptLine {
        std::string text;
        int lineNumber;
        size_t before;  // index into loaded of the feed it stood before
    };
    std::vector<KeptLine> kept;
    ArticleList loaded;  // the records as loaded, to find them again at Save
};
