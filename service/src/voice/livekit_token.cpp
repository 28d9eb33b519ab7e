/*
 * Turns a MediaGrant into a signed LiveKit token: the two publish flags become a list of track
 * sources, which goes into the claims with the room and the caller's clock.
 */
#include <QJsonArray>

#include "core/crypto.h"
#include "voice/voice.h"

QString livekit_token(const QString& apiKey, const QByteArray& apiSecret, const MediaGrant& grant, qint64 nowSeconds,
                      qint64 ttlSeconds) {
  QJsonArray sources;
  if (grant.canPublishMicrophone) sources.append("microphone");
  if (grant.canShareScreen) {
    sources.append("screen_share");
    sources.append("screen_share_audio");
  }
  // With neither flag set the list is empty and canPublish is false, leaving a participant who can
  // still subscribe and send data.
  const QJsonObject video{{"room", grant.room},     {"roomJoin", true},
                          {"canSubscribe", true},   {"canPublish", !sources.isEmpty()},
                          {"canPublishData", true}, {"canPublishSources", sources}};
  // With nowSeconds 1000 and the default lifetime of 21600, exp is 22600.
  const QJsonObject claims{{"iss", apiKey},     {"sub", grant.identity},          {"name", grant.name},
                           {"nbf", nowSeconds}, {"exp", nowSeconds + ttlSeconds}, {"jti", crypto::random_token(12)},
                           {"video", video}};
  return crypto::sign_jwt(claims, apiSecret);
}
