// The hub's SignalR framing and record parsing: the first byte picks how the rest is cut into WebSocket messages.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/hub_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const qsizetype step = 1 + data[0] % 64;
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  HubRecordReader reader;
  std::vector<QByteArray> records;
  QByteArray seen;
  for (qsizetype at = 0; at < rest.size(); at += step) {
    if (!reader.feed(rest.mid(at, step), records)) return 0;
  }
  for (const QByteArray& r : records) {
    seen += r + '\x1e';
    const HubRecord msg = parse_hub_record(r);
    if (!msg.valid && (msg.type != 0 || !msg.target.isEmpty())) __builtin_trap();
  }
  // However the bytes were cut, the records are the input up to its last separator.
  if (seen != rest.left(rest.lastIndexOf('\x1e') + 1)) __builtin_trap();
  return 0;
}
