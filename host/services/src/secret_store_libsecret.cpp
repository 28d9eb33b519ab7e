// The Secret Service through libsecret. Only the default collection is used, and only while it
// is unlocked: every call that could make the keyring ask the user (unlocking, creating a
// collection) is avoided, since a prompt nobody answers would hang the caller.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "parlint/services/secret_store.h"

#include <QLoggingCategory>

#include <memory>

Q_LOGGING_CATEGORY(lcSecrets, "parlint.secrets")

namespace parlint::services {
namespace {

// std::unique_ptr skips its deleter for a null pointer, so this and the deleters below never have
// to handle null.
struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
struct GHashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
// Drops the reference on each item as well as the list nodes, so an item pointer taken from the
// list is borrowed and must not outlive the list's owner.
struct GListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// The schema name and both attribute names decide which items are found again: changing any of
// them leaves secrets that are already stored out of reach. The zero-initialised rest of
// `attributes` ends the list, and the static is built once even when several workers arrive
// together.
const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema out{};
    out.name = "com.dorn.parlint.beta.Secret";
    out.flags = SECRET_SCHEMA_NONE;
    out.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
    out.attributes[1] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return out;
  }();
  return &s;
}

// Logs why (an operation and the bus's error text; never a secret) and gives the failure text.
Failure failed(const char* operation, GError* raw, const QString& message = kSecretStoreUnavailable) {
  // Takes ownership of `raw`, so a caller must not use or free its error afterwards. Null is
  // allowed, and then the failure text is logged in place of a bus error.
  const std::unique_ptr<GError, GErrorFree> error(raw);
  qCWarning(lcSecrets).noquote() << QStringLiteral("secret %1 failed: %2")
                                        .arg(QLatin1String(operation),
                                             error ? QString::fromUtf8(error->message) : message);
  return Failure{message};
}

// Anything but a clear boolean answer counts as locked. When the call itself fails, `error` is set
// too, so the caller has to look at the error before the result to tell an unanswering keyring
// from a locked one.
bool collection_locked(SecretCollection* collection, GError** error) {
  // Asked afresh: a cached property may be stale when no loop runs on this thread.
  GVariant* reply = g_dbus_proxy_call_sync(G_DBUS_PROXY(collection), "org.freedesktop.DBus.Properties.Get",
                                           g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"),
                                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error);
  if (!reply) return true;
  GVariant* boxed = nullptr;
  g_variant_get(reply, "(v)", &boxed);
  const bool locked =
      boxed && g_variant_is_of_type(boxed, G_VARIANT_TYPE_BOOLEAN) ? g_variant_get_boolean(boxed) : true;
  if (boxed) g_variant_unref(boxed);
  g_variant_unref(reply);
  return locked;
}

class SecretServiceStore final : public SecretStore {
 public:
  explicit SecretServiceStore(QString application) : application_(std::move(application).toUtf8()) {}

  Status store(const QString& name, const QString& secret) override {
    auto collection = unlocked_collection("store");
    // unlocked_collection has already logged the cause, so only its text is carried over into this
    // method's result type.
    if (!collection.ok()) return Failure{collection.error()};
    const std::unique_ptr<GHashTable, GHashTableUnref> attributes(attributes_for(name));
    const std::unique_ptr<SecretValue, SecretValueUnref> value(
        secret_value_new(secret.toUtf8().constData(), -1, "text/plain"));
    const QByteArray label = "Parlint " + name.toUtf8();
    GError* error = nullptr;
    // REPLACE makes a second store under the same name overwrite the item with the same attributes
    // instead of adding a duplicate. The label plays no part in lookups; find matches on the
    // attributes.
    GObjectPtr<SecretItem> item(secret_item_create_sync(collection.value().get(), schema(), attributes.get(),
                                                        label.constData(), value.get(), SECRET_ITEM_CREATE_REPLACE,
                                                        nullptr, &error));
    if (!item) return failed("store", error);
    return Done{};
  }

  Result<std::optional<QString>> load(const QString& name) override {
    auto collection = unlocked_collection("load");
    if (!collection.ok()) return Failure{collection.error()};
    auto items = find(collection.value().get(), name, "load");
    if (!items.ok()) return Failure{items.error()};
    GList* list = items.value().get();
    // An empty GList is a null pointer, and finding nothing is a success without a value.
    if (!list) return std::optional<QString>();
    auto* item = static_cast<SecretItem*>(list->data);
    GError* error = nullptr;
    // The search returns items without their secrets, so the secret is fetched here before
    // secret_item_get_secret can hand it out.
    if (!secret_item_load_secret_sync(item, nullptr, &error)) return failed("load", error);
    const std::unique_ptr<SecretValue, SecretValueUnref> value(secret_item_get_secret(item));
    if (!value) return failed("load", nullptr);
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::optional<QString>(QString::fromUtf8(bytes, static_cast<qsizetype>(length)));
  }

  Status clear(const QString& name) override {
    auto collection = unlocked_collection("clear");
    if (!collection.ok()) return Failure{collection.error()};
    auto items = find(collection.value().get(), name, "clear");
    if (!items.ok()) return Failure{items.error()};
    // Deletes all matches, while load reads just the first. A failure ends the loop with earlier
    // items already gone; calling again picks up what remains.
    for (GList* l = items.value().get(); l; l = l->next) {
      GError* error = nullptr;
      if (!secret_item_delete_sync(static_cast<SecretItem*>(l->data), nullptr, &error)) return failed("clear", error);
    }
    return Done{};
  }

 private:
  using Collection = std::unique_ptr<SecretCollection, GObjectUnref>;
  using Items = std::unique_ptr<GList, GListFree>;

  // The caller owns the table. It holds its own copies of the strings, so the temporary UTF-8 name
  // may end with this statement; the final null closes the argument list.
  GHashTable* attributes_for(const QString& name) const {
    return secret_attributes_build(schema(), "application", application_.constData(), "name", name.toUtf8().constData(),
                                   nullptr);
  }

  // The gate that store, load and clear pass before touching an item. It runs on each call, so a
  // keyring locked since the last one is noticed. A null collection without an error means no
  // default one exists, which is why the error is tested first.
  Result<Collection> unlocked_collection(const char* operation) {
    GError* error = nullptr;
    GObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error));
    if (!service) return failed(operation, error);
    Collection collection(secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                                           SECRET_COLLECTION_NONE, nullptr, &error));
    if (error) return failed(operation, error);
    // Creating one would ask the user for a password.
    if (!collection) return failed(operation, nullptr, kSecretStoreUnavailable);
    const bool locked = collection_locked(collection.get(), &error);
    if (error) return failed(operation, error);
    if (locked) return failed(operation, nullptr, kSecretStoreLocked);
    return collection;
  }

  Result<Items> find(SecretCollection* collection, const QString& name, const char* operation) {
    const std::unique_ptr<GHashTable, GHashTableUnref> attributes(attributes_for(name));
    GError* error = nullptr;
    // No SECRET_SEARCH_UNLOCK: a locked item stays locked rather than prompt.
    Items items(
        secret_collection_search_sync(collection, schema(), attributes.get(), SECRET_SEARCH_ALL, nullptr, &error));
    if (error) return failed(operation, error);
    return items;
  }

  QByteArray application_;
};

}  // namespace

std::unique_ptr<SecretStore> make_secret_service_store(const QString& application) {
  return std::make_unique<SecretServiceStore>(application);
}

}  // namespace parlint::services
