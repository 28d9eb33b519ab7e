// The service's JSON request decoding: any bytes a client posts, read the way the routes read them.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "core/http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray raw(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  try {
    const Body b = parse_json_body(raw);
    // Every typed accessor on every key present, plus ones routes ask for; wrong types answer 400.
    QStringList keys = b.raw().keys();
    keys << "name"
         << "content"
         << "attachments"
         << "password"
         << "limit";
    for (const QString& k : keys) {
      try {
        (void)b.str(k);
      } catch (const ApiError&) {}
      try {
        (void)b.optStr(k);
      } catch (const ApiError&) {}
      try {
        (void)b.optBool(k);
      } catch (const ApiError&) {}
      try {
        (void)b.optInt(k);
      } catch (const ApiError&) {}
      try {
        (void)b.array(k, true);
      } catch (const ApiError&) {}
      try {
        if (const auto s = b.optStr(k)) check_name_characters(k, *s);
      } catch (const ApiError&) {}
    }
  } catch (const ApiError& e) {
    if (e.status != 400) __builtin_trap();  // malformed input is the client's error, never the service's
  }
  return 0;
}
