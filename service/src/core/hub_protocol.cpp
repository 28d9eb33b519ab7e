/*
 * Cuts incoming bytes into records at 0x1E and parses each as JSON; missing or wrongly typed
 * fields become empty or 0.
 */
#include "core/hub_protocol.h"

#include <QJsonDocument>
#include <QJsonObject>

bool HubRecordReader::feed(const QByteArray& data, std::vector<QByteArray>& out) {
  buffer_ += data;
  qsizetype start = 0, pos;
  while ((pos = buffer_.indexOf('\x1e', start)) >= 0) {
    out.push_back(buffer_.mid(start, pos - start));
    start = pos + 1;
  }
  // Feeding "a", 0x1E, "b" puts out "a" and keeps "b" for the next call; the size limit applies to
  // that remainder only.
  buffer_.remove(0, start);
  return buffer_.size() <= kMaxRecordBytes;
}

HubRecord parse_hub_record(const QByteArray& record) {
  const QJsonDocument doc = QJsonDocument::fromJson(record);
  HubRecord r;
  if (!doc.isObject()) return r;
  const QJsonObject msg = doc.object();
  r.valid = true;
  r.protocol = msg.value("protocol").toString();
  r.type = msg.value("type").toInt();
  r.invocationId = msg.value("invocationId").toString();
  r.target = msg.value("target").toString();
  r.arguments = msg.value("arguments").toArray();
  return r;
}
