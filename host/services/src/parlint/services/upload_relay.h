#pragma once

#include "parlint/services/result.h"
#include "parlint/services/transfers.h"

#include <QString>

#include <chrono>
#include <memory>

namespace parlint::services {

class RelayServer;

// Carries a file from the page to its presigned form post without passing through the bridge:
// the page posts the file's bytes to a one-use address on 127.0.0.1 and the relay streams them
// into the form post as they arrive, never holding the whole file.
//
// Only a request that brings a live ticket, comes from the page's own origin, names the relay as
// its host and announces exactly the ticket's size is forwarded; anything else is refused and
// closed. A ticket is taken by the first request that names it, whatever comes of it.
//
// Runs on a thread of its own; every method may be called from any thread.
class UploadRelay {
 public:
  static constexpr std::chrono::milliseconds kTicketLifetime{30000};

  explicit UploadRelay(QString pageOrigin, TransferOptions options = default_transfer_options(),
                       std::chrono::milliseconds ticketLifetime = kTicketLifetime);
  ~UploadRelay();
  UploadRelay(const UploadRelay&) = delete;
  UploadRelay& operator=(const UploadRelay&) = delete;

  // Binds a free port of 127.0.0.1; false when none can be had. The port is kept until the
  // relay ends, so the page's policy can name it and no other program can take it meanwhile.
  bool listen();
  // "http://127.0.0.1:<port>", empty before listen.
  QString origin() const;

  // A one-use address for posting the `size` bytes of the file `form` is built around. Progress
  // and cancel_transfer follow `hooks` from the moment the ticket exists.
  Result<QString> open_ticket(const UploadForm& form, qint64 size, const TransferHooks& hooks = {});

 private:
  std::unique_ptr<RelayServer> server_;
};

}  // namespace parlint::services
