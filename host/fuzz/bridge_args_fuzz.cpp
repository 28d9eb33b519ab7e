// The bridge's argument text, as the page sends it, through parsing and decoding against a
// command that takes every kind of argument.
#include "bridge.h"
#include "dispatcher.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace parlint;

namespace {

std::vector<ArgSpec> every_kind() {
  return {{QStringLiteral("flag"), ArgKind::Boolean},          {QStringLiteral("text"), ArgKind::String},
          {QStringLiteral("count"), ArgKind::UnsignedInteger}, {QStringLiteral("fields"), ArgKind::StringMap},
          {QStringLiteral("bytes"), ArgKind::Bytes},           {QStringLiteral("file"), ArgKind::FileBytes},
          {QStringLiteral("options"), ArgKind::Object}};
}

struct Bridge {
  CommandDispatcher dispatcher;
  PlatformOperations operations;
  HostBridge bridge{dispatcher, operations};
  int replies = 0;

  Bridge() {
    dispatcher.add({QStringLiteral("probe"), every_kind(), Runs::MainThread, [](const Arguments& a) {
                      // Decoded values must be readable as their declared kinds.
                      (void)a.boolean(QStringLiteral("flag"));
                      (void)a.string(QStringLiteral("text"));
                      (void)a.unsigned_integer(QStringLiteral("count"));
                      (void)a.string_map(QStringLiteral("fields"));
                      (void)a.bytes(QStringLiteral("bytes"));
                      (void)a.bytes(QStringLiteral("file"));
                      (void)a.object(QStringLiteral("options"));
                      return CommandOutcome::success();
                    }});
    operations.add(QStringLiteral("app:name"), [](const QJsonObject&) { return CommandOutcome::success(); });
    bridge.set_origin_check([] { return true; });
    QObject::connect(&bridge, &HostBridge::reply, [this](int, bool, const QString&) { ++replies; });
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static Bridge b;

  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const int before = b.replies;
  b.bridge.invoke(1, QStringLiteral("probe"), text);
  b.bridge.call(2, QStringLiteral("app:name"), text);
  // Every call is answered exactly once, whatever the text.
  if (b.replies != before + 2) std::abort();

  // The decoder alone, on any JSON value the text holds.
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + "]");
  if (doc.isArray() && !doc.array().isEmpty())
    (void)ArgumentDecoder::decode(QStringLiteral("probe"), every_kind(), doc.array().first());
  return 0;
}
