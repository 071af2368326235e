#pragma once

#include <QString>
#include <QStringList>

namespace kavrel {

// Converts a filter in the "Description|pattern|Description|pattern" form the
// logic uses into the name filters of a Qt file dialog, for example
// "Kavrel files|*.KVR|All files|*.*" into "Kavrel files (*.KVR)" and
// "All files (*)". Several patterns of one entry are separated by ';'. A
// trailing description without a pattern gets "*". "*.*" means every file.
QStringList qtNameFilters(const QString& filter);

// The default suffix without its leading dot ("KVR" for ".KVR").
QString plainSuffix(const QString& suffix);

} // namespace kavrel
