/*
 * Replaces an installed application directory with the contents of a gzip-compressed tar held in
 * memory. install_release_archive makes a temporary directory beside the target, unpack checks
 * each entry's path and links before writing it there, and swapDirectories renames the finished
 * tree into place. The installed tree is not touched until unpacking and the check for the
 * required file have succeeded, so an error before the swap leaves it as it was. These three
 * functions return an empty string on success and the reason on failure.
 */
#include "parlint/services/app_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace parlint::services {
namespace {

// Lets unique_ptr free the libarchive handle on each of unpack's early returns.
struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Splits an entry path into components that stay inside the tree, or nullopt.
std::optional<QStringList> safeComponents(const QString& path) {
  // Splitting drops empty parts and with them a leading slash, so an absolute path has to be
  // refused first. A NUL would cut the path short once it becomes a C string.
  if (path.startsWith(u'/') || path.contains(QChar(u'\0'))) return std::nullopt;
  QStringList out;
  for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
    if (part == QLatin1String(".")) continue;
    // Refused even where the path would end up inside, as in a/../b, so the result can be joined
    // to a root without being resolved. "./bin//x" gives [bin, x]; "." gives an empty list, which
    // means the root.
    if (part == QLatin1String("..")) return std::nullopt;
    out << part;
  }
  return out;
}

// A symlink target must resolve, relative to its own directory, inside the tree.
bool symlinkStaysInside(const QStringList& entry, const QString& target) {
  if (target.isEmpty() || target.startsWith(u'/')) return false;
  // For the entry a/b/link this starts at 2. The target ../../x takes it to 1, 0 and 1 and passes,
  // while ../../../x reaches -1 and is refused.
  qsizetype depth = entry.size() - 1;  // components of the link's directory
  for (const QString& part : target.split(u'/', Qt::SkipEmptyParts)) {
    if (part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      // Tested at each step, not at the end: from depth 1, ../../a/b climbs out yet finishes at
      // depth 1 again.
      if (--depth < 0) return false;
    } else {
      ++depth;
    }
  }
  return true;
}

// Prefers the UTF-8 name and falls back to the raw bytes in the local file name encoding. An empty
// result has no components, so unpack skips that entry.
QString entryName(archive_entry* e) {
  if (const char* u = archive_entry_pathname_utf8(e)) return QString::fromUtf8(u);
  if (const char* p = archive_entry_pathname(e)) return QFile::decodeName(p);
  return {};
}

QString unpack(const QByteArray& data, const QString& root) {
  std::unique_ptr<archive, ReadDeleter> in(archive_read_new());
  std::unique_ptr<archive, WriteDeleter> out(archive_write_disk_new());
  if (!in || !out) return QStringLiteral("archive reader unavailable");
  // Only gzip and tar are enabled, so other archive formats are not recognised and end in an
  // error.
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  // Entries are rewritten to absolute paths under the new root after our own
  // checks; the writer still refuses `..` and writing through symlinks.
  archive_write_disk_set_options(
      out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  // The reader works directly on the caller's buffer, so data must stay alive and unchanged until
  // unpack returns.
  if (archive_read_open_memory(in.get(), data.constData(), static_cast<size_t>(data.size())) != ARCHIVE_OK)
    return QStringLiteral("not a release archive: ") + QString::fromUtf8(archive_error_string(in.get()));

  int entries = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    // A warning still leaves a usable header; anything worse ends the unpacking.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
      return QStringLiteral("unreadable archive: ") + QString::fromUtf8(archive_error_string(in.get()));
    const QString name = entryName(entry);
    const auto parts = safeComponents(name);
    if (!parts) return QStringLiteral("archive entry leaves the application directory: ") + name;
    if (parts->isEmpty()) continue;  // the root itself

    const auto type = archive_entry_filetype(entry);
    if (const char* hard = archive_entry_hardlink(entry)) {
      // A hard link names its target from the archive root, not from the link's own directory, so
      // it gets the same check as an entry path and not the symlink one.
      const auto target = safeComponents(QString::fromUtf8(hard));
      if (!target || target->isEmpty())
        return QStringLiteral("archive hard link leaves the application directory: ") + name;
      // Made absolute because a relative target would be looked up from the process's working
      // directory.
      archive_entry_copy_hardlink(entry, QFile::encodeName(root + u'/' + target->join(u'/')).constData());
    } else if (type == AE_IFLNK) {
      const char* t = archive_entry_symlink(entry);
      if (!t || !symlinkStaysInside(*parts, QFile::decodeName(t)))
        return QStringLiteral("archive symlink points outside the application directory: ") + name;
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return QStringLiteral("unsupported archive entry type: ") + name;
    }
    // Built from the checked components and not from the raw name, so what was checked is what
    // gets written: ./bin/x becomes bin/x under the root.
    archive_entry_copy_pathname(entry, QFile::encodeName(root + u'/' + parts->join(u'/')).constData());
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);  // never setuid/setgid/sticky

    if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
      return QStringLiteral("cannot unpack ") + name + QStringLiteral(": ") +
             QString::fromUtf8(archive_error_string(out.get()));
    const void* buf = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int d = ARCHIVE_OK;
    // Blocks carry their own offset, so gaps in sparse files survive. An entry without data yields
    // ARCHIVE_EOF at once.
    while ((d = archive_read_data_block(in.get(), &buf, &size, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(out.get(), buf, size, offset) != ARCHIVE_OK)
        return QStringLiteral("cannot write ") + name + QStringLiteral(": ") +
               QString::fromUtf8(archive_error_string(out.get()));
    }
    // The loop stops on any status but OK, and only ARCHIVE_EOF means that the entry's data was
    // complete.
    if (d != ARCHIVE_EOF)
      return QStringLiteral("truncated archive entry ") + name + QStringLiteral(": ") +
             QString::fromUtf8(archive_error_string(in.get()));
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
      return QStringLiteral("cannot finish ") + name + QStringLiteral(": ") +
             QString::fromUtf8(archive_error_string(out.get()));
    ++entries;
  }
  // Closing applies directory permissions and times that the writer had put off, so it must
  // succeed before the tree counts as unpacked.
  if (archive_write_close(out.get()) != ARCHIVE_OK)
    return QStringLiteral("cannot finish unpacking: ") + QString::fromUtf8(archive_error_string(out.get()));
  if (entries == 0) return QStringLiteral("the release archive is empty");
  return {};
}

