/*
 * Runs uploads end to end against the service: a test asks for an upload session, posts the
 * returned signed fields with the file as a multipart form, then uses the object key in a message
 * or as a picture. The order matters, because a key counts as uploaded after its form post has
 * answered 204. The form builders at the top make the bodies and the fixture's helpers send them,
 * so a test can change one field or part between the two steps. Results are checked from three
 * sides: the HTTP answer, the rows in the database and the files under the objects directory.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUrlQuery>

#include "test_support.h"
#include "uploads/storage.h"

namespace {

// One part of a multipart form. With isFile set, form() adds a file name and a content type to the
// part's header; plain fields leave it false and carry just a name.
struct Part {
  QByteArray name;
  QByteArray value;
  bool isFile = false;
};

// The boundary as the Content-Type header names it. In the body each delimiter gets two more
// dashes in front, so the two forms must not be mixed up, and the text must not occur inside any
// test data.
constexpr char kBoundary[] = "----parlint-test-boundary";

// A multipart form as the host writes it: one part per field, the file under its own name.
QByteArray form(const QList<Part>& parts) {
  QByteArray out;
  for (const Part& p : parts) {
    // A field "key" with the value "k" becomes the delimiter line, its Content-Disposition line,
    // an empty line and then "k". The empty line ends the part's headers; without it the value
    // would be read as another header.
    out += "--" + QByteArray(kBoundary) + "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
    // The part's own type stays application/octet-stream for all files. The type the service is
    // expected to serve later is the one in the separate "Content-Type" form field.
    if (p.isFile) out += "; filename=\"upload.bin\"\r\nContent-Type: application/octet-stream";
    out += "\r\n\r\n" + p.value + "\r\n";
  }
  // The two dashes after the last boundary mark the end of the form. An empty list gives a body of
  // just this closing line.
  return out + "--" + kBoundary + "--\r\n";
}

// Builds the genuine order, with the file as the last part; the service refuses a form whose file
// comes before its fields. Values are read with toString(), so a field that is not a JSON string
// would be sent empty.
QList<Part> fields_then_file(const QJsonObject& fields, const QByteArray& file) {
  QList<Part> parts;
  for (auto it = fields.begin(); it != fields.end(); ++it)
    parts.append({it.key().toUtf8(), it.value().toString().toUtf8()});
  parts.append({"file", file, true});
  return parts;
}

// Counts files in all subdirectories. A directory that does not exist yet counts as 0, so a test
// may ask before anything was stored.
int files_under(const QString& dir) {
  int n = 0;
  // The count goes up before next() steps over the entry hasNext() has just announced, so each
  // file adds exactly one.
  for (QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next()) ++n;
  return n;
}

}  // namespace

// Adds the upload steps to the service fixture. They are kept apart, rather than joined in one
// call, so that tests can stop after the session, damage the form or post it twice.
class StorageTest : public ServiceFixture {
 protected:
  // Upload sessions and form posts against the running service.
  HttpResult session(const QString& channelId, const User& u, const QString& fileName, const QString& type,
                     qint64 size) {
    // The size is a declaration, and no file bytes travel here. It becomes the limit for the later
    // form post: a session for 1000 bytes refuses 1001.
    return call("POST", "/channels/" + channelId + "/messages/attachments/upload-session",
                {{"fileName", fileName}, {"contentType", type}, {"size", size}}, u.token);
  }
  HttpResult post_form(const QString& url, const QByteArray& body) {
    // Just the path of the upload address is used, since raw() already talks to the service under
    // test. The boundary in the header has to match the one form() wrote, or the parts cannot be
    // found.
    return raw("POST", QUrl(url).path(), body, {},
               {{"Content-Type", "multipart/form-data; boundary=" + QByteArray(kBoundary)}});
  }
  HttpResult get_url(const QString& url) {
    const QUrl u(url);
    // The path stays percent-encoded, because decoding would turn %2F into a slash and ask for a
    // different path. The question mark is added only if there is a query, so an unsigned address
    // goes out unchanged.
    return raw("GET", u.path(QUrl::FullyEncoded) + (u.hasQuery() ? "?" + u.query(QUrl::FullyEncoded) : QString()), {});
  }
  // A session whose file is already stored: its object key.
  QString uploaded(const QString& channelId, const User& u, const QByteArray& data, const QString& name = "a.bin") {
    const HttpResult s = session(channelId, u, name, "application/octet-stream", data.size());
    // An EXPECT, not an ASSERT, because gtest's ASSERT macros need a function that returns void.
    // After a failed post the key is still returned, and the calling test goes on with it.
    EXPECT_EQ(post_form(s.obj().value("uploadUrl").toString(),
                        form(fields_then_file(s.obj().value("fields").toObject(), data)))
                  .status,
              204);
    return s.obj().value("objectKey").toString();
  }
};

// Sends three files in one message and reads each back through the address in the message and
// through a fresh access address. It then deletes the message and tries addresses that must be
// refused.
TEST_F(StorageTest, UploadedAttachmentsTravelWithAMessageAndAreServedWithTheirName) {
  const User u = registerUser("sender");
  const auto [serverId, channelId] = makeServer(u);
  // The expected disposition shows how files are handed out: the picture inline, the PDF and the
  // HTML page as downloads. A name outside ASCII is sent twice, so "rapor ü.pdf" gives "rapor
  // _.pdf" as the plain name and "rapor%20%C3%BC.pdf" as the UTF-8 one.
  struct Case {
    QString fileName;
    QString contentType;
    QByteArray data;
    bool isImage;
    QByteArray disposition;
  } cases[] = {
      {"rapor ü.pdf", "application/pdf", QByteArray(200000, 'p'), false,
       "attachment; filename=\"rapor _.pdf\"; filename*=UTF-8''rapor%20%C3%BC.pdf"},
      {"cat.png", "image/png", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'i'), true,
       "inline; filename=\"cat.png\"; filename*=UTF-8''cat.png"},
      {"page.html", "text/html", "<script>alert(1)</script>", false,
       "attachment; filename=\"page.html\"; filename*=UTF-8''page.html"},
  };
  QJsonArray sent;
  for (const auto& c : cases) {
    const HttpResult s = session(channelId, u, c.fileName, c.contentType, c.data.size());
    ASSERT_EQ(s.status, 200) << s.raw.toStdString();
    const QJsonObject fields = s.obj().value("fields").toObject();
    EXPECT_EQ(s.obj().value("uploadUrl").toString(), base_ + "/storage/upload");
    EXPECT_EQ(fields.value("key").toString(), s.obj().value("objectKey").toString());
    EXPECT_EQ(fields.value("Content-Type").toString(), c.contentType);
    const HttpResult post = post_form(s.obj().value("uploadUrl").toString(), form(fields_then_file(fields, c.data)));
    ASSERT_EQ(post.status, 204) << post.raw.toStdString();
    // The address from the session already reads the object back.
    EXPECT_EQ(get_url(s.obj().value("publicUrl").toString()).raw, c.data);
    // Keeps the order of the cases, which the loop over the listed attachments relies on when it
    // pairs them by index.
    sent.append(QJsonObject{{"objectKey", s.obj().value("objectKey")}, {"fileName", c.fileName}});
  }

  const HttpResult msg =
      call("POST", "/channels/" + channelId + "/messages", {{"content", ""}, {"attachments", sent}}, u.token);
  ASSERT_EQ(msg.status, 201) << msg.raw.toStdString();
  const QJsonArray listed = call("GET", "/channels/" + channelId + "/messages", {}, u.token)
                                .obj()
                                .value("messages")
                                .toArray()[0]
                                .toObject()
                                .value("attachments")
                                .toArray();
  // Compares whole records, addresses included. Creating and listing must therefore sign the same
  // expiry, which is why it matters that record addresses stay stable within the hour.
  EXPECT_EQ(listed, msg.obj().value("attachments").toArray());
  // Stops the test here if the count is off, since the loop below indexes three entries.
  ASSERT_EQ(listed.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const auto& c = cases[i];
    const QJsonObject a = listed[i].toObject();
    EXPECT_EQ(a.value("fileName").toString(), c.fileName);
    EXPECT_EQ(a.value("contentType").toString(), c.contentType);
    EXPECT_EQ(a.value("sizeBytes").toInteger(), c.data.size());
    EXPECT_EQ(a.value("isImage").toBool(), c.isImage);
    const HttpResult access = call("GET",
                                   "/channels/" + channelId + "/messages/" + msg.obj().value("id").toString() +
                                       "/attachments/" + a.value("id").toString() + "/access-url",
                                   {}, u.token);
    ASSERT_EQ(access.status, 200) << access.raw.toStdString();
    for (const QString& url : {a.value("url").toString(), access.obj().value("url").toString()}) {
      const HttpResult got = get_url(url);
      EXPECT_EQ(got.status, 200) << c.fileName.toStdString();
      EXPECT_EQ(got.raw, c.data);
      EXPECT_EQ(got.header("Content-Type"), c.contentType.toLatin1());
      EXPECT_EQ(got.header("Content-Disposition"), c.disposition);
      // A sandbox directive without allowances makes a browser give the content an opaque origin
      // and run no scripts. That matters for page.html, which is served from the web origin.
      EXPECT_TRUE(got.header("Content-Security-Policy").contains("sandbox"));
    }
  }

  // Object addresses need their signature, unchanged and in time.
  const QString key = sent[0].toObject().value("objectKey").toString();
  const QString good = listed[0].toObject().value("url").toString();
  QString tampered = good;
  // Changes the end of the address and leaves the object key alone, so the refusal must come from
  // checking the signature's value and not just its presence.
  tampered.replace(tampered.size() - 4, 4, "0000");
  // An empty code means that just the status is compared. These reads run after the message is
  // deleted, yet the unsigned, tampered and expired addresses still expect 403: signature and
  // expiry are judged before the object is looked up.
  struct Read {
    const char* name;
    QString url;
    int status;
    const char* code;
  } reads[] = {
      {"placeholder", {}, 0, ""},
      {"unsigned", base_ + "/storage/objects/" + key, 403, "storage.signature_invalid"},
      {"tampered", tampered, 403, "storage.signature_invalid"},
      {"expired", storage::object_url(service_->app(), key, now_seconds() - 5), 403, "storage.url_expired"},
      {"unknown",
       storage::object_url(service_->app(), "attachments/00000000-0000-4000-8000-000000000000", now_seconds() + 60),
       404, "storage.object_not_found"},
      {"escape", base_ + "/storage/objects/attachments/..%2F..%2Fjwt-secret", 404, ""},
  };
  // Deleting the message takes its files with it, even for addresses handed out before.
  ASSERT_EQ(
      call("DELETE", "/channels/" + channelId + "/messages/" + msg.obj().value("id").toString(), {}, u.token).status,
      204);
  // Fills the placeholder, which has no address and status 0 and must not reach the loop. The same
  // address answered 200 before the deletion, so 404 now means the object is gone.
  reads[0] = {"of a deleted message", good, 404, "storage.object_not_found"};
  for (const auto& r : reads) {
    const HttpResult got = get_url(r.url);
    EXPECT_EQ(got.status, r.status) << r.name;
    if (*r.code) { EXPECT_EQ(got.code(), r.code) << r.name << " " << got.raw.left(200).toStdString(); }
    // Checked for every answer, so that the path escaping towards jwt-secret cannot pass by
    // returning the right status along with the secret.
    EXPECT_FALSE(got.raw.contains(service_->app().jwtSecret.toHex())) << r.name;
  }
}

// Breaks a genuine form in one way at a time and expects a distinct refusal for each. All posts
// share one session, and the genuine form must still succeed at the end, so a refusal may not use
// the session up.
TEST_F(StorageTest, FormPostsOutsideTheirPolicyAreRefusedAndStoreNothing) {
  const User u = registerUser("poster");
  const auto [serverId, channelId] = makeServer(u);
  const QByteArray data(1000, 'd');
  const HttpResult s = session(channelId, u, "doc.txt", "text/plain", data.size());
  ASSERT_EQ(s.status, 200);
  const QString url = s.obj().value("uploadUrl").toString();
  const QJsonObject fields = s.obj().value("fields").toObject();
  const QString key = fields.value("key").toString();
  // The same terms as the session's own policy, written out so that variants can be signed
  // directly.
  const QJsonObject policy{
      {"key", key}, {"contentType", "text/plain"}, {"maxBytes", data.size()}, {"expires", now_seconds() + 600}};

  // The variant is properly signed, so its expiry is the one thing wrong with it. The lambda
  // changes a copy and leaves the shared policy as it was.
  const QJsonObject expired = storage::sign_policy(service_->app(), [&] {
    QJsonObject p = policy;
    p["expires"] = now_seconds() - 1;
    return p;
  }());
  QJsonObject tampered = fields;  // a bigger allowance under the old signature
  tampered["policy"] = storage::sign_policy(service_->app(),
                                            [&] {
                                              QJsonObject p = policy;
                                              // 1048576 bytes instead of 1000. The file sent with
                                              // it still has 1000, so size cannot be the reason
                                              // for the refusal.
                                              p["maxBytes"] = 1 << 20;
                                              return p;
                                            }())
                           .value("policy");
  // Policy and signature stay valid here. Just the plain "key" field disagrees with the signed
  // one, which must give a mismatch and not a signature error.
  QJsonObject otherKey = storage::sign_policy(service_->app(), policy);
  otherKey["key"] = "attachments/00000000-0000-4000-8000-000000000000";
  QJsonObject otherType = fields;
  otherType["Content-Type"] = "text/html";
  QList<Part> fileFirst = fields_then_file(fields, data);
  // Moves the file part from the end to the front and keeps the fields in their order.
  fileFirst.move(fileFirst.size() - 1, 0);
  QList<Part> noFile = fields_then_file(fields, data);
  noFile.removeLast();
  QJsonObject noSignature = fields;
  noSignature.remove("signature");

  struct Case {
    const char* name;
    QByteArray body;
    int status;
    const char* code;
  } cases[] = {
      {"expired policy", form(fields_then_file(expired, data)), 403, "storage.policy_expired"},
      {"tampered policy", form(fields_then_file(tampered, data)), 403, "storage.signature_invalid"},
      {"key not the policy's", form(fields_then_file(otherKey, data)), 403, "storage.policy_mismatch"},
      {"content type not the policy's", form(fields_then_file(otherType, data)), 403, "storage.policy_mismatch"},
      {"missing signature", form(fields_then_file(noSignature, data)), 400, "storage.field_missing"},
      {"larger than declared", form(fields_then_file(fields, data + "x")), 413, "storage.entity_too_large"},
      {"empty file", form(fields_then_file(fields, {})), 400, "storage.file_empty"},
      {"file before fields", form(fileFirst), 400, "storage.form_invalid"},
      {"no file", form(noFile), 400, "storage.file_missing"},
      {"cut short", form(fields_then_file(fields, data)).left(300), 400, "storage.form_invalid"},
  };
  for (const auto& c : cases) {
    const HttpResult r = post_form(url, c.body);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.raw.toStdString();
    EXPECT_EQ(r.code(), c.code) << c.name;
  }
  const HttpResult json = raw("POST", "/storage/upload", "{}", {});
  EXPECT_EQ(json.status, 400);
  EXPECT_EQ(json.code(), "storage.form_invalid");
  // Counts after all refusals, so a leftover from any of them shows up. The query looks at
  // uploaded_at because a session's row may exist before its file does.
  EXPECT_EQ(files_under(dir_.path() + "/objects"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stored_objects WHERE uploaded_at IS NOT NULL"), 0);

  // The genuine form still works once, and only once (here with a quoted boundary, as Qt writes it).
  EXPECT_EQ(raw("POST", "/storage/upload", form(fields_then_file(fields, data)), {},
                {{"Content-Type", "multipart/form-data; boundary=\"" + QByteArray(kBoundary) + "\""}})
                .status,
            204);
  // Ten bytes are well within the limit of 1000, so the 409 comes from the key being used already
  // and not from the size.
  const HttpResult again = post_form(url, form(fields_then_file(fields, QByteArray(10, 'z'))));
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(files_under(dir_.path() + "/objects"), 1);
}

// Checks who may open a session and for what, then which uploaded keys a message accepts. Alice
// owns the server, Bob is a member and the stranger is neither.
TEST_F(StorageTest, SessionsAndAttachmentsAreCheckedAgainstTheSenderAndLimits) {
  const User alice = registerUser("alice");
  const User bob = registerUser("bob");
  const User stranger = registerUser("stranger");
  const auto [serverId, channelId] = makeServer(alice);
  addMember(serverId, bob);
  // A second channel of the same server with the same owner, so an upload made there differs from
  // a usable one in its channel alone.
  const QString otherChannel =
      call("POST", "/servers/" + serverId + "/channels", {{"name", "second"}, {"type", "text"}}, alice.token)
          .obj()
          .value("id")
          .toString();
  ASSERT_FALSE(otherChannel.isEmpty());

  // The limit is inclusive: 26214400 bytes pass and 26214401 do not. Several bodies leave out
  // contentType, and the one at the exact limit still gets its session, so the type is optional.
  // The stranger gets 404 where Bob, a member lacking a permission, gets 403.
  struct SessionCase {
    const char* name;
    const User* user;
    QString path;
    QJsonObject body;
    int status;
    const char* code;
  } sessions[] = {
      {"over 25 MiB",
       &alice,
       "/channels/" + channelId + "/messages/attachments/upload-session",
       {{"fileName", "big.bin"}, {"size", storage::kMaxAttachmentBytes + 1}},
       400,
       "messages.attachment_limit_exceeded"},
      {"exactly 25 MiB",
       &alice,
       "/channels/" + channelId + "/messages/attachments/upload-session",
       {{"fileName", "big.bin"}, {"size", storage::kMaxAttachmentBytes}},
       200,
       ""},
      {"empty file",
       &alice,
       "/channels/" + channelId + "/messages/attachments/upload-session",
       {{"fileName", "e.bin"}, {"size", 0}},
       400,
       "messages.attachment_upload_invalid"},
      {"blank name",
       &alice,
       "/channels/" + channelId + "/messages/attachments/upload-session",
       {{"fileName", "  "}, {"size", 5}},
       400,
       "messages.attachment_file_name_invalid"},
      {"not a media type",
       &alice,
       "/channels/" + channelId + "/messages/attachments/upload-session",
       {{"fileName", "a"}, {"contentType", "text/html; x=\"\r\n"}, {"size", 5}},
       400,
       "messages.attachment_upload_invalid"},
      {"not a member",
       &stranger,
       "/channels/" + channelId + "/messages/attachments/upload-session",
       {{"fileName", "a"}, {"size", 5}},
       404,
       ""},
      {"icon without the permission",
       &bob,
       "/servers/" + serverId + "/icon/upload-session",
       {{"fileName", "i.png"}, {"contentType", "image/png"}, {"size", 5}},
       403,
       ""},
      {"icon that is no picture",
       &alice,
       "/servers/" + serverId + "/icon/upload-session",
       {{"fileName", "i.pdf"}, {"contentType", "application/pdf"}, {"size", 5}},
       400,
       "moderation.server_media_invalid"},
      {"avatar",
       &bob,
       "/users/me/avatar/upload-session",
       {{"fileName", "me.webp"}, {"contentType", "image/webp"}, {"size", 5}},
       200,
       ""},
  };
  for (const auto& c : sessions) {
    const HttpResult r = call("POST", c.path, c.body, c.user->token);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.raw.toStdString();
    if (*c.code) { EXPECT_EQ(r.code(), c.code) << c.name; }
  }

  const QString bobsKey = uploaded(channelId, bob, "bob's file");
  const QString aliceKey = uploaded(channelId, alice, "alice's file");
  const QString elsewhere = uploaded(otherChannel, alice, "for the other channel");
  // Has a key but no file, because the form is never posted.
  const QString notUploaded = session(channelId, alice, "later.bin", "", 10).obj().value("objectKey").toString();
  QStringList five;
  // Six stored uploads of Alice's own, so their number is the one reason left to refuse them.
  for (int i = 0; i < 6; ++i) five << uploaded(channelId, alice, QByteArray::number(i));
  auto list = [](const QStringList& keys, const QString& name = "f.bin") {
    QJsonArray out;
    for (const QString& k : keys) out.append(QJsonObject{{"objectKey", k}, {"fileName", name}});
    return out;
  };
  const QString path = "/channels/" + channelId + "/messages";
  const int before = count("SELECT COUNT(*) FROM messages");
  // Alice sends every case. aliceKey appears in several of them, which works because a refused
  // message must leave its uploads unsent and reusable.
  struct SendCase {
    const char* name;
    QJsonArray attachments;
    const char* code;
  } sends[] = {
      {"another user's upload", list({bobsKey}), "messages.attachment_upload_invalid"},
      {"one good, one of another user", list({aliceKey, bobsKey}), "messages.attachment_upload_invalid"},
      {"session never posted", list({notUploaded}), "messages.attachment_upload_invalid"},
      {"upload for another channel", list({elsewhere}), "messages.attachment_upload_invalid"},
      {"unknown key", list({"attachments/00000000-0000-4000-8000-000000000000"}), "messages.attachment_upload_invalid"},
      {"path as key", list({"../jwt-secret"}), "messages.attachment_upload_invalid"},
      {"same file twice", list({aliceKey, aliceKey}), "messages.attachment_duplicate"},
      {"six files", list(five), "messages.attachment_limit_exceeded"},
      {"blank file name", list({aliceKey}, " "), "messages.attachment_file_name_invalid"},
      {"not an object", QJsonArray{aliceKey}, "messages.attachment_upload_invalid"},
  };
  for (const auto& c : sends) {
    const HttpResult r = call("POST", path, {{"content", "x"}, {"attachments", c.attachments}}, alice.token);
    EXPECT_EQ(r.status, 400) << c.name << ": " << r.raw.toStdString();
    EXPECT_EQ(r.code(), c.code) << c.name;
  }
  // A mixed list such as one good and one foreign key must leave nothing behind, neither the
  // message nor a row for the good file.
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM message_attachments"), 0);

  // Bob sends his own file; nobody can send it a second time.
  ASSERT_EQ(call("POST", path, {{"attachments", list({bobsKey})}}, bob.token).status, 201);
  const HttpResult reuse = call("POST", path, {{"content", "again"}, {"attachments", list({bobsKey})}}, bob.token);
  EXPECT_EQ(reuse.code(), "messages.attachment_upload_invalid");
  // A message without text needs at least one attachment.
  EXPECT_EQ(call("POST", path, {{"content", " "}, {"attachments", QJsonArray()}}, alice.token).code(),
            "messages.content_required");
}

// Takes icon, background and avatar through the same steps: session, form post, complete, read
// back, delete.
TEST_F(StorageTest, ServerPicturesAndAvatarsPointAtTheirUploadedPicture) {
  const User owner = registerUser("owner");
  const User other = registerUser("other");
  const auto [serverId, channelId] = makeServer(owner);
  const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p');
  struct Case {
    QString base;  // upload-session, complete and delete hang below it
    // The name under which the answers to complete and delete carry the picture's address.
    const char* field;
    QString scope;
  } cases[] = {
      {"/servers/" + serverId + "/icon", "iconUrl", serverId},
      {"/servers/" + serverId + "/background", "backgroundUrl", serverId},
      {"/users/me/avatar", "avatarUrl", {}},
  };
  for (const auto& c : cases) {
    const HttpResult s = call("POST", c.base + "/upload-session",
                              {{"fileName", "p.png"}, {"contentType", "image/png"}, {"size", png.size()}}, owner.token);
    ASSERT_EQ(s.status, 200) << c.field << s.raw.toStdString();
    ASSERT_EQ(post_form(s.obj().value("uploadUrl").toString(),
                        form(fields_then_file(s.obj().value("fields").toObject(), png)))
                  .status,
              204);
    const QString key = s.obj().value("objectKey").toString();
    // Someone else's upload cannot be put in place.
    const QString foreign = call("POST", "/users/me/avatar/upload-session",
                                 {{"fileName", "p.png"}, {"contentType", "image/png"}, {"size", 5}}, other.token)
                                .obj()
                                .value("objectKey")
                                .toString();
    // Tried before the genuine key, which must still be accepted afterwards, so a refused key does
    // not block the slot.
    EXPECT_EQ(call("POST", c.base + "/complete", {{"objectKey", foreign}}, owner.token).status, 400) << c.field;
    const HttpResult done = call("POST", c.base + "/complete", {{"objectKey", key}}, owner.token);
    ASSERT_EQ(done.status, 200) << c.field << done.raw.toStdString();
    const HttpResult picture = get_url(done.obj().value(c.field).toString());
    EXPECT_EQ(picture.raw, png) << c.field;
    EXPECT_EQ(picture.header("Content-Type"), "image/png");
    // The field has to be present with an explicit null. For a missing field Qt returns an
    // undefined value, and isNull() is false for that.
    EXPECT_TRUE(call("DELETE", c.base, {}, owner.token).obj().value(c.field).isNull()) << c.field;
  }
}

// Stores two uploads and sends one of them, to show that deleting the message removes its own file
// and spares the other.
TEST_F(StorageTest, ADeletedMessageTakesItsFilesWithIt) {
  const User u = registerUser("sender");
  const auto [serverId, channelId] = makeServer(u);
  const QString key = uploaded(channelId, u, "goes with its message");
  const QString keptKey = uploaded(channelId, u, "not sent yet");
  const QString path = "/channels/" + channelId + "/messages";
  const HttpResult msg = call(
      "POST", path, {{"attachments", QJsonArray{QJsonObject{{"objectKey", key}, {"fileName", "a.bin"}}}}}, u.token);
  ASSERT_EQ(msg.status, 201) << msg.raw.toStdString();
  const QString messageId = msg.obj().value("id").toString();
  const QString attachmentId = msg.obj().value("attachments").toArray().at(0).toObject().value("id").toString();
  const QString access = path + "/" + messageId + "/attachments/" + attachmentId + "/access-url";
  // Fetched before the deletion, so the address is still signed and in time when it is tried
  // again; the 404 then means a missing object.
  const QString url = call("GET", access, {}, u.token).obj().value("url").toString();
  ASSERT_EQ(get_url(url).raw, "goes with its message");
  ASSERT_EQ(files_under(dir_.path() + "/objects"), 2);

  ASSERT_EQ(call("DELETE", path + "/" + messageId, {}, u.token).status, 204);
  EXPECT_EQ(get_url(url).status, 404);
  EXPECT_EQ(call("GET", access, {}, u.token).status, 404);
  EXPECT_EQ(files_under(dir_.path() + "/objects"), 1);  // the unsent upload stays for its own message
  EXPECT_EQ(count("SELECT COUNT(*) FROM stored_objects WHERE object_key = '" + key + "'"), 0);
  // Proves that the spared upload is still usable and not merely on disk. The file name is left
  // out here, and the message is accepted without it.
  EXPECT_EQ(call("POST", path, {{"attachments", QJsonArray{QJsonObject{{"objectKey", keptKey}}}}}, u.token).status,
            201);
}

// Covers a sent and an unsent upload of one channel. Unlike deleting a message, deleting the
// channel takes both, as the unsent one has no channel left to be sent in.
TEST_F(StorageTest, AttachmentsOfADeletedChannelAreGoneEvenBySignedAddress) {
  const User u = registerUser("sender");
  const auto [serverId, channelId] = makeServer(u);
  const QString sentKey = uploaded(channelId, u, "sent with a message");
  // Done by hand instead of with uploaded(), which returns just the key, while this test needs the
  // session's publicUrl. The declared 5 bytes match "later".
  const HttpResult unsent = session(channelId, u, "later.bin", "application/octet-stream", 5);
  ASSERT_EQ(post_form(unsent.obj().value("uploadUrl").toString(),
                      form(fields_then_file(unsent.obj().value("fields").toObject(), "later")))
                .status,
            204);
  const HttpResult msg = call(
      "POST", "/channels/" + channelId + "/messages",
      {{"content", "file"}, {"attachments", QJsonArray{QJsonObject{{"objectKey", sentKey}, {"fileName", "a.bin"}}}}},
      u.token);
  ASSERT_EQ(msg.status, 201) << msg.raw.toStdString();
  const QString sentUrl = msg.obj().value("attachments").toArray().at(0).toObject().value("url").toString();
  const QString unsentUrl = unsent.obj().value("publicUrl").toString();
  // Both addresses must work first, or the 404 after the deletion would prove nothing.
  ASSERT_EQ(get_url(sentUrl).status, 200);
  ASSERT_EQ(get_url(unsentUrl).status, 200);

  ASSERT_EQ(call("DELETE", "/servers/" + serverId + "/channels/" + channelId, {}, u.token).status, 204);
  for (const QString& url : {sentUrl, unsentUrl}) {
    const HttpResult r = get_url(url);
    EXPECT_EQ(r.status, 404) << url.toStdString();
    // The code separates a missing object from a route that does not exist, which would also
    // answer 404.
    EXPECT_EQ(r.code(), "storage.object_not_found");
  }
}
