#pragma once

#include <QString>

#include <optional>

namespace kavrel {

// File open and save dialogs. A cancelled dialog answers nullopt.
class FileDialogs
{
public:
    struct Request
    {
        QString title;
        // "Description|pattern|Description|pattern", e.g.
        // "Kavrel files|*.KVR|All files|*.*".
        QString filter;
        // Appended when the chosen name has no extension, e.g. "KVR"; may be empty.
        QString defaultSuffix;
        // File name (or path) the dialog starts with; may be empty.
        QString initialPath;
        // Save dialogs only: ask before replacing an existing file.
        bool confirmOverwrite = true;
    };

    virtual ~FileDialogs() = default;
    virtual std::optional<QString> openFile(const Request& request) = 0;
    virtual std::optional<QString> saveFile(const Request& request) = 0;
};

} // namespace kavrel
