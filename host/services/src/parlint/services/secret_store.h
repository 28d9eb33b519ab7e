#pragma once

#include "parlint/services/result.h"

#include <QString>
#include <memory>
#include <optional>

namespace parlint::services {

// Secrets kept for the signed-in user in the desktop's keyring (the Secret Service).
// Calls block on D-Bus: run them on a worker. Nothing here ever shows a prompt: a missing,
// locked or unanswering keyring is a failure, and the client keeps its own storage then.
// Secret values never reach the log.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual Status store(const QString& name, const QString& secret) = 0;
  // nullopt when nothing is stored under `name`.
  virtual Result<std::optional<QString>> load(const QString& name) = 0;
  // Removing what is not there succeeds.
  virtual Status clear(const QString& name) = 0;
};

// The Secret Service on the session bus, items labelled for `application` (the bundle id).
std::unique_ptr<SecretStore> make_secret_service_store(const QString& application);

// Failure texts (shown to nobody: the client falls back on them).
inline const QString kSecretStoreUnavailable = QStringLiteral("Anahtar zinciri kullanılamıyor.");
inline const QString kSecretStoreLocked = QStringLiteral("Anahtar zinciri kilitli.");

}  // namespace parlint::services
