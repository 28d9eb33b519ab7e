#pragma once
#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <vector>

// The JSON hub protocol's framing: records end with 0x1E; one WebSocket message may hold several records and a
// record may be split across messages.
class HubRecordReader {
 public:
  static constexpr qsizetype kMaxRecordBytes = 1024 * 1024;  // larger is not a hub message
  // Appends data and moves every complete record to `out`; false when an unfinished record grew too large.
  bool feed(const QByteArray& data, std::vector<QByteArray>& out);

 private:
  QByteArray buffer_;
};

// One record as the hub reads it.
struct HubRecord {
  bool valid = false;  // a JSON object
  QString protocol;    // handshake only
  int type = 0;
  QString invocationId;
  QString target;
  QJsonArray arguments;
};
HubRecord parse_hub_record(const QByteArray& record);
