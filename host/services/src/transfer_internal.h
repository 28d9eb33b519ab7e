#pragma once

// What the in-memory upload and the upload relay share: the form on the wire, progress,
// cancellation and the answer's meaning.

#include "parlint/services/transfers.h"

#include <QIODevice>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace parlint::services::internal {

// Registers a transfer by its id while it lives, so cancel_transfer can reach its reply on
// whatever thread it runs; a cancel that came first aborts the reply as soon as it is attached.
class TrackedTransfer {
 public:
  explicit TrackedTransfer(const TransferHooks& hooks);
  ~TrackedTransfer();
  TrackedTransfer(const TrackedTransfer&) = delete;
  TrackedTransfer& operator=(const TrackedTransfer&) = delete;

  void attach(QNetworkReply* reply);

 private:
  QString id_;
};

// The form read front to back: head, the file's bytes as `file` yields them, tail. `file` may
// still be receiving; a file that goes away before its last byte fails the read, so the request
// fails rather than sending a cut form.
class FormBody : public QIODevice {
 public:
  FormBody(const UploadForm& form, QIODevice* file, qint64 fileSize, QObject* parent = nullptr);
  bool isSequential() const override { return true; }
  qint64 size() const override;
  qint64 bytesAvailable() const override;
  bool atEnd() const override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray head_;
  QByteArray tail_;
  QPointer<QIODevice> file_;
  qint64 fileSize_;
  qint64 position_ = 0;  // bytes handed out of the whole form
};

// Posts the form with `file` (fileSize bytes) streamed into it; the body is parented to the reply.
QNetworkReply* post_form(TransferClient& client, const UploadForm& form, QIODevice* file, qint64 fileSize,
                         const TransferHooks& hooks);

// The upload's outcome from its finished reply.
Status upload_outcome(QNetworkReply* reply);

}  // namespace parlint::services::internal
