#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWebEngineUrlSchemeHandler>
#include <functional>
#include <optional>

namespace parlint {

// Where the built client lives inside the executable.
inline const QString client_resource_root = QStringLiteral(":/client");

// Maps a request path of the app origin to an embedded file, first hit wins:
// the path, the path + ".html", the path + "/index.html", then "/index.html".
// Paths that try to climb out of the root only get the page.
std::optional<QString> resolve_client_path(const QString& request_path,
                                           const std::function<bool(const QString&)>& is_file);

QByteArray mime_type_for(const QString& path);

// Every embedded client file, as absolute paths ("/index.html", "/assets/...").
QStringList embedded_client_files(const QString& root = client_resource_root);

// Serves the embedded client on the app scheme.
class ClientFileHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  ClientFileHandler(QString root, QByteArray content_security_policy, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;
  // Pages are served with `built_meta` (the policy element written at build time) replaced by
  // `served_meta`; a page without it fails to load rather than run under the wrong policy.
  void replace_page_policy(QByteArray built_meta, QByteArray served_meta);

 private:
  QString root_;
  QByteArray policy_;
  QByteArray built_meta_;
  QByteArray served_meta_;
};

}  // namespace parlint
