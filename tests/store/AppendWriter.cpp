// The writer of the save kill test: loads the archive given and saves it
// after each step of the record sequence, until it is killed.
#include <cstdio>

#include "AppendRecords.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    ArticleList list;
    const LoadResult loaded = list.Load(argv[1], LastLine::DropTorn);
    if (loaded.status != LoadStatus::Loaded && loaded.status != LoadStatus::Missing) return 3;
    for (int n = list.GetCount();; ++n) {
        append_test::Step(list, n);
        const FileResult saved = list.Save(argv[1]);
        if (!saved) {
            std::fprintf(stderr, "%s\n", saved.error.c_str());
            return 4;
        }
    }
}
