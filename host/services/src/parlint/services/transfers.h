#pragma once

#include "parlint/services/result.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QWidget;

namespace parlint::services {

// The host's build settings define PARLINT_DEV_BUILD as 0 or 1 while this library only sees it
// in development builds: test its value, never whether it exists, or the layout differs.
struct TransferOptions {
#if defined(PARLINT_DEV_BUILD) && PARLINT_DEV_BUILD
  // Development against local object storage with a self-signed certificate:
  // https to a local development host skips certificate validation.
  bool acceptLocalSelfSignedCertificates = false;
#endif
};

// Development builds read PARLINT_DEV_ACCEPT_LOCAL_CERTS=1; release builds
// have no such option at all.
TransferOptions default_transfer_options();

// localhost, 127.0.0.1, ::1 and the names containers use to reach their host.
bool is_local_development_host(const QString& host);

// One HTTP client for one transfer.
class TransferClient {
 public:
  TransferClient(const QUrl& url, const TransferOptions& options);
  ~TransferClient();
  QNetworkAccessManager& manager();
  // Applies the certificate policy to a reply of this client.
  void watch(QNetworkReply* reply) const;

 private:
  std::unique_ptr<QNetworkAccessManager> manager_;
  bool relaxCertificates_ = false;
};

// Sent while a transfer that has an id moves bytes: {transferId, loaded, total}.
inline constexpr const char* kTransferProgressEvent = "parlint://transfer-progress";

// Progress and cancellation of one transfer the page asked for by id. Progress arrives on the
// transfer's own thread; cancel_transfer may come from any thread.
struct TransferHooks {
  QString id;  // empty: the transfer can't be cancelled
  std::function<void(qint64 done, qint64 total)> progress;
};

// Stops the running transfer with this id (or the one about to start); false when none is known.
bool cancel_transfer(const QString& id);

struct UploadRequest {
  QString url;
  QList<QPair<QString, QString>> fields;  // sent in this order, before the file
  QString fileName;
  QByteArray fileBytes;
};

// The multipart form around one file: every field, then the file part. The file's bytes go
// between `head` and `tail`, so a form can be sent while the bytes are still arriving.
struct UploadForm {
  QUrl url;
  QByteArray contentType;  // multipart/form-data with its boundary
  QByteArray head;
  QByteArray tail;
};

// Checks the address and the file's content type as every upload does and builds the form;
// fails with the upload's message for a bad address or content type.
Result<UploadForm> prepare_upload_form(const QString& url, const QList<QPair<QString, QString>>& fields,
                                       const QString& fileName);

// `fileBytes` as an array of integers 0-255, or the same bytes as a base64
// string; nullopt for anything else.
std::optional<QByteArray> decode_file_bytes(const QJsonValue& value);

// Whether `text` parses as a media type (type "/" subtype, optional parameters).
bool is_media_type(const QString& text);

// The name proposed in the save dialog: never a path, never a device name.
QString sanitize_file_name(const QString& name);

// Posts the multipart form: every field, then the file under `file`.
// Blocks the calling worker while its own event loop runs.
Status upload_presigned_post(const UploadRequest& request, const TransferOptions& options = {},
                             const TransferHooks& hooks = {});

// Shows the save dialog with the proposed name; the chosen path, nullopt when
// cancelled, or a failure when the dialog could not run.
using SaveFileChooser = std::function<Result<std::optional<QString>>(const QString& proposedName)>;

// The system save dialog, shown on the GUI thread whichever thread calls it,
// over the window `parent` returns (may be null or return null).
SaveFileChooser system_save_dialog(std::function<QWidget*()> parent = {});

// Validates the address, asks `choose` for the target (nullopt when the user
// cancelled), fetches the file and writes it atomically. Blocks the calling
// worker; the chooser is called from it.
Result<std::optional<QString>> download_attachment_to_path(const QString& url, const QString& fileName,
                                                           const SaveFileChooser& choose,
                                                           const TransferOptions& options = {},
                                                           const TransferHooks& hooks = {});

}  // namespace parlint::services