// Both paths must be on the same file system, since rename cannot cross from one to another; the
// caller ensures this by creating the fresh tree beside the installed one.
QString swapDirectories(const QString& installed, const QString& fresh) {
  const QByteArray a = QFile::encodeName(installed), b = QFile::encodeName(fresh);
  // A first install has nothing to exchange, so a plain rename is enough.
  if (!QFileInfo::exists(installed)) {
    if (std::rename(b.constData(), a.constData()) == 0) return {};
    return QStringLiteral("cannot move the new version in place: ") + QString::fromLocal8Bit(std::strerror(errno));
  }
#ifdef RENAME_EXCHANGE
  // One atomic step: the old tree ends up at the temporary path.
  if (renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0) return {};
  // These two codes mean that the exchange is not supported here and lead to the fallback below;
  // any other error is final.
  if (errno != EINVAL && errno != ENOSYS)
    return QStringLiteral("cannot swap in the new version: ") + QString::fromLocal8Bit(std::strerror(errno));
#endif
  // File systems without the atomic exchange: two renames, undone on failure.
  const QByteArray aside = a + ".previous";
  // If a non-empty directory already has the ".previous" name, this rename fails and the installed
  // tree stays in place.
  if (std::rename(a.constData(), aside.constData()) != 0)
    return QStringLiteral("cannot move the installed version aside: ") + QString::fromLocal8Bit(std::strerror(errno));
  if (std::rename(b.constData(), a.constData()) != 0) {
    // Read before the rollback, whose own rename may overwrite errno.
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    std::rename(aside.constData(), a.constData());
    return QStringLiteral("cannot move the new version in place: ") + why;
  }
  std::rename(aside.constData(), b.constData());  // so the temporary directory cleans it up
  return {};
}

}  // namespace

QString install_release_archive(const QByteArray& archive, const QString& installDir, const QString& requiredFile) {
  QFileInfo info(installDir);
  // Resolves a symlinked install path, so the real directory is replaced and the link keeps
  // pointing at it.
  const QString target = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
  if (target.isEmpty() || target == QLatin1String("/")) return QStringLiteral("no application directory to replace");
  const QString parent = QFileInfo(target).path();
  // For /opt/app this is /opt/.app.update- plus six random characters. Sharing the parent
  // directory keeps the later rename on one file system.
  QTemporaryDir fresh(parent + QStringLiteral("/.") + QFileInfo(target).fileName() + QStringLiteral(".update-XXXXXX"));
  if (!fresh.isValid())
    return QStringLiteral("cannot create a directory beside the application: ") + fresh.errorString();

  // Returning here destroys `fresh`, which also deletes a partly unpacked tree.
  if (QString why = unpack(archive, fresh.path()); !why.isEmpty()) return why;

  if (!requiredFile.isEmpty()) {
    const auto parts = safeComponents(requiredFile);
    const QFileInfo exe(fresh.path() + u'/' + (parts ? parts->join(u'/') : QString()));
    if (!parts || parts->isEmpty() || !exe.isFile() || !exe.isExecutable())
      return QStringLiteral("the release archive has no executable ") + requiredFile;
  }
  // Keep the directory's own permissions (the temporary one starts as 0700).
  struct stat st {};
  // Done before the swap, so the new tree never goes live with the temporary directory's narrow
  // permissions.
  if (::stat(QFile::encodeName(target).constData(), &st) == 0)
    ::chmod(QFile::encodeName(fresh.path()).constData(), st.st_mode & 07777);
  else
    ::chmod(QFile::encodeName(fresh.path()).constData(), 0755);

  return swapDirectories(target, fresh.path());  // `fresh` then removes whatever it holds
}

}  // namespace parlint::services
