#pragma once

#include <QByteArray>
#include <QString>

namespace parlint::services {

// Replaces the application directory `installDir` by the tree inside a
// gzip-compressed tar `archive` whose root is the directory's content.
// The new tree is unpacked beside the old one, checked (no entry may leave
// it; `requiredFile`, relative to the root, must be an executable file),
// then swapped in by rename; on any failure the installed tree is untouched.
// Returns an empty string on success, else the reason (for the log).
QString install_release_archive(const QByteArray& archive, const QString& installDir, const QString& requiredFile);

}  // namespace parlint::services
