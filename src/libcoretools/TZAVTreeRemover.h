#pragma once

#include <QString>

// Removes a folder with what it holds, for TZAVDir::RemoveDir and TZAVTools::RemoveDir. Symbolic
// links are removed as links and never followed, so nothing outside the folder is touched.
class TZAVTreeRemover
{
public:
    struct TOptions {
        bool withHidden = false;   // hidden entries are removed too; otherwise they stay
        bool writableOnly = false; // entries that are not readable and writable stay
    };

    // True when the folder path is gone afterwards; false for an empty or missing path, a plain
    // file, or a folder that kept some of its entries. A path that is a link to a folder loses
    // the link only.
    static bool Remove(const QString& path, const TOptions& options);

private:
    static void Empty(const QString& folder, const TOptions& options);
};
